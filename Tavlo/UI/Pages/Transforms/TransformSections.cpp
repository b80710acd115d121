#include "Tavlo/UI/Pages/Transforms/TransformSections.h"

#include "Platform/KeyCodes.h"
#include "Tavlo/Decoders/SampleFile.h"
#include "Tavlo/Store/AppStore.h"
#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/CardFrame.h"
#include "Tavlo/UI/Controls/InkButton.h"
#include "Tavlo/UI/Controls/PlaceholderTextEdit.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/QuietButton.h"
#include "Tavlo/UI/Controls/Switch.h"
#include "Tavlo/UI/Controls/SymbolButton.h"
#include "Tavlo/UI/Controls/SymbolLabel.h"
#include "Tavlo/UI/Controls/TextColour.h"
#include "Tavlo/UI/Controls/TextField.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/UiContext.h"
#include "Tavlo/UI/Pages/Transforms/ShortcutRecorder.h"
#include "Tavlo/UI/Shell/Dialogs.h"
#include "Unicode/Text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

constexpr int headerSize = 13;
constexpr int ruleInsetX = 14;
constexpr int ruleInsetY = 9;
constexpr int ruleSpacing = 12;
constexpr int ruleSymbolWidth = 18;
constexpr int ruleDividerInset = 44;
constexpr int exampleSpacing = 10;
constexpr int exampleInset = 10;
constexpr int newExampleHeight = 64;

QString ruleSymbol(Polish::Rule rule) {
    switch (rule) {
    case Polish::Rule::concise:
        return u"scissors"_s;
    case Polish::Rule::clarity:
        return u"eye"_s;
    case Polish::Rule::reorder:
        return u"arrow.up.arrow.down"_s;
    case Polish::Rule::structure:
        return u"list.bullet"_s;
    case Polish::Rule::tone:
        return u"person.wave.2"_s;
    case Polish::Rule::mainPoint:
        return u"target"_s;
    case Polish::Rule::impact:
        return u"bolt"_s;
    }
    return {};
}

bool blank(const QString &text) { return Unicode::trimWhiteSpace(QStringView(text)).isEmpty(); }

// Set again on every change of appearance.
void colourPlaceholder(PlaceholderTextEdit *edit) {
    QColor colour = Theme::color(Theme::Role::soft);
    colour.setAlphaF(0.8f);
    QPalette colours = edit->palette();
    colours.setColor(QPalette::PlaceholderText, colour);
    // the copy holds the text colour of the appearance it was made in: the text follows too
    colours.setColor(QPalette::Text, Theme::color(Theme::Role::ink));
    edit->setPalette(colours);
}

void stylePlaceholderEdit(PlaceholderTextEdit *edit, const QString &placeholder) {
    edit->setPlaceholder(placeholder);
    edit->setFontSize(13);
    edit->setContentInset(8);
    colourPlaceholder(edit);
}

// A row of a card with a hairline above it from `inset` on.
class DividedRow final : public QWidget {
public:
    DividedRow(bool divided, QWidget *parent) : QWidget(parent), m_divided(divided) {}

protected:
    void paintEvent(QPaintEvent *) override {
        if (!m_divided)
            return;
        QPainter painter(this);
        painter.fillRect(QRect(ruleDividerInset, 0, std::max(0, width() - ruleDividerInset), 1),
                         Theme::color(Theme::Role::border));
    }

private:
    bool m_divided;
};

} // namespace

