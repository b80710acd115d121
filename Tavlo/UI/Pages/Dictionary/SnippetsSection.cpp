#include "Tavlo/UI/Pages/Dictionary/SnippetsSection.h"

#include "Tavlo/UI/Controls/InkButton.h"
#include "Tavlo/UI/Controls/PaintedRow.h"
#include "Tavlo/UI/Controls/PlaceholderTextEdit.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/QuietButton.h"
#include "Tavlo/UI/Controls/TextField.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/Tint.h"
#include "Tavlo/UI/Pages/Dictionary/FormButtons.h"
#include "Tavlo/UI/Pages/Dictionary/RowButtons.h"
#include "Tavlo/UI/Pages/Dictionary/SectionTitle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyleOption>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The rows' two fonts, resolved once per list rather than once per row.
struct RowFonts {
    QFont bold = Theme::font(13, QFont::DemiBold);
    QFont plain = Theme::font(13);
};

// title, form and note come before the rows
constexpr int firstRowIndex = 3;
constexpr int cueWidth = 200;

// The snippet's text: 13 px, 64 high, typed text and placeholder both 8 in from the sides and 4
// from the top (the editor's inset of 3 plus the text's own padding of 5).
class SnippetEditor final : public PlaceholderTextEdit {
public:
    explicit SnippetEditor(QWidget *parent) : PlaceholderTextEdit(parent) {
        setObjectName(u"snippetEditor"_s);
        setFontSize(13);
        document()->setDocumentMargin(0);
        setViewportMargins(8, 4, 8, 4);
        setPlaceholderInsets({0, 0, 0, 0});
        setFixedHeight(64);
        setPlaceholder(u"Write: https://example.com/in/your-name"_s);
    }
};

// the quoted cue in a 200-wide frame, the text on at most two lines, then the row's buttons; the
// texts are painted
class SnippetRow final : public PaintedRow {
public:
    SnippetRow(std::shared_ptr<const RowFonts> fonts, QWidget *parent)
        : PaintedRow(parent), m_fonts(std::move(fonts)), m_cuePart(new Part(Qt::AlignTop)),
          m_textPart(new Part(Qt::AlignTop)), m_buttons(new RowButtons(QString(), this)) {
        setObjectName(u"snippetRow"_s);
        resolveFonts();
        m_cuePart->maximum = {cueWidth, QLAYOUTSIZE_MAX};
        m_cuePart->heightFor = [this](int width) { return m_cue.heightForWidth(width); };
        m_textPart->heightFor = [this](int width) { return m_text.heightForWidth(width); };
        parts().setContentsMargins(0, 2, 0, 2);
        parts().setSpacing(10);
        parts().addItem(m_cuePart);
        parts().addItem(m_textPart);
        parts().addWidget(m_buttons, 0, Qt::AlignTop);
        // the text takes the room up to the buttons, which keep to the trailing edge
        parts().setStretch(1, 1);
    }

    void setRecord(const AppStore::Snippet &record) {
        // most rows of a list that changed keep their entry
        if (m_filled && record == m_record)
            return;
        m_filled = true;
        m_record = record;
        setTexts();
        m_buttons->setName(record.cue);
        setAccessibleName(m_cue.text());
        setAccessibleDescription(record.text);
    }
    const AppStore::Snippet &record() const { return m_record; }
    RowButtons *buttons() const { return m_buttons; }

    QList<ShownText> shownTexts() const override {
        return {{m_cue.shownAt(m_cuePart->geometry().width()), m_cuePart->geometry(), m_cue.font()},
                {m_text.shownAt(m_textPart->geometry().width()), m_textPart->geometry(), m_text.font()}};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        QStyleOption option;
        option.initFrom(this);
        paintPart(painter, m_cuePart->geometry(),
                  [&](const QRect &rect) { m_cue.paint(painter, *this, rect, option.palette, foregroundRole()); });
        QPalette soft = option.palette;
        soft.setColor(QPalette::WindowText, Theme::color(Theme::Role::soft));
        paintPart(painter, m_textPart->geometry(),
                  [&](const QRect &rect) { m_text.paint(painter, *this, rect, soft, foregroundRole()); });
    }

    void changeEvent(QEvent *event) override {
        if (event->type() == QEvent::FontChange) {
            resolveFonts();
            if (m_filled)
                setTexts();
        }
        PaintedRow::changeEvent(event);
    }

private:
    // The fonts as set on a child of the row.
    void resolveFonts() {
        m_bold = m_fonts->bold.resolve(font());
        m_plain = m_fonts->plain.resolve(font());
    }

