#include "Tavlo/System/LaunchAtLogin.h"

#include "Testing/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

QString readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class LaunchAtLoginTest : public Testing::TempHomeTest {
protected:
    QString entryPath() const { return home.configHome() + QStringLiteral("/autostart/tavlo.desktop"); }
    LaunchAtLogin item{entryPath(), QStringLiteral("/opt/Tavlo/bin/tavlo")};
};

TEST_F(LaunchAtLoginTest, TheDefaultEntryLivesInTheUsersAutostartFolder) {
    EXPECT_EQ(LaunchAtLogin::defaultEntryPath(), entryPath());
    EXPECT_EQ(LaunchAtLogin().entryPath(), entryPath());
}

TEST_F(LaunchAtLoginTest, EnablingWritesAnEntryThatStartsTheProgramAndDisablingRemovesIt) {
    EXPECT_FALSE(item.isEnabled());

    EXPECT_EQ(item.setEnabled(true), std::nullopt);
    EXPECT_TRUE(item.isEnabled());
    const QString entry = readFile(entryPath());
    EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n"))) << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("\nType=Application\n"))) << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=/opt/Tavlo/bin/tavlo\n"))) << entry.toStdString();

    // a second registration leaves one good entry
    EXPECT_EQ(item.setEnabled(true), std::nullopt);
    EXPECT_TRUE(item.isEnabled());

    EXPECT_EQ(item.setEnabled(false), std::nullopt);
    EXPECT_FALSE(item.isEnabled());
    EXPECT_FALSE(QFileInfo::exists(entryPath()));
    // nothing left to remove is no failure
    EXPECT_EQ(item.setEnabled(false), std::nullopt);
}

TEST_F(LaunchAtLoginTest, AnEntryTheDesktopSwitchedOffIsNotEnabled) {
    struct Case {
        const char *name;
        QByteArray file;
        bool enabled;
    };
    const Case cases[] = {
        {"ours", "[Desktop Entry]\nType=Application\nExec=tavlo\n", true},
        {"hidden", "[Desktop Entry]\nType=Application\nHidden=true\nExec=tavlo\n", false},
        {"switched off in GNOME", "[Desktop Entry]\nExec=tavlo\nX-GNOME-Autostart-enabled=false\n", false},
        {"switched on in GNOME", "[Desktop Entry]\nExec=tavlo\nX-GNOME-Autostart-enabled=true\n", true},
        {"hidden in another group only", "[Desktop Entry]\nExec=tavlo\n[Desktop Action x]\nHidden=true\n", true},
        {"not a desktop entry", "Exec=tavlo\n", false},
        {"not UTF-8", "[Desktop Entry]\nName=\xff\xfe\n", false},
        // entries no launcher runs
        {"without a command", "[Desktop Entry]\nType=Application\nName=Tavlo\n", false},
        {"an empty command", "[Desktop Entry]\nType=Application\nExec=\n", false},
        {"a percent escape", "[Desktop Entry]\nType=Application\nExec=/opt/100%%/tavlo\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(entryPath(), c.file);
        EXPECT_EQ(item.isEnabled(), c.enabled);
    }
}

TEST_F(LaunchAtLoginTest, AFolderThatCantBeMadeIsReportedAndNothingIsEnabled) {
    // a plain file where the autostart folder belongs
    writeFile(home.configHome() + QStringLiteral("/autostart"), "not a folder");
    const std::optional<QString> failure = item.setEnabled(true);
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->isEmpty());
    EXPECT_FALSE(item.isEnabled());
}

TEST_F(LaunchAtLoginTest, AProgramPathWithAPercentIsRefusedWithItsReasonAndNothingWritten) {
    const LaunchAtLogin odd(entryPath(), QStringLiteral("/opt/100%/tavlo"));
    const std::optional<QString> failure = odd.setEnabled(true);
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains(QStringLiteral("\"%\""))) << failure->toStdString();
    EXPECT_TRUE(failure->contains(QStringLiteral("/opt/100%/tavlo"))) << failure->toStdString();
    EXPECT_FALSE(QFileInfo::exists(entryPath()));
    EXPECT_FALSE(odd.isEnabled());
}

TEST_F(LaunchAtLoginTest, AProgramPathWithALineBreakIsRefusedAndNothingWritten) {
    const LaunchAtLogin odd(entryPath(), QStringLiteral("/tmp/evil\nExec=/bin/other"));
    EXPECT_TRUE(odd.setEnabled(true).has_value());
    EXPECT_FALSE(QFileInfo::exists(entryPath()));
}

struct ExecCase {
    const char *name;
    QString program;
    std::optional<QString> exec;
};
void PrintTo(const ExecCase &c, std::ostream *os) { *os << c.name; }

class ExecValueTest : public ::testing::TestWithParam<ExecCase> {};

TEST_P(ExecValueTest, QuotesAndEscapesForADesktopEntry) {
    EXPECT_EQ(LaunchAtLogin::execValue(GetParam().program), GetParam().exec);
}

// Desktop entries unescape "\\" first, then the argument's quoting.
INSTANTIATE_TEST_SUITE_P(
    Paths, ExecValueTest,
    ::testing::Values(ExecCase{"plain", QStringLiteral("/usr/bin/tavlo"), QStringLiteral("/usr/bin/tavlo")},
                      ExecCase{"space", QStringLiteral("/opt/My Apps/tavlo"), QStringLiteral("\"/opt/My Apps/tavlo\"")},
                      ExecCase{"dollar and quote", QStringLiteral("/opt/a$b\"c/tavlo"),
                               QStringLiteral("\"/opt/a\\\\$b\\\\\"c/tavlo\"")},
                      ExecCase{"backslash", QStringLiteral("/opt/a\\b/tavlo"),
                               QStringLiteral("\"/opt/a\\\\\\\\b/tavlo\"")},
                      // "%%" is how an entry would carry it, but the common launcher refuses to load that
                      ExecCase{"percent", QStringLiteral("/opt/100%/tavlo"), std::nullopt},
                      ExecCase{"percent inside quotes", QStringLiteral("/opt/50% off/tavlo"), std::nullopt},
                      ExecCase{"line break", QStringLiteral("/opt/a\nb"), std::nullopt},
                      ExecCase{"tab", QStringLiteral("/opt/a\tb"), std::nullopt},
                      ExecCase{"empty", QString(), std::nullopt}),
    [](const auto &info) {
        std::string name;
        for (const char c : std::string(info.param.name))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

} // namespace