// One writing sample: its symbol, up to three lines of it, and the button that removes it.
class TransformSections::ExampleRow final : public CardFrame {
public:
    ExampleRow(const QString &text, std::function<void(ExampleRow *)> remove, QWidget *parent) : CardFrame(parent) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(exampleInset, exampleInset, exampleInset, exampleInset);
        row->setSpacing(exampleSpacing);
        m_symbol = new SymbolLabel(u"doc.text"_s, 12, 14, Theme::color(Theme::Role::soft), this);
        row->addWidget(m_symbol, 0, Qt::AlignTop);
        m_text = new PlainLabel(text, this);
        m_text->setFont(Theme::font(12));
        m_text->setWordWrap(true);
        m_text->setMaximumLines(3);
        m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        row->addWidget(m_text, 1, Qt::AlignTop);
        m_remove = new SymbolButton(u"xmark"_s, 12, Theme::color(Theme::Role::soft), u"Remove"_s, this);
        row->addWidget(m_remove, 0, Qt::AlignTop);
        connect(m_remove, &QAbstractButton::clicked, this, [this, remove = std::move(remove)] { remove(this); });
    }

    void setText(const QString &text) {
        if (m_text->fullText() != text)
            m_text->setText(text);
    }
    QString text() const { return m_text->fullText(); }
    SymbolButton *removeButton() const { return m_remove; }
    void applyColours() {
        m_symbol->setColour(Theme::color(Theme::Role::soft));
        m_remove->setColour(Theme::color(Theme::Role::soft));
    }

private:
    SymbolLabel *m_symbol;
    PlainLabel *m_text;
    SymbolButton *m_remove;
};

TransformSections::TransformSections(AppStore &store, const Transform &draft, SetDraft setDraft,
                                     const UiContext &context, QWidget *parent)
    : QWidget(parent), m_store(store), m_context(context), m_setDraft(std::move(setDraft)), m_draft(draft) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 24);
    column->setSpacing(sectionSpacing);

    const bool custom = draft.kind == Transform::Kind::custom;
    if (custom) {
        m_name = new TextField(this);
        m_name->setPlaceholderText(u"Make it formal"_s);
        m_name->setText(draft.name);
        connect(m_name, &QLineEdit::textEdited, this,
                [this](const QString &text) { change([&](Transform &t) { t.name = text; }); });
        column->addWidget(section(u"Name"_s, u"character.cursor.ibeam"_s, m_name));
    }

    m_recorder = new ShortcutRecorder(
        draft.shortcut, [this](const Shortcut &candidate) { return refusal(m_store, candidate, m_draft.id); }, context,
        this);
    connect(m_recorder, &ShortcutRecorder::shortcutChanged, this,
            [this](std::optional<Shortcut> shortcut) { change([&](Transform &t) { t.shortcut = shortcut; }); });
    column->addWidget(section(u"Shortcut"_s, u"keyboard"_s, m_recorder));

    if (draft.kind == Transform::Kind::polish)
        column->addWidget(section(u"Rules"_s, u"checklist"_s, rulesCard()));

    m_instructions = new PlaceholderTextEdit(this);
    stylePlaceholderEdit(m_instructions,
                         custom ? u"Make it formal and friendly, under 100 words"_s : u"Use British spelling"_s);
    m_instructions->setFixedHeight(custom ? 150 : 80);
    m_instructions->setPlainText(draft.instructions);
    connect(m_instructions, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_instructions->toPlainText();
        if (text != m_draft.instructions)
            change([&](Transform &t) { t.instructions = text; });
    });
    column->addWidget(section(custom ? u"Prompt"_s : u"Instructions"_s, u"text.bubble"_s, m_instructions));

    column->addWidget(examplesSection());
    column->addStretch(1);

    refreshExamples();
    refreshAdd();
    connect(&m_context.appearance, &Appearance::changed, this, &TransformSections::applyColours);
}

QWidget *TransformSections::section(const QString &title, const QString &symbol, QWidget *content,
                                    const QString &toolTip) {
    m_titles.append(title);
    auto *box = new QWidget(this);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(headerSpacing);

    auto *header = new QWidget(box);
    header->setObjectName(u"sectionHeader"_s);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *mark = new SymbolLabel(symbol, headerSize, headerSize + 3, Theme::color(Theme::Role::ink), header);
    m_inkSymbols.append(mark);
    row->addWidget(mark);
    auto *label = new PlainLabel(title, header);
    label->setWordWrap(false);
    label->setFont(Theme::font(headerSize, QFont::DemiBold));
    row->addWidget(label);
    row->addStretch(1);
    if (!toolTip.isEmpty())
        header->setToolTip(toolTip.toHtmlEscaped());
    layout->addWidget(header);

    content->setParent(box);
    layout->addWidget(content);
    return box;
}