    // Measures the texts in the row's fonts.
    void setTexts() {
        m_cue.set(DictionaryForm::quotedCue(m_record.cue), m_bold, 0);
        m_text.set(m_record.text, m_plain, 2);
        // as a wrapping label of a fixed width asks for room
        m_cuePart->hint = {cueWidth, m_cue.sizeHint().height()};
        m_cuePart->minimum = {cueWidth, m_cue.minimumSizeHint().height()};
        m_textPart->hint = m_text.sizeHint();
        m_textPart->minimum = m_text.minimumSizeHint();
        partsChanged();
    }

    std::shared_ptr<const RowFonts> m_fonts;
    QFont m_bold;
    QFont m_plain;
    AppStore::Snippet m_record;
    bool m_filled = false;
    WrappedText m_cue;
    WrappedText m_text;
    Part *m_cuePart;
    Part *m_textPart;
    RowButtons *m_buttons;
};

} // namespace

SnippetsSection::SnippetsSection(AppStore &store, QWidget *parent)
    : PanelFrame(parent), m_store(&store), m_column(new QVBoxLayout(this)), m_cue(new TextField(this)),
      m_editor(new SnippetEditor(this)), m_buttons(new FormButtons(this)),
      m_rows(
          m_column,
          [this, fonts = std::make_shared<const RowFonts>()](const QString &) -> QWidget * {
              auto *row = new SnippetRow(fonts, this);
              row->buttons()->onEdit = [this, row] { edit(row->record()); };
              row->buttons()->onRemove = [this, row] { remove(row->record()); };
              return row;
          },
          firstRowIndex) {
    setObjectName(u"snippets"_s);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(12);
    m_column->addWidget(new SectionTitle(u"Snippets"_s,
                                         u"Save text you write often: emails, links, addresses, bios. Say the cue in a "
                                         u"dictation and Tavlo writes the saved text instead."_s,
                                         this));

    m_cue->setObjectName(u"cueField"_s);
    m_cue->setPlaceholderText(u"When I say: my profile"_s);
    m_cue->setFixedWidth(cueWidth);
    auto *form = new QHBoxLayout;
    form->setSpacing(8);
    form->addWidget(m_cue, 0, Qt::AlignTop);
    form->addWidget(m_editor, 1, Qt::AlignTop);
    form->addWidget(m_buttons, 0, Qt::AlignTop);
    m_column->addLayout(form);

    auto *note =
        new PlainLabel(u"Pick a cue you wouldn't say otherwise, so it's only filled in when you mean it."_s, this);
    note->setObjectName(u"note"_s);
    note->setFont(Theme::font(11));
    Tint::text(note, Theme::Role::soft);
    m_column->addWidget(note);

    connect(m_cue, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_form.first = text;
        m_buttons->setButtons(DictionaryForm::buttons(m_form));
    });
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        m_form.second = m_editor->toPlainText();
        m_buttons->setButtons(DictionaryForm::buttons(m_form));
    });
    // Return in the cue field saves nothing, and in the editor it starts a new line
    connect(m_buttons->save(), &QAbstractButton::clicked, this, &SnippetsSection::save);
    connect(m_buttons->cancel(), &QAbstractButton::clicked, this, &SnippetsSection::cancel);

    refreshRows();
    connect(&store, &AppStore::settingsChanged, this, &SnippetsSection::refreshRows);
}

void SnippetsSection::save() {
    if (!m_store || !m_form.ready())
        return;
    // the store trims; the form hands over what was typed
    const DictionaryForm::SnippetForm form = m_form;
    m_store->saveSnippet(form.first, form.second, form.editing);
    setForm(form.cleared());
}

void SnippetsSection::edit(const AppStore::Snippet &snippet) { setForm(m_form.edit(snippet)); }

void SnippetsSection::remove(const AppStore::Snippet &snippet) {
    if (!m_store)
        return;
    m_store->removeSnippet(snippet);
    setForm(m_form.afterRemove(snippet));
}

void SnippetsSection::cancel() { setForm(m_form.cleared()); }

void SnippetsSection::setForm(const DictionaryForm::SnippetForm &form) {
    m_form.editing = form.editing;
    // the fields report their text back into the form; unchanged text keeps its caret
    m_cue->setTextKeepingCaret(form.first);
    if (m_editor->toPlainText() != form.second)
        m_editor->setPlainText(form.second);
    m_form = form;
    m_buttons->setButtons(DictionaryForm::buttons(m_form));
}

void SnippetsSection::refreshRows() {
    if (!m_store)
        return;
    const auto &records = m_store->settings().snippets;
    m_rows.reconcileRecords<SnippetRow>(records, m_ids.of(records));
}
