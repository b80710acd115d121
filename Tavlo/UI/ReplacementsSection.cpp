#include "Tavlo/UI/ReplacementsSection.h"

#include "Tavlo/UI/ElidedLabel.h"
#include "Tavlo/UI/FormButtons.h"
#include "Tavlo/UI/InkButton.h"
#include "Tavlo/UI/QuietButton.h"
#include "Tavlo/UI/RowButtons.h"
#include "Tavlo/UI/SectionTitle.h"
#include "Tavlo/UI/SymbolLabel.h"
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

// title and form come before the rows
constexpr int firstRowIndex = 2;

// spoken → written, then the row's buttons
class ReplacementRow final : public QWidget {
public:
    ReplacementRow(const RowFonts &fonts, QWidget *parent) : QWidget(parent) {
        setObjectName(u"replacementRow"_s);
        m_spoken = new ElidedLabel(QString(), this);
        m_spoken->setObjectName(u"spoken"_s);
        m_spoken->setFont(fonts.bold);
        auto *arrow = new SymbolLabel(u"arrow.right"_s, 10, 12, {}, this);
        Tint::symbol(arrow, Theme::Role::soft);
        m_written = new ElidedLabel(QString(), this);
        m_written->setObjectName(u"written"_s);
        m_written->setFont(fonts.plain);
        m_buttons = new RowButtons(QString(), this);

        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 2, 0, 2);
        row->setSpacing(10);
        row->addWidget(m_spoken, 0, Qt::AlignVCenter);
        row->addWidget(arrow);
        // the written form takes the room up to the buttons, which keep to the trailing edge
        row->addWidget(m_written, 1, Qt::AlignVCenter);
        row->addWidget(m_buttons, 0, Qt::AlignVCenter);
    }

    void setRecord(const AppStore::Replacement &record) {
        m_record = record;
        if (m_spoken->text() != record.spoken)
            m_spoken->setText(record.spoken);
        if (m_written->text() != record.written)
            m_written->setText(record.written);
        m_buttons->setName(record.spoken);
    }
    const AppStore::Replacement &record() const { return m_record; }
    RowButtons *buttons() const { return m_buttons; }

private:
    AppStore::Replacement m_record;
    ElidedLabel *m_spoken;
    ElidedLabel *m_written;
    RowButtons *m_buttons;
};

} // namespace

ReplacementsSection::ReplacementsSection(AppStore &store, QWidget *parent)
    : PanelFrame(parent), m_store(&store), m_column(new QVBoxLayout(this)), m_spoken(new TextField(this)),
      m_written(new TextField(this)), m_buttons(new FormButtons(this)),
      m_rows(
          m_column,
          [this, fonts = std::make_shared<RowFonts>()](const QString &) -> QWidget * {
              auto *row = new ReplacementRow(*fonts, this);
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
    m_rows.reconcileRecords<ReplacementRow>(m_store->settings().replacements);
}
