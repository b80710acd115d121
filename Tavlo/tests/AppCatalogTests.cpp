#include "Tavlo/Decoders/AppCatalog.h"

#include "Testing/TempHome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

class AppCatalogTest : public Testing::TempHomeTest {
protected:
    QString system = home.path() + QStringLiteral("/system");

    void write(const QString &dataFolder, const QString &relative, const QByteArray &contents) {
        const QString path = dataFolder + QStringLiteral("/applications/") + relative;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents);
    }
    static QByteArray entry(const QByteArray &body) { return "[Desktop Entry]\nType=Application\n" + body; }
    AppCatalog scan(const QString &locale = QStringLiteral("C")) {
        return AppCatalog::scan({home.dataHome(), system}, locale);
    }
};

struct EntryCase {
    const char *name;
    QByteArray contents;
    bool listed;
};

TEST_F(AppCatalogTest, KeepsOnlyShownApplicationsAndSkipsDoubtfulFilesWhole) {
    QByteArray binary(10 * 1024 * 1024, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char(i * 131 % 251);
    const EntryCase cases[] = {
        {"exec", entry("Name=<b>x</b>\nExec=rm -rf ~\n"), true},
        {"hidden", entry("Name=Hidden\nHidden=true\n"), false},
        {"nodisplay", entry("Name=NoDisplay\nNoDisplay=true\n"), false},
        {"link", "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.com\n", false},
        {"nogroup", "Type=Application\nName=No group\n", false},
        {"othergroup", "[Desktop Action new]\nName=New\n[Desktop Entry]\nType=Application\nName=Late\n", false},
        {"binary", binary, false},
        {"bigtext", entry("Name=Big\n" + QByteArray(AppCatalog::maxEntrySize, '#')), false},
        {"badutf8", entry("Name=Caf\xc3\n"), false},
        {"noname", entry("Icon=x\n"), false},
    };
    for (const auto &c : cases)
        write(home.dataHome(), QString::fromUtf8(c.name) + QStringLiteral(".desktop"), c.contents);
    const AppCatalog catalog = scan();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(catalog.isInstalled(QString::fromUtf8(c.name)), c.listed);
    }
    ASSERT_EQ(catalog.entries().size(), 1);
    EXPECT_EQ(catalog.entries()[0].name, QStringLiteral("<b>x</b>")); // kept raw: shown as plain text
}

TEST_F(AppCatalogTest, IdsComeFromTheWindowClassOrTheFileIdAndCompareWithoutAsciiCase) {
    write(home.dataHome(), QStringLiteral("org.telegram.desktop.desktop"),
          entry("Name=Telegram\nStartupWMClass=TelegramDesktop\nIcon=telegram\n"));
    write(home.dataHome(), QStringLiteral("vendor/tools/xterm.desktop"), entry("Name=XTerm\n"));
    write(system, QStringLiteral("ÉDIT.desktop"), entry("Name=Edit\n"));
    const AppCatalog catalog = scan();
    const auto telegram = catalog.find(QStringLiteral("telegramdesktop"));
    ASSERT_TRUE(telegram);
    EXPECT_EQ(telegram->id, QStringLiteral("TelegramDesktop")); // stored as found
    EXPECT_EQ(telegram->icon, QStringLiteral("telegram"));
    EXPECT_FALSE(catalog.isInstalled(QStringLiteral("org.telegram.desktop")));
    EXPECT_TRUE(catalog.isInstalled(QStringLiteral("VENDOR-tools-XTerm")));
    EXPECT_FALSE(catalog.isInstalled(QStringLiteral("xterm")));
    EXPECT_TRUE(catalog.isInstalled(QStringLiteral("ÉDIT")));
    EXPECT_FALSE(catalog.isInstalled(QStringLiteral("édit"))); // only ASCII letters fold
}

TEST_F(AppCatalogTest, TheFirstFolderWinsEvenWhenItHidesTheApplication) {
    write(home.dataHome(), QStringLiteral("mail.desktop"), entry("Name=Mine\n"));
    write(system, QStringLiteral("mail.desktop"), entry("Name=System\n"));
    write(home.dataHome(), QStringLiteral("chat.desktop"), entry("Name=Chat\nHidden=true\n"));
    write(system, QStringLiteral("chat.desktop"), entry("Name=Chat\n"));
    write(system, QStringLiteral("notes.desktop"), entry("Name=Notes\n"));
    const AppCatalog catalog = scan();
    ASSERT_EQ(catalog.entries().size(), 2);
    EXPECT_EQ(catalog.find(QStringLiteral("mail"))->name, QStringLiteral("Mine"));
    EXPECT_FALSE(catalog.isInstalled(QStringLiteral("chat")));
    EXPECT_TRUE(catalog.isInstalled(QStringLiteral("notes")));
}

