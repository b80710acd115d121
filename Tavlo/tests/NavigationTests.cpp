#include "Tavlo/Models/Navigation.h"
#include "Tavlo/Models/Notifications.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Section = Navigation::Section;

TEST(Navigation, StartsAtHomeWithNothingToEdit) {
    const Navigation nav;
    EXPECT_EQ(nav.section(), Section::home);
    EXPECT_FALSE(nav.pendingEdit());
}

TEST(Navigation, ObserversHearOnlyOfRealChanges) {
    Navigation nav;
    QSignalSpy section(&nav, &Navigation::sectionChanged);
    QSignalSpy pending(&nav, &Navigation::pendingEditChanged);

    nav.setSection(Section::home);
    nav.setPendingEdit(std::nullopt);
    EXPECT_EQ(section.count() + pending.count(), 0);

    nav.setSection(Section::transforms);
    nav.setSection(Section::transforms);
    EXPECT_EQ(section.count(), 1);
    EXPECT_EQ(nav.section(), Section::transforms);

    nav.setPendingEdit(QStringLiteral("polish"));
    nav.setPendingEdit(QStringLiteral("polish"));
    EXPECT_EQ(pending.count(), 1);
    nav.setPendingEdit(QString()); // an empty id is still an id
    EXPECT_EQ(pending.count(), 2);
    nav.setPendingEdit(std::nullopt);
    EXPECT_EQ(pending.count(), 3);
    EXPECT_FALSE(nav.pendingEdit());
}

TEST(Navigation, SectionsReadOnlyTheirExactRawStrings) {
    QStringList raw;
    for (Section s : allCases<Section>())
        raw.append(toString(s));
    EXPECT_EQ(raw, (QStringList{u"home"_s, u"dictionary"_s, u"style"_s, u"transforms"_s, u"settings"_s}));
    for (const QString &name : raw)
        EXPECT_EQ(toString(*fromString<Section>(name)), name);
    for (const char *other : {"Home", "SETTINGS", "transform", "", " home", "help"})
        EXPECT_FALSE(fromString<Section>(QString::fromLatin1(other))) << other;
}

TEST(Notifications, TheHubCarriesEachRequestWithItsObject) {
    Notifications hub;
    QSignalSpy open(&hub, &Notifications::tavloOpenSettings);
    QSignalSpy edit(&hub, &Notifications::tavloEditTransform);
    QSignalSpy recording(&hub, &Notifications::tavloShortcutRecording);

    emit hub.tavloOpenSettings();
    emit hub.tavloEditTransform(QStringLiteral("polish"));
    emit hub.tavloEditTransform(std::nullopt);
    emit hub.tavloShortcutRecording(true);
    emit hub.tavloShortcutRecording(false);

    EXPECT_EQ(open.count(), 1);
    ASSERT_EQ(edit.count(), 2);
    EXPECT_EQ(edit[0][0].value<std::optional<QString>>(), QStringLiteral("polish"));
    EXPECT_EQ(edit[1][0].value<std::optional<QString>>(), std::nullopt);
    ASSERT_EQ(recording.count(), 2);
    EXPECT_TRUE(recording[0][0].toBool());
    EXPECT_FALSE(recording[1][0].toBool());
}

} // namespace
