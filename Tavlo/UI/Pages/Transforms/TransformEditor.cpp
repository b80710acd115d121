#include "Tavlo/UI/Pages/Transforms/TransformEditor.h"

#include "Base/UserFacingError.h"
#include "DictationKit/StyleContext.h"
#include "EngineKit/TavloService.h"
#include "Fonts/SymbolIcon.h"
#include "Indicators/CalmWave.h"
#include "Tavlo/Controllers/TransformController.h"
#include "Tavlo/Store/AppStore.h"
#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/InkButton.h"
#include "Tavlo/UI/Controls/KeyCaps.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/PlainTextEdit.h"
#include "Tavlo/UI/Controls/QuietButton.h"
#include "Tavlo/UI/Controls/SymbolLabel.h"
#include "Tavlo/UI/Controls/TextColour.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/ThemeScrollBars.h"
#include "Tavlo/UI/Controls/UiContext.h"
#include "Tavlo/UI/Pages/Transforms/IconPicker.h"
#include "Tavlo/UI/Shell/Dialogs.h"
#include "Tavlo/UI/Shell/Popover.h"
#include "Tavlo/UI/Shell/SheetHost.h"
#include "TransformKit/Polish.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr int bodySize = 13;
constexpr int smallSize = 12;
constexpr int lineSpacing = 3;

// The wave of a running preview, drawn at 0.8 of its size about its centre; it keeps the space of
// the full wave so the label doesn't move.
class PreviewWave final : public CalmWave {
public:
    PreviewWave(FrameTicker &ticker, QWidget *parent) : CalmWave(CalmWave::magic(), ticker, parent), m_ticker(ticker) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        if (!isEnabled())
            painter.setOpacity(0.4); // faded with the button it sits in
        const QPointF centre = QRectF(rect()).center();
        painter.translate(centre);
        painter.scale(0.8, 0.8);
        painter.translate(-centre);
        CalmWave::paint(painter, QRectF(rect()), colours(), m_ticker.now());
    }

private:
    FrameTicker &m_ticker;
};

// A one-pixel rule with 2 free above and below.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget *parent) : QWidget(parent) { setFixedHeight(5); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(QRect(0, 2, width(), 1), Theme::color(Theme::Role::border));
    }
};

QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

} // namespace

// The transform's symbol on its panel tile, with the pencil badge over the bottom-trailing corner.
class TransformEditor::IconButton final : public QAbstractButton {
public:
    static constexpr int badge = 15;
    static constexpr int badgeOffset = 4;

    explicit IconButton(QWidget *parent) : QAbstractButton(parent) {
        setFixedSize(iconFrame + badgeOffset + 1, iconFrame + badgeOffset + 1);
        setCursor(Qt::PointingHandCursor);
    }

    void setSymbol(const QString &symbol) {
        if (symbol == m_symbol)
            return;
        m_symbol = symbol;
        update();
    }
    const QString &symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF tile(0, 0, iconFrame, iconFrame);
        Theme::fillRoundedRect(painter, tile, iconRadius, Theme::color(Theme::Role::panel));
        SymbolIcon::paint(painter, m_symbol, tile, Theme::color(Theme::Role::ink), 18);
        const QRectF circle(iconFrame + badgeOffset - badge, iconFrame + badgeOffset - badge, badge, badge);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::color(Theme::Role::card));
        painter.drawEllipse(circle);
        SymbolIcon::paint(painter, u"pencil.circle.fill"_s, circle, Theme::color(Theme::Role::soft), 13);
    }

private:
    QString m_symbol;
};

TransformEditor::TransformEditor(AppStore &store, TransformController &controller, Transform draft,
                                 std::function<void()> close, const UiContext &context, QWidget *parent)
    : QWidget(parent), m_store(store), m_controller(controller), m_draft(std::move(draft)), m_close(std::move(close)),
      m_context(context) {
    setFixedSize(width, height);
    setAttribute(Qt::WA_StyledBackground, false);
    setPalette(Theme::palette(palette()));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildLeft());
    row->addWidget(buildRight());

    // The sample of the kind, afresh with every opening.
    setSample(sampleText(m_draft.kind));

    connect(&m_context.appearance, &Appearance::changed, this, [this] { applyColours(); });
    // Reset depends on who else holds the built-in's shortcut.
    connect(&m_store, &AppStore::settingsChanged, this, [this] { refreshDraft(); });
    applyColours();
    refreshDraft();
    refreshPreview();
}

