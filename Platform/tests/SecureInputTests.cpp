#include "Platform/SecureInput.h"

#include "Platform/Sim/SimDesktop.h"
#include "Testing/ManualClock.h"

#include <gtest/gtest.h>

#include <QVariant>

namespace {

const QString lockedKey = QStringLiteral("CGSSessionScreenIsLocked");
const QString pidKey = QStringLiteral("kCGSSessionSecureInputPID");

QVariant withPID(QVariant pid) { return QVariantMap{{pidKey, pid}}; }
QVariant users(QVariantList entries) { return QVariant(entries); }

class SecureInputTest : public ::testing::Test {
protected:
    ManualClock clock;
    SimDesktop desktop{clock};
};

TEST_F(SecureInputTest, IsOnFollowsTheSession) {
    EXPECT_FALSE(SecureInput::isOn(desktop));
    desktop.setSecureEventInput(true);
    EXPECT_TRUE(SecureInput::isOn(desktop));
}

struct LockCase {
    const char *name;
    std::optional<QVariant> session;
    bool locked;
};

class ScreenLockTest : public SecureInputTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(ScreenLockTest, OnlyATrueFlagMeansLocked) {
    desktop.setSessionDictionary(GetParam().session);
    EXPECT_EQ(SecureInput::screenIsLocked(desktop), GetParam().locked);
}

INSTANTIATE_TEST_SUITE_P(Sessions, ScreenLockTest,
                         ::testing::Values(LockCase{"noDictionary", std::nullopt, false},
                                           LockCase{"notADictionary", QVariant(QVariantList{true}), false},
                                           LockCase{"noEntry", QVariant(QVariantMap{}), false},
                                           LockCase{"number", QVariant(QVariantMap{{lockedKey, 1}}), false},
                                           LockCase{"text", QVariant(QVariantMap{{lockedKey, QStringLiteral("true")}}),
                                                    false},
                                           LockCase{"unlocked", QVariant(QVariantMap{{lockedKey, false}}), false},
                                           LockCase{"locked", QVariant(QVariantMap{{lockedKey, true}}), true}),
                         [](const auto &info) { return std::string(info.param.name); });

struct OwnerCase {
    const char *name;
    std::optional<QVariant> session;
    std::optional<QVariant> consoleUsers;
    std::optional<std::int32_t> pid;
};

class OwnerPIDTest : public SecureInputTest, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(OwnerPIDTest, SessionFirstThenTheFirstPositiveConsoleUser) {
    desktop.setSessionDictionary(GetParam().session);
    desktop.setConsoleUsers(GetParam().consoleUsers);
    EXPECT_EQ(SecureInput::ownerPID(desktop), GetParam().pid);
}

const qlonglong beyond32Bits = (qlonglong(1) << 32) | 640; // would narrow to 640

INSTANTIATE_TEST_SUITE_P(
    Sources, OwnerPIDTest,
    ::testing::Values(OwnerCase{"sessionPID", withPID(612), users({QVariantMap{{pidKey, 733}}}), 612},
                      OwnerCase{"sessionUnsignedPID", withPID(612u), std::nullopt, 612},
                      OwnerCase{"zeroSkippedForALaterOne", QVariant(QVariantMap{}),
                                users({QVariantMap{{pidKey, 0}}, QVariantMap{}, QVariantMap{{pidKey, 733}},
                                       QVariantMap{{pidKey, 9}}}),
                                733},
                      OwnerCase{"noSessionGoesToTheRegistry", std::nullopt, users({QVariantMap{{pidKey, 733}}}), 733},
                      OwnerCase{"sessionNotADictionary", QVariant(612), users({QVariantMap{{pidKey, 733}}}), 733},
                      OwnerCase{"sessionZero", withPID(0), users({QVariantMap{{pidKey, 733}}}), 733},
                      OwnerCase{"sessionNegative", withPID(-612), users({}), std::nullopt},
                      OwnerCase{"sessionFlag", withPID(true), users({}), std::nullopt},
                      OwnerCase{"sessionText", withPID(QStringLiteral("612")), users({}), std::nullopt},
                      OwnerCase{"sessionBeyond32Bits", withPID(beyond32Bits), users({QVariantMap{{pidKey, 733}}}), 733},
                      OwnerCase{"sessionJustBeyond", withPID(qlonglong(1) << 31), users({}), std::nullopt},
                      OwnerCase{"largestPID", withPID(qlonglong(0x7FFFFFFF)), users({}), 0x7FFFFFFF},
                      OwnerCase{"consoleBeyond32BitsSkipped", std::nullopt,
                                users({QVariantMap{{pidKey, beyond32Bits}}, QVariantMap{{pidKey, QStringLiteral("7")}},
                                       QVariantMap{{pidKey, 2.0}}, QVariantMap{{pidKey, 733}}}),
                                733},
                      OwnerCase{"consoleAllZero", std::nullopt, users({QVariantMap{{pidKey, 0}}}), std::nullopt},
                      OwnerCase{"noRegistryEntry", std::nullopt, std::nullopt, std::nullopt},
                      OwnerCase{"registryEntryWithoutList", std::nullopt, QVariant(), std::nullopt},
                      OwnerCase{"notAListOfDictionaries", std::nullopt,
                                users({QVariantMap{{pidKey, 733}}, QVariant(5)}), std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SecureInputTest, TheOwnerIsTheRunningApplicationOfThatProcess) {
    EXPECT_FALSE(SecureInput::owner(desktop));

    SimApp &terminal = desktop.launch(QStringLiteral("org.example.Terminal"), QStringLiteral("Terminal"));
    desktop.holdSecureInput(terminal.pid());
    EXPECT_TRUE(SecureInput::isOn(desktop));
    const auto owner = SecureInput::owner(desktop);
    ASSERT_TRUE(owner);
    EXPECT_TRUE(*owner == terminal.info());

    // Once it quit, its id still names the holder, but no application.
    desktop.quit(terminal);
    EXPECT_EQ(SecureInput::ownerPID(desktop), terminal.pid());
    EXPECT_FALSE(SecureInput::owner(desktop));

    desktop.holdSecureInput(std::nullopt);
    EXPECT_FALSE(SecureInput::isOn(desktop));
    EXPECT_FALSE(SecureInput::ownerPID(desktop));
}

TEST_F(SecureInputTest, APIDOfNoApplicationNamesNoOwner) {
    desktop.launch(QStringLiteral("org.example.Notes"));
    desktop.setConsoleUsers(users({QVariantMap{{pidKey, 4242}}}));
    EXPECT_EQ(SecureInput::ownerPID(desktop), 4242);
    EXPECT_FALSE(SecureInput::owner(desktop));
}

TEST_F(SecureInputTest, ALockedScreenKeepsTheHolder) {
    SimApp &app = desktop.launch(QStringLiteral("org.example.Mail"));
    desktop.holdSecureInput(app.pid());
    desktop.setScreenLocked(true);
    EXPECT_TRUE(SecureInput::screenIsLocked(desktop));
    EXPECT_EQ(SecureInput::ownerPID(desktop), app.pid());
    desktop.setScreenLocked(false);
    EXPECT_FALSE(SecureInput::screenIsLocked(desktop));
}

} // namespace
