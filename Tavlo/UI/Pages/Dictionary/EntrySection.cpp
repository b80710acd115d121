#include "Tavlo/UI/Pages/Dictionary/EntrySection.h"

#include "Fonts/SymbolIcon.h"
#include "Tavlo/UI/Controls/ElidedLabel.h"
#include "Tavlo/UI/Controls/InkButton.h"
#include "Tavlo/UI/Controls/PaintedRow.h"
#include "Tavlo/UI/Controls/PlaceholderTextEdit.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/QuietButton.h"
#include "Tavlo/UI/Controls/SymbolLabel.h"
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

// A row of one of the lists: it shows a record, its texts measured in the list's fonts as set on a
// child of the row, and measured again when the row's font changes.
template <typename Record> class EntryRow : public PaintedRow {
public:
    void setRecord(const Record &record) {
        // most rows of a list that changed keep their entry
        if (m_filled && record == m_record)
            return;
        m_filled = true;
        m_record = record;
        setTexts();
        recordShown();
    }
    const Record &record() const { return m_record; }

protected:
    EntryRow(std::shared_ptr<const RowFonts> fonts, QWidget *parent) : PaintedRow(parent), m_fonts(std::move(fonts)) {
        resolveFonts();
    }

    // Measures the record's texts in bold() and plain().
    virtual void setTexts() = 0;
    // After a new record's texts were measured.
    virtual void recordShown() = 0;

    const QFont &bold() const { return m_bold; }
    const QFont &plain() const { return m_plain; }

    void changeEvent(QEvent *event) override {
        if (event->type() == QEvent::FontChange) {
            resolveFonts();
            if (m_filled)
                setTexts();
        }
        PaintedRow::changeEvent(event);
    }

private:
    void resolveFonts() {
        m_bold = m_fonts->bold.resolve(font());
        m_plain = m_fonts->plain.resolve(font());
    }

    std::shared_ptr<const RowFonts> m_fonts;
    QFont m_bold;
    QFont m_plain;
    Record m_record;
    bool m_filled = false;
};

constexpr int arrowSize = 10;
constexpr int arrowFrame = 12;

// spoken → written, then the row's buttons; the texts and the arrow are painted
class ReplacementRow final : public EntryRow<AppStore::Replacement> {
public:
    ReplacementRow(std::shared_ptr<const RowFonts> fonts, QWidget *parent)
        : EntryRow(std::move(fonts), parent), m_spokenPart(new Part(Qt::AlignVCenter)), m_arrowPart(new Part),
          m_writtenPart(new Part(Qt::AlignVCenter)), m_buttons(*this, Qt::AlignVCenter) {
        setObjectName(u"replacementRow"_s);
        m_arrowPart->hint = {arrowFrame, arrowSize};
        m_arrowPart->minimum = {arrowFrame, 0};
        m_arrowPart->maximum = {arrowFrame, QWIDGETSIZE_MAX};
        // the spoken form wraps; only the written one keeps to a line
        m_spokenPart->heightFor = [this](int width) { return m_spoken.heightForWidth(width); };
        parts().setContentsMargins(0, 2, 0, 2);
        parts().setSpacing(10);
        parts().addItem(m_spokenPart);
        parts().addItem(m_arrowPart);
        parts().addItem(m_writtenPart);
        parts().addItem(m_buttons.part());
        // the written form takes the room up to the buttons, which keep to the trailing edge
        parts().setStretch(2, 1);
    }

    RowButtons &rowButtons() { return m_buttons; }

    QList<ShownText> shownTexts() const override {
        return {{m_spoken.shownAt(m_spokenPart->geometry().width()), m_spokenPart->geometry(), m_spoken.font()},
                {m_written.shownAt(m_writtenPart->geometry().width()), m_writtenPart->geometry(), m_written.font()}};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        const QColor text = palette().color(foregroundRole());
        QStyleOption option;
        option.initFrom(this);
        paintPart(painter, m_spokenPart->geometry(),
                  [&](const QRect &rect) { m_spoken.paint(painter, *this, rect, option.palette, foregroundRole()); });
        paintPart(painter, m_arrowPart->geometry(), [&](const QRect &rect) {
            SymbolIcon::paint(painter, u"arrow.right"_s, QRectF(rect), Theme::color(Theme::Role::soft), arrowSize);
        });
        paintPart(painter, m_writtenPart->geometry(), [&](const QRect &rect) { m_written.paint(painter, rect, text); });
        buttons().paint(painter);
    }

private:
    void setTexts() override {
        m_spoken.set(ElidedLabel::oneLine(record().spoken), bold(), 0);
        m_written.set(record().written, plain());
        m_spokenPart->hint = m_spoken.sizeHint();
        m_spokenPart->minimum = m_spoken.minimumSizeHint();
        m_writtenPart->hint = m_written.sizeHint();
        m_writtenPart->minimum = {0, m_written.sizeHint().height()};
        partsChanged();
    }
    void recordShown() override {
        m_buttons.setName(record().spoken);
        setAccessibleName(record().spoken);
        setAccessibleDescription(record().written);
    }