TransformEditor::~TransformEditor() {
    // A preview still under way resumes into nothing.
    m_lifetime.end();
}

QWidget *TransformEditor::buildLeft() {
    auto *pane = new QWidget(this);
    pane->setFixedWidth(leftWidth);
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(leftPadding, leftPadding, leftPadding, leftPadding);
    column->setSpacing(leftSpacing);

    m_iconButton = new IconButton(pane);
    m_iconButton->setToolTip(u"Choose an icon"_s);
    connect(m_iconButton, &QAbstractButton::clicked, this, [this] { openIconPicker(); });
    column->addWidget(m_iconButton, 0, Qt::AlignLeft);

    m_title = new PlainLabel(QString(), pane);
    m_title->setFont(Theme::serif(30));
    m_title->setWordWrap(true);
    m_title->setMaximumLines(2);
    column->addWidget(m_title);

    m_caps = new KeyCaps(m_draft.shortcut, true, pane);
    column->addWidget(m_caps, 0, Qt::AlignLeft);

    m_tagline = new PlainLabel(QString(), pane);
    m_tagline->setFont(Theme::font(bodySize));
    m_tagline->setWordWrap(true);
    column->addWidget(m_tagline);

    m_divider = new Divider(pane);
    column->addWidget(m_divider);

    auto *areaRow = new QHBoxLayout;
    areaRow->setSpacing(5);
    m_areaSymbol =
        new SymbolLabel(u"text.alignleft"_s, smallSize, smallSize + 2, Theme::color(Theme::Role::soft), pane);
    m_areaTitle = plainLabel(QString(), Theme::font(smallSize, QFont::DemiBold), pane);
    areaRow->addWidget(m_areaSymbol);
    areaRow->addWidget(m_areaTitle);
    areaRow->addStretch(1);
    column->addLayout(areaRow);

    m_area = new QStackedWidget(pane);
    m_sampleEditor = new PlainTextEdit(m_area);
    m_sampleEditor->setFrameShape(QFrame::NoFrame);
    m_sampleEditor->setFont(Theme::font(bodySize));
    m_sampleEditor->setMinimumHeight(sampleMinimumHeight);
    m_sampleEditor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ThemeScrollBars::apply(m_sampleEditor);
    m_sampleEditor->viewport()->setAutoFillBackground(false);
    m_sampleEditor->setBackgroundVisible(false);
    m_sampleEditor->document()->setDocumentMargin(0);
    connect(m_sampleEditor, &QPlainTextEdit::textChanged, this, [this] {
        m_sample = m_sampleEditor->toPlainText();
        refreshPreview();
    });
    m_result = new QTextBrowser(m_area);
    m_result->setFrameShape(QFrame::NoFrame);
    m_result->setFont(Theme::font(bodySize));
    m_result->setOpenLinks(false);
    m_result->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ThemeScrollBars::apply(m_result);
    m_result->setOpenExternalLinks(false);
    // no caret in a text that can't be edited (Ctrl+A and Ctrl+C still work)
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_result->viewport()->setAutoFillBackground(false);
    m_result->document()->setDocumentMargin(0);
    m_area->addWidget(m_sampleEditor);
    m_area->addWidget(m_result);
    m_area->setMinimumHeight(sampleMinimumHeight);
    column->addWidget(m_area, 1);

    m_errorRow = new QWidget(pane);
    auto *errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(5);
    m_errorSymbol = new SymbolLabel(u"exclamationmark.triangle"_s, smallSize, smallSize + 2,
                                    Theme::color(Theme::Role::removed), m_errorRow);
    m_errorText = new PlainLabel(QString(), m_errorRow);
    m_errorText->setFont(Theme::font(smallSize));
    m_errorText->setWordWrap(true);
    errorLayout->addWidget(m_errorSymbol, 0, Qt::AlignTop);
    errorLayout->addWidget(m_errorText, 1);
    column->addWidget(m_errorRow);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    m_editSample = new QuietButton(pane);
    m_editSample->setSymbol(u"pencil"_s);
    m_editSample->setToolTip(u"Edit the sample"_s);
    connect(m_editSample, &QAbstractButton::clicked, this, [this] { editSample(); });
    bottom->addWidget(m_editSample);
    m_bottomGap = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    bottom->addSpacerItem(m_bottomGap);
    m_previewButton = new InkButton(u"Preview"_s, pane);
    m_previewButton->setSymbol(u"sparkles"_s);
    m_wave = new PreviewWave(m_context.ticker, m_previewButton);
    m_wave->hide();
    connect(m_previewButton, &QAbstractButton::clicked, this, [this] { runPreview(); });
    bottom->addWidget(m_previewButton);
    column->addLayout(bottom);
    return pane;
}

