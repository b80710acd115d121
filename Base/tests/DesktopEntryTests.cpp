#include "Base/DesktopEntry.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(DesktopEntry, ReadsTheFirstGroupWithItsEscapesAndSpacesAroundTheEqualsSign) {
    struct Case {
        const char *situation;
        QByteArray text;
        QString key, value;
    };
    const Case cases[] = {
        {"escapes", "[Desktop Entry]\nName=Text\\sEditor\\tA\\nB\\rC\\\\s\\;x\\\n", u"Name"_s,
         u"Text Editor\tA\nB\rC\\s\\;x\\"_s},
        {"spaces around =", "[Desktop Entry]\nName \t= \t Text  \n", u"Name"_s, u"Text  "_s},
        {"a leading space kept by its escape", "[Desktop Entry]\nName=\\s x\n", u"Name"_s, u"  x"_s},
        {"the first of a repeated key", "[Desktop Entry]\nName=One\nName=Two\n", u"Name"_s, u"One"_s},
        {"a repeated group is not the entry", "[Desktop Entry]\nName=One\n[Desktop Entry]\nStartupWMClass=Other\n",
         u"StartupWMClass"_s, QString()},
        {"an action is not the entry", "[Desktop Entry]\nName=One\n[Desktop Action new]\nIcon=new\n", u"Icon"_s,
         QString()},
        {"comments and blank lines", "# made by hand\n\n[Desktop Entry]\n# Name=No\n  \nName=Yes\n", u"Name"_s,
         u"Yes"_s},
        {"CRLF line ends", "[Desktop Entry]\r\nName=Win\r\n", u"Name"_s, u"Win"_s},
        {"an equals sign in the value", "[Desktop Entry]\nExec=env A=b prog\n", u"Exec"_s, u"env A=b prog"_s},
        {"a locale key", "[Desktop Entry]\nName[de]=Datei\n", u"Name[de]"_s, u"Datei"_s},
    };
    for (const Case &c : cases) {
        const auto entry = DesktopEntry::parse(c.text);
        ASSERT_TRUE(entry) << c.situation;
        EXPECT_EQ(entry->value(c.key), c.value) << c.situation;
    }
}

TEST(DesktopEntry, RefusesWhatIsNoEntry) {
    const struct {
        const char *situation;
        QByteArray text;
    } cases[] = {
        {"no group", "Type=Application\nName=x\n"},
        {"another group first", "[Desktop Action new]\nName=x\n[Desktop Entry]\nName=y\n"},
        {"not UTF-8", "[Desktop Entry]\nName=Caf\xc3\n"},
        {"too large", "[Desktop Entry]\nName=x\n" + QByteArray(DesktopEntry::maxSize, '#')},
        {"empty", QByteArray()},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(DesktopEntry::parse(c.text)) << c.situation;
}

TEST(DesktopEntry, LocalizedValuesGoFromTheMostSpecificLocaleToThePlainKey) {
    const auto entry = DesktopEntry::parse("[Desktop Entry]\nName=Files\nName[de]=Dateien\nName[de_AT]=Dateien (AT)\n"
                                           "Name[sr@latin]=Datoteke\nName[fr]=\nName[fr_FR]=Fichiers\\sà\n");
    ASSERT_TRUE(entry);
    const struct {
        const char *locale;
        QString name;
    } cases[] = {
        {"de_AT", u"Dateien (AT)"_s},
        {"de_DE.UTF-8", u"Dateien"_s},
        {"sr_RS@latin", u"Datoteke"_s},
        {"fr_FR.UTF-8", u"Fichiers à"_s},
        {"fr_CA", u"Files"_s},
        {"C", u"Files"_s},
        {"", u"Files"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(entry->localized(u"Name"_s, QString::fromUtf8(c.locale)), c.name) << c.locale;
}

} // namespace