QWidget *TransformSections::rulesCard() {
    auto *card = new CardFrame(this);
    auto *rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const Polish::Rule rule : allCases<Polish::Rule>()) {
        auto *row = new DividedRow(!m_rules.isEmpty(), card);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(ruleInsetX, ruleInsetY + (m_rules.isEmpty() ? 0 : 1), ruleInsetX, ruleInsetY);
        layout->setSpacing(ruleSpacing);
        auto *symbol = new SymbolLabel(ruleSymbol(rule), 13, ruleSymbolWidth, Theme::color(Theme::Role::soft), row);
        m_softLabels.append(symbol);
        layout->addWidget(symbol);
        auto *title = new PlainLabel(Polish::title(rule), row);
        title->setWordWrap(false);
        title->setFont(Theme::font(13));
        layout->addWidget(title);
        layout->addStretch(1);
        auto *toggle = new Switch(m_context.ticker, Polish::title(rule), row);
        toggle->setValue(m_draft.rules.contains(rule));
        connect(toggle, &Switch::userToggled, this, [this, rule](bool on) {
            change([&](Transform &t) {
                if (on)
                    t.rules.insert(rule);
                else
                    t.rules.remove(rule);
            });
        });
        layout->addWidget(toggle);
        m_rules.append(toggle);
        rows->addWidget(row);
    }
    return card;
}

QWidget *TransformSections::examplesSection() {
    auto *content = new QWidget(this);
    m_examples = new QVBoxLayout(content);
    m_examples->setContentsMargins(0, 0, 0, 0);
    m_examples->setSpacing(exampleSpacing);

    m_newExample = new PlaceholderTextEdit(content);
    stylePlaceholderEdit(m_newExample, u"Paste something you wrote"_s);
    m_newExample->setFixedHeight(newExampleHeight);
    connect(m_newExample, &QPlainTextEdit::textChanged, this, &TransformSections::refreshAdd);
    m_examples->addWidget(m_newExample);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_add = new InkButton(u"Add"_s, content);
    m_add->setSymbol(u"plus"_s);
    connect(m_add, &QAbstractButton::clicked, this, &TransformSections::addExample);
    buttons->addWidget(m_add);
    auto *upload = new QuietButton(u"Upload"_s, content);
    upload->setToolTip({});
    m_upload = upload;
    connect(upload, &QAbstractButton::clicked, this, &TransformSections::upload);
    buttons->addWidget(upload);
    buttons->addStretch(1);
    m_examples->addLayout(buttons);

    return section(u"Your writing"_s, u"quote.opening"_s, content,
                   u"Samples of your own writing, so results sound like you"_s);
}

void TransformSections::change(const std::function<void(Transform &)> &edit) {
    Transform next = m_draft;
    edit(next);
    if (next == m_draft)
        return;
    m_draft = next;
    m_setDraft(next);
}

void TransformSections::showDraft(const Transform &draft) {
    m_draft = draft;
    if (m_name)
        m_name->setTextKeepingCaret(draft.name);
    if (m_recorder->shortcut() != draft.shortcut)
        m_recorder->setShortcut(draft.shortcut);
    const auto rules = allCases<Polish::Rule>();
    for (qsizetype i = 0; i < m_rules.size(); ++i)
        m_rules[i]->setValue(draft.rules.contains(rules[std::size_t(i)]));
    if (m_instructions->toPlainText() != draft.instructions)
        m_instructions->setPlainText(draft.instructions);
    refreshExamples();
}

