#include "Tavlo/UI/SnippetsSection.h"

#include "Tavlo/UI/FormButtons.h"
#include "Tavlo/UI/InkButton.h"
#include "Tavlo/UI/PlaceholderTextEdit.h"
#include "Tavlo/UI/PlainLabel.h"
#include "Tavlo/UI/QuietButton.h"
#include "Tavlo/UI/RowButtons.h"
#include "Tavlo/UI/SectionTitle.h"
#include "Tavlo/UI/TextField.h"
#include "Tavlo/UI/Theme.h"
#include "Tavlo/UI/Tint.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The rows' two fonts, resolved once per list: it sets them on hundreds of labels.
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

// the quoted cue in a 200-wide frame, the text on at most two lines, then the row's buttons
class SnippetRow final : public QWidget {
public:
    SnippetRow(const RowFonts &fonts, QWidget *parent) : QWidget(parent) {
        setObjectName(u"snippetRow"_s);
        m_cue = new PlainLabel(QString(), this);
        m_cue->setObjectName(u"cue"_s);
        m_cue->setFont(fonts.bold);
        m_cue->setFixedWidth(cueWidth);
        m_text = new PlainLabel(QString(), this);
        m_text->setObjectName(u"text"_s);
        m_text->setFont(fonts.plain);
        m_text->setMaximumLines(2);
        Tint::text(m_text, Theme::Role::soft);
        m_buttons = new RowButtons(QString(), this);

        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 2, 0, 2);
        row->setSpacing(10);
        row->addWidget(m_cue, 0, Qt::AlignTop);
        // the text takes the room up to the buttons, which keep to the trailing edge
        row->addWidget(m_text, 1, Qt::AlignTop);
        row->addWidget(m_buttons, 0, Qt::AlignTop);
    }

    void setRecord(const AppStore::Snippet &record) {
        m_record = record;
        const QString cue = DictionaryForm::quotedCue(record.cue);
        if (m_cue->fullText() != cue)
            m_cue->setText(cue);
        if (m_text->fullText() != record.text)
            m_text->setText(record.text);
        m_buttons->setName(record.cue);
    }
    const AppStore::Snippet &record() const { return m_record; }
    RowButtons *buttons() const { return m_buttons; }

private:
    AppStore::Snippet m_record;
    PlainLabel *m_cue;
    PlainLabel *m_text;
    RowButtons *m_buttons;
};

} // namespace

SnippetsSection::SnippetsSection(AppStore &store, QWidget *parent)
    : PanelFrame(parent), m_store(&store), m_column(new QVBoxLayout(this)), m_cue(new TextField(this)),
      m_editor(new SnippetEditor(this)), m_buttons(new FormButtons(this)),
      m_rows(
          m_column,
          [this, fonts = std::make_shared<RowFonts>()](const QString &) -> QWidget * {
              auto *row = new SnippetRow(*fonts, this);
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
    m_rows.reconcileRecords<SnippetRow>(m_store->settings().snippets);
}