    WrappedText m_spoken;
    OneLineText m_written;
    Part *m_spokenPart;
    Part *m_arrowPart;
    Part *m_writtenPart;
    RowButtons m_buttons;
};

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
class SnippetRow final : public EntryRow<AppStore::Snippet> {
public:
    SnippetRow(std::shared_ptr<const RowFonts> fonts, QWidget *parent)
        : EntryRow(std::move(fonts), parent), m_cuePart(new Part(Qt::AlignTop)), m_textPart(new Part(Qt::AlignTop)),
          m_buttons(*this, Qt::AlignTop) {
        setObjectName(u"snippetRow"_s);
        m_cuePart->maximum = {cueWidth, QLAYOUTSIZE_MAX};
        m_cuePart->heightFor = [this](int width) { return m_cue.heightForWidth(width); };
        m_textPart->heightFor = [this](int width) { return m_text.heightForWidth(width); };
        parts().setContentsMargins(0, 2, 0, 2);
        parts().setSpacing(10);
        parts().addItem(m_cuePart);
        parts().addItem(m_textPart);
        parts().addItem(m_buttons.part());
        // the text takes the room up to the buttons, which keep to the trailing edge
        parts().setStretch(1, 1);
    }

    RowButtons &rowButtons() { return m_buttons; }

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
        buttons().paint(painter);
    }

private:
    void setTexts() override {
        m_cue.set(DictionaryForm::quotedCue(record().cue), bold(), 0);
        m_text.set(record().text, plain(), 2);
        // as a wrapping label of a fixed width asks for room
        m_cuePart->hint = {cueWidth, m_cue.sizeHint().height()};
        m_cuePart->minimum = {cueWidth, m_cue.minimumSizeHint().height()};
        m_textPart->hint = m_text.sizeHint();
        m_textPart->minimum = m_text.minimumSizeHint();
        partsChanged();
    }
    void recordShown() override {
        m_buttons.setName(record().cue);
        setAccessibleName(m_cue.text());
        setAccessibleDescription(record().text);
    }

    WrappedText m_cue;
    WrappedText m_text;
    Part *m_cuePart;
    Part *m_textPart;
    RowButtons m_buttons;
};

// Where a list's rows start in its column (after the title and the form, and the snippets' note),
// and the row that shows one of its entries.
template <typename Record> struct Rows;
template <> struct Rows<AppStore::Replacement> {
    static constexpr int first = 2;
    using Row = ReplacementRow;
};
template <> struct Rows<AppStore::Snippet> {
    static constexpr int first = 3;
    using Row = SnippetRow;
};

} // namespace

template <typename Record>
EntrySection<Record>::EntrySection(AppStore &store, Appearance &appearance, QWidget *parent)
    : PanelFrame(parent), m_store(&store), m_appearance(appearance), m_column(new QVBoxLayout(this)),
      m_first(new TextField(this)), m_second(makeSecond(this)), m_buttons(new FormButtons(this)),
      m_rows(
          m_column,
          [this, fonts = std::make_shared<const RowFonts>()](const QString &) -> QWidget * {
              auto *row = new typename Rows<Record>::Row(fonts, this);
              row->rowButtons().onEdit = [this, row] { edit(row->record()); };
              row->rowButtons().onRemove = [this, row] { remove(row->record()); };
              return row;
          },
          Rows<Record>::first) {
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(12);
    buildForm();
    connect(m_first, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_form.first = text;
        formChanged();
    });
    connect(m_buttons->save(), &QAbstractButton::clicked, this, &EntrySection::save);
    connect(m_buttons->cancel(), &QAbstractButton::clicked, this, &EntrySection::cancel);

    refreshRows();
    connect(&store, &AppStore::settingsChanged, this, &EntrySection::refreshRows);
}

template <> TextField *EntrySection<AppStore::Replacement>::makeSecond(QWidget *parent) {
    return new TextField(parent);
}

template <> PlaceholderTextEdit *EntrySection<AppStore::Snippet>::makeSecond(QWidget *parent) {
    return new SnippetEditor(parent);
}

