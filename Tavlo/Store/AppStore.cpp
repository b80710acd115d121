#include "Tavlo/Store/AppStore.h"

#include "Base/AtomicFile.h"
#include "Base/Json.h"
#include "Base/PrivateFolders.h"
#include "Platform/Desktop.h"
#include "Platform/KeyCodes.h"
#include "Tavlo/System/Log.h"
#include "Unicode/Text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <iterator>

// A stored shortcut's modifier mask is what the hot-key layer registers, bit for bit.
static_assert(Shortcut::command == int(HotKeyModifier::command) && Shortcut::shift == int(HotKeyModifier::shift) &&
              Shortcut::option == int(HotKeyModifier::option) && Shortcut::control == int(HotKeyModifier::control));

namespace {

const QString settingsFile = QStringLiteral("settings.json");
const QString historyFile = QStringLiteral("history.json");

bool present(const QString &path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// "settings.json.unreadable", or the first numbered name that is free, so an older copy is never replaced.
QString keptPath(const QString &path) {
    QString candidate = path + QStringLiteral(".unreadable");
    for (int n = 2; present(candidate); ++n)
        candidate = path + QStringLiteral(".unreadable-") + QString::number(n);
    return candidate;
}

enum class Read { missing, unreadable, ok };

Read readFile(const QString &path, QByteArray &bytes, QString &problem) {
    QFile file(path);
    if (!file.exists())
        return Read::missing;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
        return Read::unreadable;
    }
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        problem = file.errorString();
        return Read::unreadable;
    }
    return Read::ok;
}

} // namespace

AppStore::AppStore(Clock &clock, QObject *parent) : QObject(parent), m_clock(clock), m_folder(defaultFolder()) {
    makePrivateFolders(m_folder);
    load();
    // Whoever owns the store also saves it on quit; this covers a quit that skips the owner.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &AppStore::saveNow);
}

AppStore::~AppStore() = default;

QString AppStore::defaultFolder() {
    // XDG: a relative or empty XDG_DATA_HOME is to be ignored
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/Tavlo"));
}

void AppStore::load() {
    QByteArray bytes;
    QString problem;

    switch (readFile(m_folder + u'/' + settingsFile, bytes, problem)) {
    case Read::missing:
        break;
    case Read::unreadable:
        m_unreadableSettings = {true, problem, false};
        break;
    case Read::ok:
        if (const std::optional<QJsonObject> object = Json::parseObject(bytes, &problem)) {
            if (std::optional<Settings> settings = Settings::fromJson(*object, &problem))
                m_settings = std::move(*settings);
            else
                m_unreadableSettings = {true, problem, false};
        } else {
            m_unreadableSettings = {true, problem, false};
        }
        break;
    }

    switch (readFile(m_folder + u'/' + historyFile, bytes, problem)) {
    case Read::missing:
        break;
    case Read::unreadable:
        m_unreadableHistory = {true, problem, false};
        break;
    case Read::ok:
        if (const std::optional<QJsonArray> array = Json::parseArray(bytes, &problem)) {
            if (std::optional<QList<HistoryItem>> history = historyFromJson(*array, &problem)) {
                m_history = std::move(*history);
                if (m_history.size() > historyLimit)
                    m_history.resize(historyLimit);
            } else {
                m_unreadableHistory = {true, problem, false};
            }
        } else {
            m_unreadableHistory = {true, problem, false};
        }
        break;
    }
}

// ---- properties ----

void AppStore::setSettings(const Settings &settings) {
    if (settings == m_settings)
        return;
    m_settings = settings;
    emit settingsChanged();
    scheduleSave();
    onSettingsChanged();
}

void AppStore::setHistory(const QList<HistoryItem> &history) {
    if (history == m_history)
        return;
    m_history = history;
    emit historyChanged();
}

void AppStore::setLastChange(const std::optional<Change> &change) {
    if (change == m_lastChange)
        return;
    m_lastChange = change;
    emit lastChangeChanged();
}

void AppStore::setKeepsChanges(bool keeps) {
    if (keeps == m_keepsChanges)
        return;
    m_keepsChanges = keeps;
    emit keepsChangesChanged();
}

// ---- saving ----

void AppStore::scheduleSave() {
    // the timer belongs to the store: destroying the store cancels it
    m_saveTimer.start(m_clock, saveDelay, [this] { saveNow(); });
}