QWidget *TransformEditor::buildRight() {
    auto *pane = new QWidget(this);
    pane->setFixedWidth(rightWidth);
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 14, 20, 14);
    header->setSpacing(6);
    m_savedMark =
        new SymbolLabel(u"checkmark.circle"_s, bodySize + 2, bodySize + 4, Theme::color(Theme::Role::soft), pane);
    m_savedMark->setToolTip(u"Saved automatically"_s);
    header->addWidget(m_savedMark);
    header->addStretch(1);
    if (m_draft.kind == Transform::Kind::custom) {
        m_deleteButton = new QuietButton(pane);
        m_deleteButton->setSymbol(u"trash"_s);
        m_deleteButton->setToolTip(u"Delete"_s);
        connect(m_deleteButton, &QAbstractButton::clicked, this, [this] { confirmDelete(); });
        header->addWidget(m_deleteButton);
    } else if (AppStore::builtIn(m_draft)) {
        m_resetButton = new QuietButton(pane);
        m_resetButton->setSymbol(u"arrow.counterclockwise"_s);
        m_resetButton->setToolTip(u"Reset to default"_s);
        connect(m_resetButton, &QAbstractButton::clicked, this, [this] { resetToDefault(); });
        header->addWidget(m_resetButton);
    }
    m_doneButton = new InkButton(u"Done"_s, pane);
    connect(m_doneButton, &QAbstractButton::clicked, this, [this] { m_close(); });
    header->addWidget(m_doneButton);
    column->addLayout(header);

    m_sectionsScroll = new QScrollArea(pane);
    m_sectionsScroll->setFrameShape(QFrame::NoFrame);
    m_sectionsScroll->setWidgetResizable(true);
    m_sectionsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ThemeScrollBars::apply(m_sectionsScroll);
    m_sectionsScroll->viewport()->setAutoFillBackground(false);
    m_sections = new QWidget;
    m_sections->setAutoFillBackground(false);
    auto *sections = new QVBoxLayout(m_sections);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(0);
    sections->setAlignment(Qt::AlignTop);
    m_sectionsScroll->setWidget(m_sections);
    column->addWidget(m_sectionsScroll, 1);
    return pane;
}

QAbstractButton *TransformEditor::iconButton() const { return m_iconButton; }

Popover *TransformEditor::iconPopover() const { return m_iconPopover; }

// ---- the draft ----

void TransformEditor::setDraft(Transform draft) {
    if (draft == m_draft)
        return;
    m_draft = std::move(draft);
    if (!m_deleted)
        m_store.update(m_draft);
    refreshDraft();
    refreshPreview();
    emit draftChanged();
}

void TransformEditor::refreshDraft() {
    m_iconButton->setSymbol(m_draft.symbol());
    m_title->setText(title(m_draft.name));
    m_caps->setShortcut(m_draft.shortcut);
    m_tagline->setText(tagline(m_draft.kind));
    if (m_resetButton) {
        const std::optional<Transform> restored = m_store.restoredBuiltIn(m_draft);
        m_resetButton->setEnabled(restored && *restored != m_draft);
    }
}

// ---- the preview ----

void TransformEditor::setSample(const QString &sample) {
    if (m_sampleEditor->toPlainText() != sample)
        m_sampleEditor->setPlainText(sample); // its textChanged keeps m_sample
    m_sample = sample;
    if (m_preview)
        fillResult();
    refreshPreview();
}

bool TransformEditor::hasSampleText(const QString &sample) {
    for (const QChar c : sample) {
        if (c != u' ' && c != u'\t')
            return true;
    }
    return false;
}

