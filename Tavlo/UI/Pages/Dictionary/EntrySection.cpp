#include "Tavlo/UI/Pages/Dictionary/ReplacementsSection.h"

#include "Fonts/SymbolIcon.h"
#include "Tavlo/UI/Controls/InkButton.h"
#include "Tavlo/UI/Controls/PaintedRow.h"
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
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The rows' two fonts, resolved once per list rather than once per row.
struct RowFonts {
    QFont bold = Theme::font(13, QFont::DemiBold);
    QFont plain = Theme::font(13);
};

// title and form come before the rows
constexpr int firstRowIndex = 2;
constexpr int arrowSize = 10;
constexpr int arrowFrame = 12;

// spoken → written, then the row's buttons; the texts and the arrow are painted
class ReplacementRow final : public PaintedRow {
public:
    ReplacementRow(std::shared_ptr<const RowFonts> fonts, QWidget *parent)
        : PaintedRow(parent), m_fonts(std::move(fonts)), m_spokenPart(new Part(Qt::AlignVCenter)),
          m_arrowPart(new Part), m_writtenPart(new Part(Qt::AlignVCenter)), m_buttons(new RowButtons(QString(), this)) {
        setObjectName(u"replacementRow"_s);
        resolveFonts();
        m_arrowPart->hint = {arrowFrame, arrowSize};
        m_arrowPart->minimum = {arrowFrame, 0};
        m_arrowPart->maximum = {arrowFrame, QWIDGETSIZE_MAX};
        parts().setContentsMargins(0, 2, 0, 2);
        parts().setSpacing(10);
        parts().addItem(m_spokenPart);
        parts().addItem(m_arrowPart);
        parts().addItem(m_writtenPart);
        parts().addWidget(m_buttons, 0, Qt::AlignVCenter);
        // the written form takes the room up to the buttons, which keep to the trailing edge
        parts().setStretch(2, 1);
    }

    void setRecord(const AppStore::Replacement &record) {
        // most rows of a list that changed keep their entry
        if (m_filled && record == m_record)
            return;
        m_filled = true;
        m_record = record;
        setTexts();
        m_buttons->setName(record.spoken);
        setAccessibleName(record.spoken);
        setAccessibleDescription(record.written);
    }
    const AppStore::Replacement &record() const { return m_record; }
    RowButtons *buttons() const { return m_buttons; }

    QList<ShownText> shownTexts() const override {
        return {{m_spoken.shownAt(m_spokenPart->geometry().width()), m_spokenPart->geometry(), m_spoken.font()},
                {m_written.shownAt(m_writtenPart->geometry().width()), m_writtenPart->geometry(), m_written.font()}};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        const QColor text = palette().color(foregroundRole());
        paintPart(painter, m_spokenPart->geometry(), [&](const QRect &rect) { m_spoken.paint(painter, rect, text); });
        paintPart(painter, m_arrowPart->geometry(), [&](const QRect &rect) {
            SymbolIcon::paint(painter, u"arrow.right"_s, QRectF(rect), Theme::color(Theme::Role::soft), arrowSize);
        });
        paintPart(painter, m_writtenPart->geometry(), [&](const QRect &rect) { m_written.paint(painter, rect, text); });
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
        m_spoken.set(m_record.spoken, m_bold);
        m_written.set(m_record.written, m_plain);
        m_spokenPart->hint = m_spoken.sizeHint();
        m_spokenPart->minimum = {0, m_spoken.sizeHint().height()};
        m_writtenPart->hint = m_written.sizeHint();
        m_writtenPart->minimum = {0, m_written.sizeHint().height()};
        partsChanged();
    }

    std::shared_ptr<const RowFonts> m_fonts;
    QFont m_bold;
    QFont m_plain;
    AppStore::Replacement m_record;
    bool m_filled = false;
    OneLineText m_spoken;
    OneLineText m_written;
    Part *m_spokenPart;
    Part *m_arrowPart;
    Part *m_writtenPart;
    RowButtons *m_buttons;
};

} // namespace

ReplacementsSection::ReplacementsSection(AppStore &store, QWidget *parent)
    : PanelFrame(parent), m_store(&store), m_column(new QVBoxLayout(this)), m_spoken(new TextField(this)),
      m_written(new TextField(this)), m_buttons(new FormButtons(this)),
      m_rows(
          m_column,
          [this, fonts = std::make_shared<const RowFonts>()](const QString &) -> QWidget * {
              auto *row = new ReplacementRow(fonts, this);
              row->buttons()->onEdit = [this, row] { edit(row->record()); };
              row->buttons()->onRemove = [this, row] { remove(row->record()); };
              return row;
          },
          firstRowIndex) {
    setObjectName(u"replacements"_s);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(12);
    m_column->addWidget(new SectionTitle(
        u"Replacements"_s, u"Say one thing, get another, every time, written exactly as you type it here."_s, this));

    m_spoken->setObjectName(u"spokenField"_s);
    m_spoken->setPlaceholderText(u"When I say: BU"_s);
    m_written->setObjectName(u"writtenField"_s);
    m_written->setPlaceholderText(u"Write: Business unit"_s);
    auto *arrow = new SymbolLabel(u"arrow.right"_s, 11, 13, {}, this);
    Tint::symbol(arrow, Theme::Role::soft);
    auto *form = new QHBoxLayout;
    form->setSpacing(8);
    form->addWidget(m_spoken, 1);
    form->addWidget(arrow);
    form->addWidget(m_written, 1);
    form->addWidget(m_buttons, 0, Qt::AlignVCenter);
    m_column->addLayout(form);

    connect(m_spoken, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_form.first = text;
        m_buttons->setButtons(DictionaryForm::buttons(m_form));
    });
    connect(m_written, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_form.second = text;
        m_buttons->setButtons(DictionaryForm::buttons(m_form));
    });
    connect(m_spoken, &QLineEdit::returnPressed, this, &ReplacementsSection::save);
    connect(m_written, &QLineEdit::returnPressed, this, &ReplacementsSection::save);
    connect(m_buttons->save(), &QAbstractButton::clicked, this, &ReplacementsSection::save);
    connect(m_buttons->cancel(), &QAbstractButton::clicked, this, &ReplacementsSection::cancel);

    refreshRows();
    connect(&store, &AppStore::settingsChanged, this, &ReplacementsSection::refreshRows);
}

void ReplacementsSection::save() {
    if (!m_store || !m_form.ready())
        return;
    // the store trims; the form hands over what was typed
    const DictionaryForm::ReplacementForm form = m_form;
    m_store->saveReplacement(form.first, form.second, form.editing);
    setForm(form.cleared());
}

void ReplacementsSection::edit(const AppStore::Replacement &replacement) { setForm(m_form.edit(replacement)); }

void ReplacementsSection::remove(const AppStore::Replacement &replacement) {
    if (!m_store)
        return;
    m_store->removeReplacement(replacement);
    setForm(m_form.afterRemove(replacement));
}

void ReplacementsSection::cancel() { setForm(m_form.cleared()); }

void ReplacementsSection::setForm(const DictionaryForm::ReplacementForm &form) {
    m_form.editing = form.editing;
    // the fields report their text back into the form
    m_spoken->setTextKeepingCaret(form.first);
    m_written->setTextKeepingCaret(form.second);
    m_form = form;
    m_buttons->setButtons(DictionaryForm::buttons(m_form));
}

void ReplacementsSection::refreshRows() {
    if (!m_store)
        return;
    const auto &records = m_store->settings().replacements;
    m_rows.reconcileRecords<ReplacementRow>(records, m_ids.of(records));
}
