#include "Tavlo/UI/Pages/Settings/ShortcutsCard.h"

#include "Tavlo/Store/AppStore.h"
#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/Divider.h"
#include "Tavlo/UI/Controls/KeyCaps.h"
#include "Tavlo/UI/Controls/SettingRow.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/UiContext.h"
#include "Tavlo/UI/Pages/Settings/DictationKeyRecorder.h"

#include <QBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

constexpr int dividerInset = 14;
constexpr int capSpacing = 3;

// Plain keys, one small cap each; `made` collects the caps.
QWidget *caps(const QStringList &keys, QList<KeyCaps *> *made = nullptr) {
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(capSpacing);
    for (const QString &key : keys) {
        auto *cap = new KeyCaps(Shortcut{0, 0, key}, true, box);
        row->addWidget(cap);
        if (made)
            made->append(cap);
    }
    return box;
}

// A row with a divider above it.
QWidget *divided(QWidget *row) {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new Divider(dividerInset, box));
    row->setParent(box);
    column->addWidget(row);
    return box;
}

} // namespace

ShortcutsCard::ShortcutsCard(AppStore &store, const UiContext &context, QWidget *parent)
    : QWidget(parent), m_store(store), m_appearance(context.appearance), m_fnKey(context.fnKey),
      m_column(new QVBoxLayout(this)) {
    const QString &fn = m_fnKey.text();
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addWidget(makeDictate(context.dictationKey, context.notifications));
    m_column->addWidget(
        divided(new SettingRow(u"Hands-free"_s, u"Double-tap"_s, caps({fn, fn}, &m_fnCaps), m_appearance)));
    m_column->addWidget(divided(new SettingRow(u"Cancel"_s, std::nullopt, caps({u"Esc"_s}), m_appearance)));
    const int transformsAt = m_column->count();
    m_column->addWidget(divided(
        new SettingRow(u"See changes"_s, std::nullopt, new KeyCaps(Shortcut::viewChanges(), true), m_appearance)));
    m_transforms = std::make_unique<KeyedRows<QString>>(
        m_column, [this](const QString &id) { return makeEntry(id); }, transformsAt);
    follow();
    connect(&m_store, &AppStore::settingsChanged, this, &ShortcutsCard::follow);
    connect(m_fnKey.notifier(), &KeyName::Notifier::changed, this, [this] {
        for (KeyCaps *cap : m_fnCaps)
            cap->setShortcut(Shortcut{0, 0, m_fnKey.text()});
    });
}

ShortcutsCard::~ShortcutsCard() = default;

QWidget *ShortcutsCard::makeDictate(DictationKeySetting *dictationKey, Notifications &notifications) {
    if (!dictationKey)
        return new SettingRow(u"Dictate"_s, u"Hold"_s, caps({m_fnKey.text()}, &m_fnCaps), m_appearance, this);
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_recorder = new DictationKeyRecorder(*dictationKey, m_fnKey, notifications);
    column->addWidget(new SettingRow(u"Dictate"_s, u"Hold"_s, m_recorder, m_appearance, box));
    // under the row, as wide as the card: a refusal names every key that may be chosen
    m_dictationKeyLine = new QLabel(box);
    m_dictationKeyLine->setTextFormat(Qt::PlainText);
    m_dictationKeyLine->setFont(Theme::font(12));
    m_dictationKeyLine->setWordWrap(true);
    m_dictationKeyLine->setContentsMargins(14, 0, 14, 11);
    column->addWidget(m_dictationKeyLine);
    connect(m_recorder, &DictationKeyRecorder::textsChanged, this, &ShortcutsCard::showDictationKeyLine);
    connect(&m_appearance, &Appearance::changed, this, &ShortcutsCard::showDictationKeyLine);
    showDictationKeyLine();
    return box;
}

void ShortcutsCard::showDictationKeyLine() {
    const std::optional<QString> message = m_recorder->message();
    const std::optional<QString> text = message ? message : m_recorder->note();
    QPalette palette = m_dictationKeyLine->palette();
    palette.setColor(QPalette::WindowText, Theme::color(message ? Theme::Role::removed : Theme::Role::soft));
    m_dictationKeyLine->setPalette(palette);
    m_dictationKeyLine->setText(text.value_or(QString()));
    m_dictationKeyLine->setVisible(text.has_value());
}

std::optional<QString> ShortcutsCard::dictationKeyLine() const {
    if (!m_dictationKeyLine || m_dictationKeyLine->isHidden())
        return std::nullopt;
    return m_dictationKeyLine->text();
}

QWidget *ShortcutsCard::makeEntry(const QString &) {
    return divided(new SettingRow(QString(), std::nullopt, new KeyCaps(std::nullopt, true), m_appearance));
}

SettingRow *ShortcutsCard::transformRow(const QString &id) const {
    QWidget *entry = m_transforms->rowFor(id);
    return entry ? entry->findChild<SettingRow *>() : nullptr;
}

void ShortcutsCard::follow() {
    QList<QString> ids;
    QList<const Transform *> listed;
    for (const Transform &transform : m_store.settings().transforms) {
        if (!transform.shortcut || ids.contains(transform.id))
            continue;
        ids.append(transform.id);
        listed.append(&transform);
    }
    m_transforms->reconcile(ids);
    for (const Transform *transform : std::as_const(listed)) {
        SettingRow *row = transformRow(transform->id);
        row->setTitle(transform->name);
        static_cast<KeyCaps *>(row->control())->setShortcut(transform->shortcut);
    }
}

QList<ShortcutsCard::Line> ShortcutsCard::lines() const {
    QList<Line> out;
    for (int i = 0; i < m_column->count(); ++i) {
        QWidget *item = m_column->itemAt(i)->widget();
        auto *row = qobject_cast<SettingRow *>(item);
        if (!row && item)
            row = item->findChild<SettingRow *>();
        if (!row)
            continue;
        Line line{row->title(), {}};
        if (auto *single = qobject_cast<KeyCaps *>(row->control()))
            line.caps = KeyCaps::labels(single->shortcut());
        else
            for (KeyCaps *cap : row->control()->findChildren<KeyCaps *>())
                line.caps += KeyCaps::labels(cap->shortcut());
        out.append(line);
    }
    return out;
}
