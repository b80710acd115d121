#include "Tavlo/Store/AppStore.h"

#include "Base/Json.h"
#include "Tavlo/System/Log.h"
#include "Testing/ManualClock.h"
#include "Testing/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using Item = AppStore::HistoryItem;

QString q(const char *utf8) { return QString::fromUtf8(utf8); }

int mode(const QString &path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// The records' goldens, which the store loads and writes back whole.
QByteArray golden(const char *name) {
    QFile file(QStringLiteral(TAVLO_TEST_DATA "/../../Records/tests/data/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

Item item(int n, Item::Kind kind = Item::Kind::dictation) {
    Item i;
    i.id = QUuid::createUuid();
    i.date = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC).addSecs(-n);
    i.kind = kind;
    i.text = QStringLiteral("item %1").arg(n);
    return i;
}

class StoreTest : public Testing::TempHomeTest {
protected:
    void SetUp() override { Log::resetForTesting(); }
    void TearDown() override {
        store.reset();
        Log::resetForTesting();
    }

    QString folder() const { return QDir(home.dataHome()).filePath(QStringLiteral("Tavlo")); }
    QString path(const QString &name) const { return folder() + u'/' + name; }

    QByteArray contents(const QString &name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool exists(const QString &name) const { return QFile::exists(path(name)); }
    void put(const QString &name, const QByteArray &bytes) {
        QDir().mkpath(folder());
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QStringList files() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System); }
    QByteArray log() const {
        QFile f(QDir(home.stateHome()).filePath(QStringLiteral("Tavlo/tavlo.log")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    AppStore &open() {
        store = std::make_unique<AppStore>(clock);
        return *store;
    }

    // A change of any setting, to have something to save.
    void touch() {
        AppStore::Settings s = store->settings();
        s.emoji = !s.emoji;
        store->setSettings(s);
    }

    std::optional<AppStore::Settings> savedSettings() const {
        const auto object = Json::parseObject(contents(QStringLiteral("settings.json")));
        return object ? AppStore::Settings::fromJson(*object) : std::nullopt;
    }
    std::optional<QList<Item>> savedHistory() const {
        const auto array = Json::parseArray(contents(QStringLiteral("history.json")));
        return array ? AppStore::historyFromJson(*array) : std::nullopt;
    }

    ManualClock clock;
    std::unique_ptr<AppStore> store;
};

// ---- loading ----

TEST_F(StoreTest, MissingFilesGiveDefaultsAndAPrivateFolder) {
    AppStore &s = open();
    EXPECT_EQ(s.folder(), folder());
    EXPECT_EQ(s.settings(), AppStore::Settings());
    EXPECT_TRUE(s.history().isEmpty());
    EXPECT_FALSE(s.lastChange());
    EXPECT_TRUE(s.keepsChanges());
    EXPECT_EQ(mode(folder()), 0700);
    // loading writes nothing and schedules nothing
    EXPECT_EQ(clock.pendingTimers(), 0u);
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(StoreTest, LoadsBothFiles) {
    put(QStringLiteral("settings.json"), golden("settings.json"));
    put(QStringLiteral("history.json"), golden("history.json"));
    AppStore &s = open();
    EXPECT_EQ(s.settings().writeIn, q("Spanish"));
    EXPECT_EQ(s.settings().transforms.size(), 3);
    ASSERT_EQ(s.history().size(), 4);
    EXPECT_EQ(s.history()[0].transform, q("Polish"));

    // written back as they were
    s.saveNow();
    EXPECT_EQ(contents(QStringLiteral("settings.json")), golden("settings.json"));
    EXPECT_EQ(contents(QStringLiteral("history.json")), golden("history.json"));
}

TEST_F(StoreTest, AnItemRecordedWithoutAWritableDateIsDatedNowSoTheFileStaysReadable) {
    AppStore &s = open();
    const QDateTime dates[] = {QDateTime(), QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC),
                               QDateTime(QDate(-1, 6, 1), QTime(0, 0), Qt::UTC)};
    for (const QDateTime &date : dates) {
        Item undated = item(1);
        undated.date = date;
        s.record(undated);
        EXPECT_EQ(s.history().first().date, clock.wallNow());
    }
    s.record(item(2));
    s.saveNow();
    // read back whole: no item made the file unreadable
    EXPECT_EQ(savedHistory(), s.history());
    EXPECT_EQ(s.history().size(), 4);
}

TEST_F(StoreTest, KeepsTheNewestFiftyItemsOfALongerFile) {
    QList<Item> sixty;
    for (int n = 0; n < 60; ++n)
        sixty.append(item(n));
    put(QStringLiteral("history.json"), Json::toPrettyBytes(AppStore::historyToJson(sixty)));
    AppStore &s = open();
    EXPECT_EQ(s.history(), sixty.mid(0, 50));
    s.saveNow();
    EXPECT_EQ(savedHistory(), sixty.mid(0, 50));
}

struct UnreadableCase {
    const char *name;
    const char *file;
    QByteArray bytes;
};

TEST_F(StoreTest, AnUnreadableFileFallsBackAndIsKeptBesideTheNewOne) {
    const QByteArray goodItem = R"({"id": "E4D3C2B1-A0F9-4E8D-9C7B-6A5F4E3D2C1B", "date": "2026-02-28T23:59:59Z",
        "kind": "dictation", "text": "ok"})";
    const UnreadableCase cases[] = {
        {"wrong type", "settings.json", R"({"dictionary": ["Kubernetes"], "sounds": "yes"})"},
        {"replacement without written", "settings.json",
         R"({"replacements": [{"spoken": "gee pee tee"}], "dictionary": ["Tavlo"]})"},
        {"not JSON", "settings.json", "{\"dictionary\": [\"Tavlo\""},
        {"not UTF-8", "settings.json", "{\"dictionary\": [\"Zo\xEB\"]}"},
        {"not an object", "settings.json", "[]"},
        {"unknown kind", "history.json", "[" + goodItem + R"(, {"id": "0B6E3F2A-7C41-4D89-9E5A-2F8C1D7B3A60",
            "date": "2026-03-01T09:31:12Z", "kind": "note", "text": "x"}])"},
        {"fractional date", "history.json", R"([{"id": "0B6E3F2A-7C41-4D89-9E5A-2F8C1D7B3A60",
            "date": "2026-03-01T09:31:12.5Z", "kind": "dictation", "text": "x"}])"},
        {"history not an array", "history.json", goodItem},
    };
    for (const UnreadableCase &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        Log::resetForTesting();
        QFile::remove(QDir(home.stateHome()).filePath(QStringLiteral("Tavlo/tavlo.log")));
        const QString name = QString::fromLatin1(c.file);
        const QString other =
            name == u"settings.json" ? QStringLiteral("history.json") : QStringLiteral("settings.json");
        put(name, c.bytes);

        AppStore &s = open();
        EXPECT_EQ(s.settings(), AppStore::Settings());
        EXPECT_TRUE(s.history().isEmpty());
        EXPECT_EQ(contents(name), c.bytes); // untouched by loading

        touch();
        clock.advance(AppStore::saveDelay);
        EXPECT_EQ(contents(name + QStringLiteral(".unreadable")), c.bytes);
        EXPECT_TRUE(savedSettings());
        EXPECT_TRUE(savedHistory());
        EXPECT_FALSE(exists(other + QStringLiteral(".unreadable")));
        const QList<QByteArray> lines = log().split('\n');
        ASSERT_EQ(lines.size(), 2) << log().toStdString(); // one line and the final newline
        EXPECT_TRUE(lines[0].contains(QByteArray("store: ") + c.file + " could not be read")) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].endsWith(QByteArray("kept as ") + c.file + ".unreadable")) << lines[0].toStdString();

        // kept once: later saves replace only the new file
        touch();
        s.saveNow();
        EXPECT_EQ(contents(name + QStringLiteral(".unreadable")), c.bytes);
        EXPECT_EQ(files().size(), 3);
        EXPECT_EQ(log().count('\n'), 1);
    }
}

