#include "Tavlo/Models/Install.h"
#include "Tavlo/Store/UserDefaults.h"

#include "Testing/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <optional>

namespace {

const QString welcomedKey = QStringLiteral("welcomedInstall");
const QString updatingKey = QStringLiteral("updatingFrom");
const QString onboardedKey = QStringLiteral("onboarded");

// The three defaults as the rules see them; nullopt is a missing key.
struct Defaults {
    std::optional<QString> welcomed;
    std::optional<QString> updating;
    std::optional<bool> onboarded;
    bool operator==(const Defaults &) const = default;
};

void PrintTo(const Defaults &d, std::ostream *os) {
    *os << "{welcomed=" << d.welcomed.value_or(QStringLiteral("-")).toStdString()
        << " updating=" << d.updating.value_or(QStringLiteral("-")).toStdString()
        << " onboarded=" << (d.onboarded ? (*d.onboarded ? "true" : "false") : "-") << '}';
}

void store(QSettings &s, const Defaults &d) {
    s.clear();
    if (d.welcomed)
        s.setValue(welcomedKey, *d.welcomed);
    if (d.updating)
        s.setValue(updatingKey, *d.updating);
    if (d.onboarded)
        s.setValue(onboardedKey, *d.onboarded);
}

Defaults load(QSettings &s) {
    Defaults d;
    if (s.contains(welcomedKey))
        d.welcomed = s.value(welcomedKey).toString();
    if (s.contains(updatingKey))
        d.updating = s.value(updatingKey).toString();
    if (s.contains(onboardedKey))
        d.onboarded = s.value(onboardedKey).toBool();
    return d;
}

const std::optional<QString> A = QStringLiteral("fs1-100");
const std::optional<QString> B = QStringLiteral("fs1-200");
const std::optional<QString> C = QStringLiteral("fs2-300");
const std::optional<QString> none;

struct Rule {
    const char *name;
    std::optional<QString> identity;
    Defaults before;
    bool needsWelcome;
    Defaults after;
};

void PrintTo(const Rule &r, std::ostream *os) { *os << r.name; }

class NeedsWelcome : public ::testing::TestWithParam<Rule> {
protected:
    Testing::TempHome home;
    UserDefaults defaults;
};

TEST_P(NeedsWelcome, DecidesAndRecords) {
    const Rule &rule = GetParam();
    store(defaults, rule.before);
    EXPECT_EQ(Install::needsWelcome(defaults, rule.identity), rule.needsWelcome);
    EXPECT_EQ(load(defaults), rule.after);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, NeedsWelcome,
    ::testing::Values(Rule{"NoIdentityNotOnboarded", none, {A, A, false}, true, {A, A, false}},
                      Rule{"NoIdentityNothingStored", none, {}, true, {}},
                      Rule{"NoIdentityOnboarded", none, {A, none, true}, false, {A, none, true}},
                      Rule{"SameInstall", A, {A, B, false}, false, {A, B, false}},
                      Rule{"OtherInstallNoUpdate", A, {B, none, true}, true, {B, none, true}},
                      Rule{"AnnouncedUpdate", A, {B, B, true}, false, {A, none, true}},
                      Rule{"UpdateAnnouncedForAnotherInstall", A, {B, C, true}, true, {B, C, true}},
                      Rule{"OnboardedBeforeIdentities", A, {none, C, true}, false, {A, none, true}},
                      Rule{"FirstLaunch", A, {}, true, {}},
                      Rule{"NothingWelcomedNotOnboarded", A, {none, none, false}, true, {none, none, false}}),
    [](const auto &info) { return std::string(info.param.name); });

class InstallBookkeeping : public Testing::TempHomeTest {
protected:
    UserDefaults defaults;
};

TEST_F(InstallBookkeeping, MarkWelcomedRecordsTheInstallAndDropsAnAnnouncedUpdate) {
    store(defaults, {B, B, false});
    Install::markWelcomed(defaults, A);
    EXPECT_EQ(load(defaults), (Defaults{A, none, true}));

    Install::markWelcomed(defaults, none);
    EXPECT_EQ(load(defaults), (Defaults{none, none, true}));
}

TEST_F(InstallBookkeeping, UpdatingRemembersTheWelcomedInstall) {
    store(defaults, {A, C, true});
    Install::updating(defaults);
    EXPECT_EQ(load(defaults), (Defaults{A, A, true}));

    store(defaults, {none, C, true});
    Install::updating(defaults);
    EXPECT_EQ(load(defaults), (Defaults{none, none, true}));
}

// Launches of real install folders, one after another, through the defaults file.
class InstallLaunches : public Testing::TempHomeTest {
protected:
    QString makeFolder(const QString &name) {
        const QString path = QDir(home.path()).filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    bool launch(const QString &folder) {
        const auto identity = Install::identityOf(folder);
        EXPECT_TRUE(identity.has_value()) << folder.toStdString();
        UserDefaults defaults;
        return Install::needsWelcome(defaults, identity);
    }
    void welcome(const QString &folder) {
        UserDefaults defaults;
        Install::markWelcomed(defaults, Install::identityOf(folder));
    }
    void SetUp() override {
        if (!Install::identityOf(home.path()))
            GTEST_SKIP() << "this filesystem reports no id";
    }
};

TEST_F(InstallLaunches, NewInstallThenSameInstall) {
    const QString app = makeFolder(QStringLiteral("opt/Tavlo"));
    EXPECT_TRUE(launch(app));
    EXPECT_TRUE(launch(app)) << "closing without the welcome marks nothing";
    welcome(app);
    EXPECT_FALSE(launch(app));
    EXPECT_FALSE(launch(app));
}

TEST_F(InstallLaunches, SecondInstallShowsTheWelcomeAgain) {
    const QString first = makeFolder(QStringLiteral("opt/Tavlo"));
    welcome(first);
    const QString copy = makeFolder(QStringLiteral("apps/Tavlo"));
    EXPECT_TRUE(launch(copy));
    welcome(copy);
    EXPECT_FALSE(launch(copy));
    EXPECT_TRUE(launch(first)) << "the first install is no longer the welcomed one";
}

TEST_F(InstallLaunches, UpdateReplacingTheInstallCarriesTheWelcomeOver) {
    const QString app = makeFolder(QStringLiteral("opt/Tavlo"));
    welcome(app);
    {
        UserDefaults defaults;
        Install::updating(defaults);
    }
    // the updater puts a new folder in place of the old one
    const QString staged = makeFolder(QStringLiteral("opt/Tavlo.new"));
    ASSERT_TRUE(QDir(app).removeRecursively());
    ASSERT_TRUE(QDir().rename(staged, app));

    EXPECT_FALSE(launch(app));
    UserDefaults defaults;
    EXPECT_EQ(load(defaults), (Defaults{Install::identityOf(app), none, true}));
    EXPECT_FALSE(launch(app));
}

TEST_F(InstallLaunches, ReplacedWithoutAnnouncedUpdateShowsTheWelcome) {
    const QString app = makeFolder(QStringLiteral("opt/Tavlo"));
    welcome(app);
    const QString staged = makeFolder(QStringLiteral("opt/Tavlo.new"));
    ASSERT_TRUE(QDir(app).removeRecursively());
    ASSERT_TRUE(QDir().rename(staged, app));
    EXPECT_TRUE(launch(app));
}

class InstallIdentity : public Testing::TempHomeTest {};

TEST_F(InstallIdentity, FollowsTheFolderNotItsName) {
    const QString first = QDir(home.path()).filePath(QStringLiteral("one"));
    const QString second = QDir(home.path()).filePath(QStringLiteral("two"));
    ASSERT_TRUE(QDir().mkpath(first));
    ASSERT_TRUE(QDir().mkpath(second));
    const auto identity = Install::identityOf(first);
    if (!identity)
        GTEST_SKIP() << "this filesystem reports no id";

    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{16}-[0-9]+$")).match(*identity).hasMatch())
        << identity->toStdString();
    EXPECT_EQ(Install::identityOf(first), identity);
    EXPECT_NE(Install::identityOf(second), identity);

    const QString moved = QDir(home.path()).filePath(QStringLiteral("moved/here"));
    ASSERT_TRUE(QDir().mkpath(QDir(home.path()).filePath(QStringLiteral("moved"))));
    ASSERT_TRUE(QDir().rename(first, moved));
    EXPECT_EQ(Install::identityOf(moved), identity) << "a move on the same filesystem keeps the install";
}

TEST_F(InstallIdentity, AbsentWithoutAFolder) {
    const QString file = QDir(home.path()).filePath(QStringLiteral("file"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(Install::identityOf(file), std::nullopt);
    EXPECT_EQ(Install::identityOf(QDir(home.path()).filePath(QStringLiteral("missing"))), std::nullopt);
    EXPECT_EQ(Install::identityOf(QString()), std::nullopt);
}

TEST_F(InstallIdentity, TheRunningInstallUsesTheApplicationsOwnDefaults) {
    EXPECT_EQ(Install::current(), Install::identityOf(QCoreApplication::applicationDirPath()));
    if (!Install::current())
        GTEST_SKIP() << "this filesystem reports no id";

    EXPECT_TRUE(Install::needsWelcome());
    Install::markWelcomed();
    EXPECT_FALSE(Install::needsWelcome());

    // stored under "Tavlo", whatever the process calls itself
    QSettings file(QDir(home.configHome()).filePath(QStringLiteral("Tavlo/Tavlo.conf")), QSettings::IniFormat);
    EXPECT_EQ(file.value(welcomedKey).toString(), *Install::current());
    EXPECT_TRUE(file.value(onboardedKey).toBool());
}

} // namespace