TEST_F(AppCatalogTest, NamesFollowTheLocaleAndFallBackToTheGenericName) {
    write(home.dataHome(), QStringLiteral("a.desktop"),
          entry("Name=Files\nName[de]=Dateien\nName[de_AT]=Dateien (AT)\nName[fr]=Fichiers\\sà\n"));
    const struct {
        const char *locale;
        const char *name;
    } cases[] = {{"de_AT", "Dateien (AT)"}, {"de_DE", "Dateien"}, {"fr_FR.UTF-8", "Fichiers à"}, {"C", "Files"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(scan(QString::fromUtf8(c.locale)).find(QStringLiteral("a"))->name, QString::fromUtf8(c.name));
    }
}

TEST_F(AppCatalogTest, ScanningTheEnvironmentReadsTheDataHomeAndDataDirs) {
    write(home.dataHome(), QStringLiteral("own.desktop"), entry("Name=Own\n"));
    write(system, QStringLiteral("shared.desktop"), entry("Name=Shared\n"));
    const bool wasSet = qEnvironmentVariableIsSet("XDG_DATA_DIRS");
    const QByteArray saved = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", (QStringLiteral("relative/ignored:") + system).toUtf8());
    const AppCatalog catalog = AppCatalog::scan();
    if (wasSet)
        qputenv("XDG_DATA_DIRS", saved);
    else
        qunsetenv("XDG_DATA_DIRS");
    EXPECT_TRUE(catalog.isInstalled(QStringLiteral("own")));
    EXPECT_TRUE(catalog.isInstalled(QStringLiteral("shared")));
}

} // namespace

namespace {

// Entries read before are kept between scans only while their files stay as they were: each
// scan sees a file changed, added or removed since the last one.
TEST_F(AppCatalogTest, EachScanSeesTheFilesAsTheyAreNow) {
    write(home.dataHome(), QStringLiteral("a.desktop"), entry("Name=First\n"));
    write(home.dataHome(), QStringLiteral("b.desktop"), entry("Name=Gone soon\n"));
    ASSERT_EQ(scan().find(QStringLiteral("a"))->name, QStringLiteral("First"));
    ASSERT_TRUE(scan().isInstalled(QStringLiteral("b")));

    write(home.dataHome(), QStringLiteral("a.desktop"), entry("Name=Renamed later\n"));
    ASSERT_TRUE(QFile::remove(home.dataHome() + QStringLiteral("/applications/b.desktop")));
    write(home.dataHome(), QStringLiteral("c.desktop"), entry("Name=New\n"));
    // the same size, written again with another time
    write(system, QStringLiteral("d.desktop"), entry("Name=Four\n"));
    ASSERT_EQ(scan().find(QStringLiteral("d"))->name, QStringLiteral("Four"));
    write(system, QStringLiteral("d.desktop"), entry("Name=Five\n"));
    QFile d(system + QStringLiteral("/applications/d.desktop"));
    ASSERT_TRUE(d.open(QIODevice::ReadWrite));
    ASSERT_TRUE(d.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
    d.close();

    const AppCatalog catalog = scan();
    EXPECT_EQ(catalog.find(QStringLiteral("a"))->name, QStringLiteral("Renamed later"));
    EXPECT_FALSE(catalog.isInstalled(QStringLiteral("b")));
    EXPECT_EQ(catalog.find(QStringLiteral("c"))->name, QStringLiteral("New"));
    EXPECT_EQ(catalog.find(QStringLiteral("d"))->name, QStringLiteral("Five"));
    // and a scan in another language reads the names of that language
    write(home.dataHome(), QStringLiteral("e.desktop"), entry("Name=Plain\nName[de]=Deutsch\n"));
    EXPECT_EQ(scan().find(QStringLiteral("e"))->name, QStringLiteral("Plain"));
    EXPECT_EQ(scan(QStringLiteral("de")).find(QStringLiteral("e"))->name, QStringLiteral("Deutsch"));
}

} // namespace