TEST_F(StoreTest, AnEarlierUnreadableCopyIsNeverReplaced) {
    put(QStringLiteral("settings.json.unreadable"), "first");
    put(QStringLiteral("settings.json"), "second");
    open().saveNow();
    EXPECT_EQ(contents(QStringLiteral("settings.json.unreadable")), "first");
    EXPECT_EQ(contents(QStringLiteral("settings.json.unreadable-2")), "second");
    EXPECT_TRUE(savedSettings());
}

TEST_F(StoreTest, WithoutKeepingChangesAnUnreadableFileStaysWhereItIs) {
    put(QStringLiteral("settings.json"), R"({"sounds": 1})");
    AppStore &s = open();
    s.setKeepsChanges(false);
    touch();
    clock.advance(AppStore::saveDelay);
    s.saveNow();
    EXPECT_EQ(files(), QStringList{q("settings.json")});
    EXPECT_EQ(contents(QStringLiteral("settings.json")), R"({"sounds": 1})");
}

// ---- saving ----

TEST_F(StoreTest, ABurstOfChangesIsWrittenOnceAfterTheLastOfThem) {
    AppStore &s = open();
    touch();
    clock.advanceSeconds(0.3);
    AppStore::Settings changed = s.settings();
    changed.dictionary = {q("Tavlo")};
    s.setSettings(changed);
    clock.advanceSeconds(0.39);
    EXPECT_TRUE(files().isEmpty()) << "written before the wait was over";
    clock.advanceSeconds(0.01);
    EXPECT_EQ(savedSettings(), changed);
    EXPECT_EQ(savedHistory(), QList<Item>());
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(StoreTest, EveryHistoryChangeSchedulesASave) {
    struct Case {
        const char *name;
        void (*act)(AppStore &);
    };
    const Case cases[] = {
        {"record", [](AppStore &s) { s.record(item(1)); }},
        {"delete an item that is not there", [](AppStore &s) { s.deleteHistory(item(2)); }},
        {"clear an empty history", [](AppStore &s) { s.clearHistory(); }},
    };
    for (const Case &c : cases) {
        QDir(folder()).removeRecursively();
        AppStore &s = open();
        c.act(s);
        EXPECT_EQ(clock.pendingTimers(), 1u) << c.name;
        clock.advance(AppStore::saveDelay);
        EXPECT_TRUE(savedHistory()) << c.name;
        EXPECT_TRUE(savedSettings()) << c.name;
    }
}

TEST_F(StoreTest, SaveNowWritesBothFilesAtOnceAndLeavesThePendingSave) {
    AppStore &s = open();
    s.record(item(1));
    touch();
    s.saveNow();
    EXPECT_EQ(savedHistory(), s.history());
    EXPECT_EQ(savedSettings(), s.settings());

    // the pending save still fires
    QFile::remove(path(QStringLiteral("history.json")));
    QFile::remove(path(QStringLiteral("settings.json")));
    clock.advance(AppStore::saveDelay);
    EXPECT_EQ(savedHistory(), s.history());
    EXPECT_EQ(savedSettings(), s.settings());
}

TEST_F(StoreTest, QuittingTheApplicationWritesBothFiles) {
    AppStore &s = open();
    s.record(item(1));
    touch();
    ASSERT_TRUE(files().isEmpty());
    // a real quit: leaving the event loop emits aboutToQuit
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    EXPECT_EQ(savedHistory(), s.history());
    EXPECT_EQ(savedSettings(), s.settings());
}

TEST_F(StoreTest, WithoutKeepingChangesNothingIsWritten) {
    AppStore &s = open();
    s.setKeepsChanges(false);
    s.record(item(1));
    touch();
    s.saveNow();
    clock.advance(AppStore::saveDelay);
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(StoreTest, FilesArePrivate) {
    // an older file readable by others becomes private too
    put(QStringLiteral("history.json"), "[]");
    ASSERT_TRUE(QFile::setPermissions(path(QStringLiteral("history.json")),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    open().saveNow();
    EXPECT_EQ(mode(path(QStringLiteral("settings.json"))), 0600);
    EXPECT_EQ(mode(path(QStringLiteral("history.json"))), 0600);
}

// Writes fail past `bytes` for the life of the object, as on a full disk (root included).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, m_old.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_old{};
    void (*m_handler)(int) = nullptr;
};

TEST_F(StoreTest, AFailedWriteLeavesTheOldFilesWhole) {
    AppStore &s = open();
    s.record(item(1));
    s.saveNow();
    const QByteArray oldSettings = contents(QStringLiteral("settings.json"));
    const QByteArray oldHistory = contents(QStringLiteral("history.json"));

    AppStore::Settings big = s.settings();
    for (int n = 0; n < 200; ++n)
        big.dictionary.append(QStringLiteral("word %1").arg(n));
    s.setSettings(big);
    s.record(item(2));
    {
        const FileSizeLimit full(64);
        s.saveNow();
    }
    EXPECT_EQ(contents(QStringLiteral("settings.json")), oldSettings);
    EXPECT_EQ(contents(QStringLiteral("history.json")), oldHistory);
    EXPECT_EQ(files(), (QStringList{q("history.json"), q("settings.json")})) << "a temporary file was left";

    // nothing was lost in memory: the next save writes it
    clock.advance(AppStore::saveDelay);
    EXPECT_EQ(savedSettings(), big);
    EXPECT_EQ(savedHistory()->size(), 2);
}

// The user hears of the first failed save of a run and of the save that works again, once each;
// every change made meanwhile reaches the files.
TEST_F(StoreTest, AFailedSaveIsToldOnceAndTheNextWorkingSaveLosesNothing) {
    AppStore &s = open();
    QList<QStringList> failures;
    int savedAgain = 0;
    s.onSaveFailed = [&](const QStringList &files) { failures.append(files); };
    s.onSavedAgain = [&] { ++savedAgain; };
    s.saveNow();
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_EQ(savedAgain, 0) << "a save that always worked is not news";

    // a folder where settings.json belongs: its replacing rename fails (for root too)
    ASSERT_TRUE(QFile::remove(path(q("settings.json"))));
    ASSERT_TRUE(QDir().mkdir(path(q("settings.json"))));
    touch();
    s.record(item(1));
    clock.advance(AppStore::saveDelay);
    EXPECT_EQ(failures, QList<QStringList>{QStringList{q("settings")}});
    // more changes while it fails: the same failure is not told again
    AppStore::Settings edited = s.settings();
    edited.dictionary = QStringList{q("Tavlo")};
    s.setSettings(edited);
    s.record(item(2));
    clock.advance(AppStore::saveDelay);
    s.saveNow();
    EXPECT_EQ(failures.size(), 1);
    EXPECT_EQ(savedAgain, 0);
    EXPECT_EQ(savedHistory()->size(), 2) << "the file that could be written was";

    // the next change writes everything made meanwhile
    ASSERT_TRUE(QDir().rmdir(path(q("settings.json"))));
    touch();
    clock.advance(AppStore::saveDelay);
    EXPECT_EQ(savedAgain, 1);
    EXPECT_EQ(savedSettings(), s.settings());
    EXPECT_EQ(savedSettings()->dictionary, QStringList{q("Tavlo")});
    EXPECT_EQ(*savedHistory(), s.history());

    // told once a run: a later failure and recovery stay in the log
    ASSERT_TRUE(QFile::remove(path(q("history.json"))));
    ASSERT_TRUE(QDir().mkdir(path(q("history.json"))));
    s.saveNow();
    ASSERT_TRUE(QDir().rmdir(path(q("history.json"))));
    s.saveNow();
    EXPECT_EQ(failures.size(), 1);
    EXPECT_EQ(savedAgain, 1);
}

TEST_F(StoreTest, AFailedSaveIsLoggedWithItsReasonOncePerRunOfFailures) {
    for (const QString &name : {q("settings.json"), q("history.json")}) {
        SCOPED_TRACE(name.toStdString());
        Log::resetForTesting();
        AppStore &s = open();
        s.record(item(1));
        s.saveNow();
        const QByteArray line = "store: " + name.toUtf8() + " not saved: couldn't write " + path(name).toUtf8() + ": ";
        const auto failures = [&] { return log().count(line); };

        // a folder where the file belongs: the replacing rename can't succeed
        ASSERT_TRUE(QFile::remove(path(name)));
        ASSERT_TRUE(QDir().mkdir(path(name)));
        touch();
        s.saveNow();
        EXPECT_EQ(failures(), 1) << log().toStdString();
        s.saveNow();
        clock.advance(AppStore::saveDelay);
        EXPECT_EQ(failures(), 1) << "the same failure again is not logged again";

        ASSERT_TRUE(QDir().rmdir(path(name)));
        s.saveNow();
        EXPECT_TRUE(QFileInfo(path(name)).isFile());
        EXPECT_EQ(failures(), 1);

        // a failure after a good save is a new one
        ASSERT_TRUE(QFile::remove(path(name)));
        ASSERT_TRUE(QDir().mkdir(path(name)));
        s.saveNow();
        EXPECT_EQ(failures(), 2);
        ASSERT_TRUE(QDir().rmdir(path(name)));
        store.reset();
    }
}

TEST_F(StoreTest, AFolderThatCannotBeMadeLeavesTheStoreWorkingInMemory) {
    // a plain file where the folder belongs
    QFile blocker(folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AppStore &s = open();
    s.record(item(1));
    touch();
    clock.advance(AppStore::saveDelay);
    s.saveNow();
    EXPECT_EQ(s.history().size(), 1);
    EXPECT_TRUE(s.settings().emoji);
    EXPECT_TRUE(QFileInfo(folder()).isFile());
}

// ---- observation ----

TEST_F(StoreTest, ObserversHearOnlyOfRealChanges) {
    AppStore &s = open();
    int callbacks = 0;
    s.onSettingsChanged = [&] { ++callbacks; };
    QSignalSpy settings(&s, &AppStore::settingsChanged);
    QSignalSpy history(&s, &AppStore::historyChanged);
    QSignalSpy last(&s, &AppStore::lastChangeChanged);
    QSignalSpy keeps(&s, &AppStore::keepsChangesChanged);

    // equal values: silent, and nothing to save
    s.setSettings(AppStore::Settings());
    s.setHistory({});
    s.setLastChange(std::nullopt);
    s.setKeepsChanges(true);
    EXPECT_EQ(settings.count() + history.count() + last.count() + keeps.count(), 0);
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(clock.pendingTimers(), 0u);

    touch();
    EXPECT_EQ(settings.count(), 1);
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(clock.pendingTimers(), 1u);

    // the callback sees the new value
    bool sawNew = false;
    s.onSettingsChanged = [&] { sawNew = s.settings().sounds == false; };
    AppStore::Settings quiet = s.settings();
    quiet.sounds = false;
    s.setSettings(quiet);
    EXPECT_TRUE(sawNew);

    const AppStore::Change change{q("polish"), q("Polish"), q("teh"), q("the"), clock.wallNow(), 4242};
    s.setLastChange(change);
    s.setLastChange(change);
    EXPECT_EQ(last.count(), 1);
    AppStore::Change other = change;
    other.appPID.reset();
    s.setLastChange(other);
    EXPECT_EQ(last.count(), 2);

    const QList<Item> one{item(1)};
    s.setHistory(one);
    s.setHistory(one);
    EXPECT_EQ(history.count(), 1);
    s.deleteHistory(item(9)); // not there: nothing changes, but a save is still scheduled
    EXPECT_EQ(history.count(), 1);

    s.setKeepsChanges(false);
    s.setKeepsChanges(false);
    EXPECT_EQ(keeps.count(), 1);
}

} // namespace