bool TransformEditor::canPreview() const { return !m_previewing && m_draft.isRunnable() && hasSampleText(m_sample); }

void TransformEditor::editSample() {
    if (!m_preview)
        return;
    m_preview.reset();
    fillResult();
    refreshPreview();
}

void TransformEditor::runPreview() {
    if (!canPreview())
        return;
    m_previewing = true;
    m_previewError.reset();
    refreshPreview();
    preview(m_draft, m_sample);
}

QCoro::Task<> TransformEditor::preview(Transform draft, QString sample) {
    const Lifetime::Watch watch = m_lifetime.watch();
    const AppStore::Settings &settings = m_store.settings();
    const QString system =
        draft.system(settings.dictionary, settings.aiAbbreviations(StyleContext::other), std::nullopt, false, false);
    const QString user = draft.user(sample);
    const bool dictationPass = draft.id == Transform::emojiOnly().id;
    std::optional<QString> reply;
    QString failure;
    try {
        reply = co_await m_controller.service().transform(system, user, std::nullopt, dictationPass);
    } catch (const UserFacingError &error) {
        failure = error.description();
    }
    if (!watch)
        co_return;
    m_previewing = false;
    if (reply) {
        // An empty reply keeps what was shown and says why.
        if (std::optional<QString> finished = Polish::finish(*reply, sample)) {
            m_preview = std::move(finished);
            fillResult();
        } else {
            m_previewError = Polish::emptyReplyDescription();
        }
    } else {
        m_previewError = failure;
    }
    refreshPreview();
}

QList<TransformEditor::ResultRun> TransformEditor::resultRuns(const QList<WordDiff::Segment> &segments) {
    QList<ResultRun> runs;
    const auto append = [&runs](const QString &text, bool added) {
        if (text.isEmpty())
            return;
        if (!runs.isEmpty() && runs.last().added == added)
            runs.last().text += text;
        else
            runs.append({text, added});
    };
    for (const WordDiff::Segment &segment : segments) {
        switch (segment.kind) {
        case WordDiff::Kind::removed:
            break;
        case WordDiff::Kind::same:
            append(segment.text, false);
            break;
        case WordDiff::Kind::added: {
            qsizetype end = segment.text.size();
            while (end > 0 && segment.text.at(end - 1).isSpace())
                --end;
            append(segment.text.left(end), true);
            append(segment.text.mid(end), false);
            break;
        }
        }
    }
    return runs;
}

void TransformEditor::fillResult() {
    QTextDocument &document = *m_result->document();
    document.clear();
    if (!m_preview)
        return;
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    QTextBlockFormat block;
    block.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(block);
    QTextCharFormat plain;
    plain.setForeground(Theme::color(Theme::Role::ink));
    QTextCharFormat added = plain;
    added.setBackground(Theme::color(Theme::Role::added));
    // Inserted as text through formats only: the server's words are never read as markup.
    for (const ResultRun &run : resultRuns(WordDiff::diff(m_sample, *m_preview)))
        cursor.insertText(run.text, run.added ? added : plain);
    cursor.endEditBlock();
}

