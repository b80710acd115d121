#include "Tavlo/UI/Pages/Settings/LanguageCard.h"

#include "Tavlo/Store/AppStore.h"
#include "Tavlo/UI/Controls/Divider.h"
#include "Tavlo/UI/Controls/MenuButton.h"
#include "Tavlo/UI/Controls/SegmentedPicker.h"
#include "Tavlo/UI/Controls/SettingRow.h"
#include "Tavlo/UI/Controls/TextField.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Pages/Settings/LanguageModel.h"
#include "TransformKit/Language.h"

#include <QBoxLayout>
#include <QMenu>

using namespace Qt::StringLiterals;

namespace {

constexpr int fieldWidth = 160;
constexpr int dividerInset = 14;

QList<SegmentedPicker::Segment> modes() {
    QList<SegmentedPicker::Segment> out;
    for (const auto &[mode, raw] : EnumTable<Spoken>::cases)
        out.append({int(mode), title(mode)});
    return out;
}

} // namespace

LanguageCard::LanguageCard(AppStore &store, QString &draft, Appearance &appearance, QWidget *parent)
    : QWidget(parent), m_store(store), m_draft(draft) {
    m_draft = m_store.settings().writeIn;

    m_picker = new SegmentedPicker(modes());
    m_picker->setAccessibleName(u"Another language"_s);
    m_picker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_modeRow = new SettingRow(u"When you speak another language"_s, QString(), m_picker, appearance, this);

    auto *control = new QWidget;
    auto *controls = new QHBoxLayout(control);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(6);
    m_field = new TextField(control);
    m_field->setFixedWidth(fieldWidth);
    m_field->setPlaceholderText(u"English"_s);
    m_field->setText(m_draft);
    controls->addWidget(m_field, 0, Qt::AlignVCenter);
    m_menu = new MenuButton(u"chevron.down"_s, 12, Theme::Role::ink, control);
    m_menu->setAccessibleName(u"Languages"_s);
    for (const Language &language : Language::all()) {
        QString text = language.label();
        QAction *action = m_menu->popupMenu()->addAction(text.replace(u'&', u"&&"_s));
        connect(action, &QAction::triggered, this, [this, language] { pick(language); });
    }
    controls->addWidget(m_menu, 0, Qt::AlignVCenter);

    m_writeIn = new QWidget(this);
    auto *writeIn = new QVBoxLayout(m_writeIn);
    writeIn->setContentsMargins(0, 0, 0, 0);
    writeIn->setSpacing(0);
    writeIn->addWidget(new Divider(dividerInset, m_writeIn));
    m_writeInRow = new SettingRow(u"Write in"_s, QString(), control, appearance, m_writeIn);
    writeIn->addWidget(m_writeInRow);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_modeRow);
    column->addWidget(m_writeIn);

    connect(m_picker, &SegmentedPicker::picked, this, [this](const QVariant &value) {
        AppStore::Settings settings = m_store.settings();
        settings.setSpoken(Spoken(value.toInt()));
        m_store.setSettings(settings);
    });
    // Every change of the text, typed, picked or reset, commits what it names.
    connect(m_field, &QLineEdit::textChanged, this, &LanguageCard::draftChanged);
    connect(m_field, &QLineEdit::returnPressed, this,
            [this] { m_field->setTextKeepingCaret(m_store.settings().writeIn); });
    connect(&m_store, &AppStore::settingsChanged, this, &LanguageCard::follow);
    follow();
    // The field's first text is a change like any other: a stored spelling that isn't a
    // language's own name is stored as that name.
    draftChanged(m_draft);
}

void LanguageCard::pick(const Language &language) { m_field->setTextKeepingCaret(language.name); }

void LanguageCard::draftChanged(const QString &text) {
    m_draft = text;
    if (const std::optional<AppStore::Settings> changed = LanguageModel::commit(matched(), m_store.settings()))
        m_store.setSettings(*changed); // follows through settingsChanged
    else
        m_writeInRow->setDetail(LanguageModel::writeInDetail(matched(), m_store.settings().writeIn));
}

const LanguageModel::Draft &LanguageCard::matched() {
    if (m_matched.text != m_draft)
        m_matched = LanguageModel::Draft(m_draft);
    return m_matched;
}

void LanguageCard::follow() {
    const AppStore::Settings &settings = m_store.settings();
    const Spoken mode = settings.spoken();
    m_picker->setCurrent(int(mode));
    m_modeRow->setDetail(LanguageModel::spokenDetail(mode));
    m_writeIn->setVisible(mode == Spoken::translate);
    // never the field: the draft is the user's
    m_writeInRow->setDetail(LanguageModel::writeInDetail(matched(), settings.writeIn));
}
