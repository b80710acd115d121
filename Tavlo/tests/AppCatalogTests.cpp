#include "Tavlo/AppCatalog.h"

#include "Testing/TempHome.h"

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