void TransformEditor::refreshPreview() {
    const bool hasResult = m_preview.has_value();
    m_areaSymbol->setSymbol(hasResult ? u"sparkles"_s : u"text.alignleft"_s);
    m_areaTitle->setText(hasResult ? u"Result"_s : u"Sample"_s);
    m_area->setCurrentWidget(hasResult ? static_cast<QWidget *>(m_result) : m_sampleEditor);
    m_errorRow->setVisible(m_previewError.has_value());
    if (m_previewError)
        m_errorText->setText(*m_previewError);

    m_editSample->setVisible(hasResult);
    // Without a result the button spans the row; with one it keeps its size beside the pencil.
    m_previewButton->setSizePolicy(hasResult ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_bottomGap->changeSize(0, 0, hasResult ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Minimum);
    if (QLayout *row = m_previewButton->parentWidget()->layout())
        row->invalidate();
    m_previewButton->setSymbol(m_previewing ? QString() : u"sparkles"_s);
    m_previewButton->setLeading(m_previewing ? m_wave : nullptr);
    m_previewButton->setEnabled(canPreview());
}

// ---- the icon ----

void TransformEditor::openIconPicker() {
    if (m_iconPopover)
        return;
    auto *picker = new IconPicker(
        m_draft.symbol(), [this](const QString &name) { chooseIcon(name); }, m_context);
    m_choosingIcon = true;
    m_iconPopover = Popover::show(picker, m_iconButton, Popover::Edge::trailing, picker->sizeHint());
    connect(m_iconPopover, &Popover::dismissed, this, [this] { m_choosingIcon = false; });
}

void TransformEditor::chooseIcon(const QString &name) {
    Transform draft = m_draft;
    draft.choose(name);
    setDraft(std::move(draft));
    m_choosingIcon = false;
    if (m_iconPopover)
        m_iconPopover->close();
}

// ---- the header ----

void TransformEditor::confirmDelete() {
    if (m_confirmingDelete || m_deleted)
        return;
    m_confirmingDelete = true;
    m_context.dialogs.confirm({u"Delete “"_s + m_draft.name + u"”?"_s, std::nullopt, u"Delete"_s, true},
                              [this, watch = m_lifetime.watch()](bool accepted) {
                                  if (!watch)
                                      return;
                                  m_confirmingDelete = false;
                                  if (!accepted)
                                      return;
                                  // before the store: its change may reach us, and nothing may
                                  // write the transform back from here on
                                  m_deleted = true;
                                  m_store.deleteTransform(m_draft);
                                  m_close();
                              });
}

void TransformEditor::resetToDefault() {
    if (std::optional<Transform> restored = m_store.restoredBuiltIn(m_draft))
        setDraft(std::move(*restored));
}

// ---- the look ----

QString TransformEditor::sampleText(Transform::Kind kind) {
    if (kind == Transform::Kind::promptEngineer)
        return u"i need help writing an email to my landlord about the heating not working for 2 weeks, make it firm "
               u"but polite and mention i always paid rent on time"_s;
    return u"hey so about the deck i added some slides but im not sure if they go with your part, it seems kinda long "
           u"maybe we should remove the market trends thing? i can look at it again tonight if u want. also the "
           u"pricing slide might be wrong cuz the data changed, we should check before sending to the board"_s;
}

QString TransformEditor::tagline(Transform::Kind kind) {
    switch (kind) {
    case Transform::Kind::polish:
        return u"Clearer writing, in your voice."_s;
    case Transform::Kind::promptEngineer:
        return u"Rough request in, clear AI prompt out."_s;
    case Transform::Kind::custom:
        break;
    }
    return u"Your prompt, on any text you highlight."_s;
}

QString TransformEditor::title(const QString &name) { return name.isEmpty() ? u"New transform"_s : name; }

void TransformEditor::applyColours() {
    setPalette(Theme::palette(palette()));
    setTextColour(m_title, Theme::color(Theme::Role::ink));
    setTextColour(m_tagline, Theme::color(Theme::Role::soft));
    setTextColour(m_areaTitle, Theme::color(Theme::Role::soft));
    setTextColour(m_errorText, Theme::color(Theme::Role::removed));
    setTextColour(m_sampleEditor, Theme::color(Theme::Role::ink));
    setTextColour(m_result, Theme::color(Theme::Role::ink));
    m_areaSymbol->setColour(Theme::color(Theme::Role::soft));
    m_errorSymbol->setColour(Theme::color(Theme::Role::removed));
    m_savedMark->setColour(Theme::color(Theme::Role::soft));
    fillResult(); // the highlight's colours are in the text
    update();
}

void TransformEditor::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (auto *host = qobject_cast<SheetHost *>(parentWidget()))
        host->setDefaultButton(m_doneButton);
}

void TransformEditor::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inside the sheet's rounded frame, which the host draws beneath.
    const QPainterPath frame = Theme::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), SheetHost::radius);
    painter.setClipPath(frame);
    painter.fillRect(QRectF(0, 0, leftWidth, height), Theme::color(Theme::Role::card));
    painter.fillRect(QRectF(leftWidth, 0, rightWidth, height), Theme::color(Theme::Role::background));
    painter.setClipping(false);
    painter.setPen(QPen(Theme::color(Theme::Role::border), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(frame);
}