void AppStore::saveNow() {
    if (!m_keepsChanges)
        return;
    // the folder may have gone (or never been made): each save tries again
    makePrivateFolders(m_folder);
    QStringList failed;
    if (!write(settingsFile, Json::toPrettyBytes(m_settings.toJson()), m_unreadableSettings, m_settingsSaveFailing))
        failed.append(QStringLiteral("settings"));
    if (!write(historyFile, historyFileBytes(m_history), m_unreadableHistory, m_historySaveFailing))
        failed.append(QStringLiteral("history"));
    if (!failed.isEmpty() && !m_failureTold) {
        m_failureTold = true;
        onSaveFailed(failed);
    } else if (failed.isEmpty() && m_failureTold && !m_recoveryTold) {
        m_recoveryTold = true;
        onSavedAgain();
    }
}

bool AppStore::write(const QString &name, const QByteArray &bytes, Unreadable &unreadable, bool &failing) {
    const QString path = m_folder + u'/' + name;
    if (unreadable.pending) {
        if (present(path)) {
            const QString kept = keptPath(path);
            if (!QFile::rename(path, kept)) {
                // never replace what could not be read with what we have instead; try again next save
                if (!unreadable.logged)
                    Log::write(QStringLiteral("store: ") + name + QStringLiteral(" could not be read (") +
                               unreadable.problem + QStringLiteral(") nor moved aside; left as it is"));
                unreadable.logged = true;
                return false;
            }
            Log::write(QStringLiteral("store: ") + name + QStringLiteral(" could not be read (") + unreadable.problem +
                       QStringLiteral("), kept as ") + QFileInfo(kept).fileName());
        }
        unreadable = {};
    }
    const std::optional<QString> problem =
        AtomicFile::write(path, bytes, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // what's in memory stays and the next save tries again; one line per run of failures
    if (problem && !failing)
        Log::write(QStringLiteral("store: ") + name + QStringLiteral(" not saved: ") + *problem);
    failing = problem.has_value();
    return !failing;
}

// ---- history ----

void AppStore::record(const HistoryItem &item) {
    if (!m_settings.keepHistory)
        return;
    QList<HistoryItem> history = m_history;
    history.prepend(item);
    // The history file only holds dates it can read back (whole UTC seconds, years 0 to 9999),
    // and one unreadable date would make the whole file unreadable: an item without such a date
    // is recorded as of now.
    QDateTime &date = history.front().date;
    if (!date.isValid() || date.toUTC().date().year() < 0 || date.toUTC().date().year() > 9999)
        date = m_clock.wallNow();
    if (history.size() > historyLimit)
        history.resize(historyLimit);
    setHistory(history);
    scheduleSave();
}

std::optional<QString> AppStore::lastDictation() const {
    for (const HistoryItem &item : m_history)
        if (item.kind == HistoryItem::Kind::dictation)
            return item.text;
    return std::nullopt;
}

void AppStore::deleteHistory(const HistoryItem &item) {
    QList<HistoryItem> history = m_history;
    history.removeIf([&](const HistoryItem &h) { return h.id == item.id; });
    setHistory(history);
    scheduleSave();
}

void AppStore::clearHistory() {
    setHistory({});
    scheduleSave();
}

// ---- transforms ----

std::optional<Transform> AppStore::transform(const QString &id) const {
    for (const Transform &t : m_settings.transforms)
        if (t.id == id)
            return t;
    return std::nullopt;
}

void AppStore::update(const Transform &transform) {
    Settings s = m_settings;
    const auto it = std::find_if(s.transforms.begin(), s.transforms.end(),
                                 [&](const Transform &t) { return t.id == transform.id; });
    if (it != s.transforms.end())
        *it = transform;
    else
        s.transforms.append(transform);
    setSettings(s);
}

void AppStore::deleteTransform(const Transform &transform) {
    const QString id = transform.id; // `transform` may be an element of the list it leaves
    Settings s = m_settings;
    s.transforms.removeIf([&](const Transform &t) { return t.id == id; });
    setSettings(s);
    if (m_settings.autoApplyID == id) {
        s = m_settings;
        s.autoApply = false;
        setSettings(s);
        s.autoApplyID = Transform::polish().id;
        setSettings(s);
    }
}

void AppStore::resetTransforms() {
    Settings s = m_settings;
    QList<Transform> custom;
    for (const Transform &t : m_settings.transforms)
        if (t.kind == Transform::Kind::custom)
            custom.append(t);
    // A shipped shortcut comes back only while none of the kept transforms holds it: two
    // transforms on one key would leave one of them dead. The built-ins being replaced don't
    // count, so swapped built-in keys are simply swapped back.
    QList<Transform> transforms;
    for (Transform shipped : Transform::defaults()) {
        const auto holds = [&](const Transform &t) { return t.shortcut == shipped.shortcut; };
        if (shipped.shortcut && std::any_of(custom.begin(), custom.end(), holds))
            shipped.shortcut.reset();
        transforms.append(shipped);
    }
    transforms.append(custom);
    s.transforms = transforms;
    setSettings(s);
}

std::optional<Shortcut> AppStore::freeShortcut() const {
    for (std::size_t i = 0; i < std::size(KeyCodes::digits); ++i) {
        const Shortcut shortcut{KeyCodes::digits[i], Shortcut::option, QString::number(i + 1)};
        const bool taken = std::any_of(m_settings.transforms.begin(), m_settings.transforms.end(),
                                       [&](const Transform &t) { return t.shortcut == shortcut; });
        if (!taken)
            return shortcut;
    }
    return std::nullopt;
}

std::optional<Transform> AppStore::owner(const Shortcut &shortcut, const QString &exceptID) const {
    if (shortcut == Shortcut::viewChanges()) {
        // reserved for the changes panel: a stand-in that names it
        Transform viewChanges;
        viewChanges.id = QStringLiteral("view-changes");
        viewChanges.kind = Transform::Kind::custom;
        viewChanges.name = QStringLiteral("View changes");
        viewChanges.shortcut = shortcut;
        return viewChanges;
    }
    for (const Transform &t : m_settings.transforms)
        if (t.id != exceptID && t.shortcut == shortcut)
            return t;
    return std::nullopt;
}

std::optional<Transform> AppStore::builtIn(const Transform &transform) {
    for (const Transform &t : Transform::defaults())
        if (t.id == transform.id)
            return t;
    return std::nullopt;
}

std::optional<Transform> AppStore::restoredBuiltIn(const Transform &transform) const {
    std::optional<Transform> shipped = builtIn(transform);
    if (shipped && shipped->shortcut && owner(*shipped->shortcut, shipped->id))
        shipped->shortcut.reset();
    return shipped;
}

// ---- dictionary ----

namespace {

// Drops the entries with `key` or the edited entry's key, then puts the new entry first: two
// assignments, as an editor would see them.
template <typename Entry, typename List>
void saveEntry(AppStore &store, List AppStore::Settings::*list, const QString &key, const QString &value,
               const std::optional<Entry> &replacing) {
    const QString a = Unicode::trimWhiteSpace(key);
    const QString b = Unicode::trimWhiteSpace(value);
    if (a.isEmpty() || b.isEmpty())
        return;
    const QString id = Replacements::normalized(a);
    const std::optional<QString> editedID = replacing ? std::optional<QString>(replacing->id()) : std::nullopt;
    AppStore::Settings s = store.settings();
    (s.*list).removeIf([&](const Entry &e) {
        const QString eid = e.id();
        return eid == id || (editedID && eid == *editedID);
    });
    store.setSettings(s);
    (s.*list).prepend(Entry{a, b});
    store.setSettings(s);
}

template <typename Entry, typename List>
void removeEntry(AppStore &store, List AppStore::Settings::*list, const Entry &entry) {
    const QString id = entry.id();
    AppStore::Settings s = store.settings();
    (s.*list).removeIf([&](const Entry &e) { return e.id() == id; });
    store.setSettings(s);
}

} // namespace

void AppStore::saveReplacement(const QString &spoken, const QString &written,
                               const std::optional<Replacement> &replacing) {
    saveEntry<Replacement>(*this, &Settings::replacements, spoken, written, replacing);
}

void AppStore::saveSnippet(const QString &cue, const QString &text, const std::optional<Snippet> &replacing) {
    saveEntry<Snippet>(*this, &Settings::snippets, cue, text, replacing);
}

void AppStore::removeReplacement(const Replacement &replacement) {
    removeEntry(*this, &Settings::replacements, replacement);
}

void AppStore::removeSnippet(const Snippet &snippet) { removeEntry(*this, &Settings::snippets, snippet); }
