#include "Tavlo/UI/Surfaces/QuickSettingsView.h"

#include "Base/Detached.h"
#include "Fonts/UIFont.h"
#include "Tavlo/Models/AppContext.h"
#include "Tavlo/Models/QuickSettings.h"

#include <QCoroTask>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QColor captionColour(242, 242, 242);
const QColor noteColour(164, 164, 168);

constexpr int captionSize = 11;
constexpr int captionSpacing = 5;
constexpr int toneGap = 14;

// One line of plain text that ends in an ellipsis where it doesn't fit, so a long application
// name never widens the card. Plain text: names come from other programs.
class OneLineLabel final : public QLabel {
public:
    OneLineLabel(QColor colour, QWidget *parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setFont(UIFont::system(captionSize, QFont::Medium));
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, colour);
        setPalette(palette);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        return {int(std::ceil(metrics.horizontalAdvance(text()))), int(std::ceil(metrics.height()))};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        const QRectF area = contentsRect();
        const QString shown = QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, area.width());
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
};

QList<std::pair<Spoken, QString>> spokenOptions() {
    QList<std::pair<Spoken, QString>> out;
    for (Spoken mode : allCases<Spoken>())
        out.append({mode, title(mode)});
    return out;
}

QList<std::pair<WritingTone, QString>> toneOptions(StyleContext context) {
    QList<std::pair<WritingTone, QString>> out;
    for (WritingTone tone : WritingTones::options(context))
        out.append({tone, QuickSettings::toneTitle(tone)});
    return out;
}

std::optional<QString> frontmostName(Desktop &desktop) {
    const std::optional<RunningApplication> app = desktop.workspace().frontmostApplication();
    if (!app || !app->localizedName || app->localizedName->isEmpty())
        return std::nullopt;
    return app->localizedName;
}

} // namespace

QuickSettingsView::QuickSettingsView(AppStore &store, Desktop &desktop, FrameTicker &ticker, QWidget *parent)
    : QWidget(parent), m_store(&store), m_app(frontmostName(desktop)),
      m_context(firstContext(desktop, store.settings().extraApps())), m_ticker(&ticker),
      m_spokenChoice(spokenOptions(), ticker, this), m_toneChoice(toneOptions(m_context), ticker, this) {
    m_spokenChoice.widget()->setObjectName(u"spoken"_s);
    m_toneChoice.widget()->setObjectName(u"tone"_s);

    m_language = label(u"Another language"_s, languageNote(), u"language"_s);
    m_tone = label(QuickSettings::toneCaption(m_app), QuickSettings::contextNote(m_context), u"tone"_s);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 8, 14, 14);
    column->setSpacing(0);
    column->addWidget(m_language.row);
    column->addWidget(m_spokenChoice.widget());
    column->addSpacing(toneGap);
    column->addWidget(m_tone.row);
    column->addWidget(m_toneChoice.widget());

    refresh();
    m_spokenChoice.onPicked(this, [this](Spoken mode) { choose(mode); });
    m_toneChoice.onPicked(this, [this](WritingTone tone) { choose(tone); });
    connect(&store, &AppStore::settingsChanged, this, &QuickSettingsView::refresh);
    // The window title (a web application in a browser) is read from the application: awaited,
    // and usually answered before the card is shown.
    startDetached(AppContext::current(desktop, store.settings().extraApps()), this,
                  [this](StyleContext context) { setContext(context); });
}

StyleContext QuickSettingsView::firstContext(Desktop &desktop, const AppContext::Apps &extra) {
    const std::optional<RunningApplication> app = desktop.workspace().frontmostApplication();
    return app ? AppContext::context(app->bundleID, std::nullopt, extra) : StyleContext::other;
}

void QuickSettingsView::setContext(StyleContext context) {
    if (context == m_context)
        return;
    m_context = context;
    setNote(m_tone.note, QuickSettings::contextNote(m_context));
    // the tones offered depend on the context: a new control in the old one's place
    GlideChoice *old = m_toneChoice.widget();
    m_toneChoice = GlideChoiceOf<WritingTone>(toneOptions(m_context), *m_ticker, this);
    m_toneChoice.widget()->setObjectName(u"tone"_s);
    if (QLayout *column = layout())
        delete column->replaceWidget(old, m_toneChoice.widget());
    delete old;
    m_toneChoice.onPicked(this, [this](WritingTone tone) { choose(tone); });
    refresh();
}

std::function<QWidget *()> QuickSettingsView::factory(AppStore &store, Desktop &desktop, FrameTicker &ticker) {
    return [store = QPointer<AppStore>(&store), &desktop, &ticker]() -> QWidget * {
        if (!store)
            return new QWidget;
        return new QuickSettingsView(*store, desktop, ticker);
    };
}

std::optional<QString> QuickSettingsView::languageNote() const {
    if (!m_store)
        return std::nullopt;
    return QuickSettings::languageNote(m_store->settings());
}

QuickSettingsView::Label QuickSettingsView::label(const QString &caption, const std::optional<QString> &note,
                                                  const QString &name) {
    Label out;
    out.row = new QWidget(this);
    out.row->setObjectName(name + u"Row"_s);
    auto *line = new QHBoxLayout(out.row);
    line->setContentsMargins(4, 0, 0, 7);
    line->setSpacing(captionSpacing);

    auto *captionLabel = new OneLineLabel(captionColour, out.row);
    captionLabel->setObjectName(name + u"Caption"_s);
    captionLabel->setText(caption);
    out.caption = captionLabel;
    out.note = new OneLineLabel(noteColour, out.row);
    out.note->setObjectName(name + u"Note"_s);
    // a long application name gives way before the short note does
    out.note->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setNote(out.note, note);

    line->addWidget(out.caption, 0, Qt::AlignVCenter);
    line->addWidget(out.note, 0, Qt::AlignVCenter);
    line->addStretch(1);
    return out;
}

void QuickSettingsView::setNote(QLabel *note, const std::optional<QString> &text) {
    note->setText(text ? u"\u00B7  "_s + *text : QString());
    // isHidden, not isVisible: the card may not be shown yet
    if (note->isHidden() == text.has_value())
        note->setHidden(!text);
}

void QuickSettingsView::refresh() {
    if (!m_store)
        return;
    const AppStore::Settings &settings = m_store->settings();
    m_spokenChoice.setSelection(settings.spoken());
    m_toneChoice.setSelection(settings.tone(m_context));
    setNote(m_language.note, languageNote());
}

void QuickSettingsView::choose(Spoken mode) {
    if (!m_store)
        return;
    AppStore::Settings settings = m_store->settings();
    settings.setSpoken(mode);
    m_store->setSettings(settings);
    refresh();
}

void QuickSettingsView::choose(WritingTone tone) {
    if (!m_store)
        return;
    m_store->setSettings(QuickSettings::choosingTone(m_store->settings(), m_context, tone));
    refresh();
}

QSize QuickSettingsView::sizeHint() const { return {cardWidth, heightForWidth(cardWidth)}; }

int QuickSettingsView::heightForWidth(int) const {
    // every row is one line, so the width changes nothing
    return layout()->sizeHint().height();
}