template <> void EntrySection<AppStore::Replacement>::buildForm() {
    setObjectName(u"replacements"_s);
    m_column->addWidget(new SectionTitle(
        u"Replacements"_s, u"Say one thing, get another, every time, written exactly as you type it here."_s,
        m_appearance, this));

    m_first->setObjectName(u"spokenField"_s);
    m_first->setPlaceholderText(u"When I say: BU"_s);
    m_second->setObjectName(u"writtenField"_s);
    m_second->setPlaceholderText(u"Write: Business unit"_s);
    auto *arrow = new SymbolLabel(u"arrow.right"_s, 11, 13, {}, this);
    Tint::symbol(arrow, Theme::Role::soft, m_appearance);
    auto *form = new QHBoxLayout;
    form->setSpacing(8);
    form->addWidget(m_first, 1);
    form->addWidget(arrow);
    form->addWidget(m_second, 1);
    form->addWidget(m_buttons, 0, Qt::AlignVCenter);
    m_column->addLayout(form);

    connect(m_second, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_form.second = text;
        formChanged();
    });
    connect(m_first, &QLineEdit::returnPressed, this, &EntrySection::save);
    connect(m_second, &QLineEdit::returnPressed, this, &EntrySection::save);
}

template <> void EntrySection<AppStore::Snippet>::buildForm() {
    setObjectName(u"snippets"_s);
    m_column->addWidget(new SectionTitle(u"Snippets"_s,
                                         u"Save text you write often: emails, links, addresses, bios. Say the cue in a "
                                         u"dictation and Tavlo writes the saved text instead."_s,
                                         m_appearance, this));

    m_first->setObjectName(u"cueField"_s);
    m_first->setPlaceholderText(u"When I say: my profile"_s);
    m_first->setFixedWidth(cueWidth);
    auto *form = new QHBoxLayout;
    form->setSpacing(8);
    form->addWidget(m_first, 0, Qt::AlignTop);
    form->addWidget(m_second, 1, Qt::AlignTop);
    form->addWidget(m_buttons, 0, Qt::AlignTop);
    m_column->addLayout(form);

    auto *note =
        new PlainLabel(u"Pick a cue you wouldn't say otherwise, so it's only filled in when you mean it."_s, this);
    note->setObjectName(u"note"_s);
    note->setFont(Theme::font(11));
    Tint::text(note, Theme::Role::soft, m_appearance);
    m_column->addWidget(note);

    connect(m_second, &QPlainTextEdit::textChanged, this, [this] {
        m_form.second = m_second->toPlainText();
        formChanged();
    });
    // Return in the cue field saves nothing, and in the editor it starts a new line
}

template <> void EntrySection<AppStore::Replacement>::showSecond(const QString &text) {
    m_second->setTextKeepingCaret(text);
}

template <> void EntrySection<AppStore::Snippet>::showSecond(const QString &text) {
    // unchanged text keeps its caret
    if (m_second->toPlainText() != text)
        m_second->setPlainText(text);
}

template <> const QList<AppStore::Replacement> &EntrySection<AppStore::Replacement>::records() const {
    return m_store->settings().replacements;
}

template <> const QList<AppStore::Snippet> &EntrySection<AppStore::Snippet>::records() const {
    return m_store->settings().snippets;
}

template <> void EntrySection<AppStore::Replacement>::store(const Form &form) {
    m_store->saveReplacement(form.first, form.second, form.editing);
}

template <> void EntrySection<AppStore::Snippet>::store(const Form &form) {
    m_store->saveSnippet(form.first, form.second, form.editing);
}

template <> void EntrySection<AppStore::Replacement>::unstore(const AppStore::Replacement &record) {
    m_store->removeReplacement(record);
}

template <> void EntrySection<AppStore::Snippet>::unstore(const AppStore::Snippet &record) {
    m_store->removeSnippet(record);
}

template <typename Record> void EntrySection<Record>::save() {
    if (!m_store || !m_form.ready())
        return;
    // the store trims; the form hands over what was typed
    const Form form = m_form;
    // The store takes the entry out and then puts it in again at the top, a change each: the
    // rows follow the outcome once, so the entry's row moves instead of being deleted and made anew.
    m_holdRows = true;
    store(form);
    m_holdRows = false;
    refreshRows();
    setForm(form.cleared());
}

template <typename Record> void EntrySection<Record>::edit(const Record &record) { setForm(m_form.edit(record)); }

template <typename Record> void EntrySection<Record>::remove(const Record &record) {
    if (!m_store)
        return;
    unstore(record);
    setForm(m_form.afterRemove(record));
}

template <typename Record> void EntrySection<Record>::cancel() { setForm(m_form.cleared()); }

template <typename Record> void EntrySection<Record>::formChanged() {
    m_buttons->setButtons(DictionaryForm::buttons(m_form));
}

template <typename Record> void EntrySection<Record>::setForm(const Form &form) {
    m_form.editing = form.editing;
    // the fields report their text back into the form
    m_first->setTextKeepingCaret(form.first);
    showSecond(form.second);
    m_form = form;
    formChanged();
}

template <typename Record> void EntrySection<Record>::refreshRows() {
    if (!m_store || m_holdRows)
        return;
    const QList<Record> &list = records();
    m_rows.template reconcileRecords<typename Rows<Record>::Row>(list, m_ids.of(list));
}

template class EntrySection<AppStore::Replacement>;
template class EntrySection<AppStore::Snippet>;