void TransformSections::addExample() {
    const QString text = Unicode::trimWhiteSpace(m_newExample->toPlainText());
    if (text.isEmpty())
        return;
    change([&](Transform &t) { t.examples.append(text); });
    m_newExample->clear();
    refreshExamples();
}

QStringList TransformSections::uploadFilters() { return {u"*.txt *.text *.md *.markdown *.rtf"_s}; }

void TransformSections::upload() {
    QPointer<TransformSections> self(this);
    m_context.dialogs.chooseFiles({uploadFilters(), true}, [self](const QStringList &paths) {
        if (!self)
            return;
        QStringList samples;
        for (const QString &path : paths)
            if (std::optional<QString> sample = SampleFile::read(path))
                samples.append(*sample);
        if (samples.isEmpty())
            return;
        self->change([&](Transform &t) { t.examples.append(samples); });
        self->refreshExamples();
    });
}

void TransformSections::refreshExamples() {
    const QStringList &examples = m_draft.examples;
    // By position: a row keeps its widget while its position exists, its text follows.
    while (m_exampleRows.size() > examples.size()) {
        ExampleRow *row = m_exampleRows.takeLast();
        m_examples->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    for (qsizetype i = 0; i < examples.size(); ++i) {
        if (i < m_exampleRows.size()) {
            m_exampleRows[i]->setText(examples[i]);
            continue;
        }
        auto *row = new ExampleRow(
            examples[i],
            [this](ExampleRow *which) {
                const qsizetype position = m_exampleRows.indexOf(which);
                if (position < 0 || position >= m_draft.examples.size())
                    return;
                change([&](Transform &t) { t.examples.removeAt(position); });
                refreshExamples();
            },
            m_examples->parentWidget());
        m_examples->insertWidget(int(i), row);
        m_exampleRows.append(row);
    }
}

void TransformSections::refreshAdd() { m_add->setEnabled(!blank(m_newExample->toPlainText())); }

void TransformSections::applyColours() {
    for (SymbolLabel *label : std::as_const(m_softLabels))
        label->setColour(Theme::color(Theme::Role::soft));
    for (SymbolLabel *label : std::as_const(m_inkSymbols))
        label->setColour(Theme::color(Theme::Role::ink));
    for (ExampleRow *row : std::as_const(m_exampleRows))
        row->applyColours();
    for (PlaceholderTextEdit *edit : {m_instructions, m_newExample})
        colourPlaceholder(edit);
    update();
}

QStringList TransformSections::sectionTitles() const { return m_titles; }

QList<QWidget *> TransformSections::exampleRows() const {
    QList<QWidget *> rows;
    for (ExampleRow *row : m_exampleRows)
        rows.append(row);
    return rows;
}

QWidget *TransformSections::removeButton(qsizetype position) const {
    if (position < 0 || position >= m_exampleRows.size())
        return nullptr;
    return m_exampleRows[position]->removeButton();
}

bool TransformSections::isEditChord(const Shortcut &shortcut) {
    constexpr int x = 7; // the X key's code
    static constexpr std::array plain = {int(KeyCodes::c), int(KeyCodes::v), x, int(KeyCodes::z), int(KeyCodes::a)};
    static constexpr std::array shifted = {int(KeyCodes::z), int(KeyCodes::c), int(KeyCodes::v)};
    const auto among = [&](const auto &codes) {
        return std::find(codes.begin(), codes.end(), shortcut.keyCode) != codes.end();
    };
    if (shortcut.modifiers == Shortcut::control)
        return among(plain);
    if (shortcut.modifiers == (Shortcut::control | Shortcut::shift))
        return among(shifted);
    return false;
}

std::optional<QString> TransformSections::refusal(const AppStore &store, const Shortcut &candidate,
                                                  const QString &draftID) {
    if (isEditChord(candidate))
        return u"Used by copy and paste"_s;
    if (const std::optional<Transform> owner = store.owner(candidate, draftID))
        return u"Used by "_s + owner->name;
    return std::nullopt;
}
