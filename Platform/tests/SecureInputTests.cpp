#include "Platform/SecureInput.h"

#include "Platform/Sim/SimDesktop.h"
#include "Testing/ManualClock.h"

#include <gtest/gtest.h>

namespace {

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
    std::optional<bool> reported;
    bool locked;
};

class ScreenLockTest : public SecureInputTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(ScreenLockTest, LockedOnlyWhenTheSessionSaysSo) {
    desktop.setScreenLocked(GetParam().reported);
    EXPECT_EQ(SecureInput::screenIsLocked(desktop), GetParam().locked);
}

INSTANTIATE_TEST_SUITE_P(Sessions, ScreenLockTest,
                         ::testing::Values(LockCase{"cannotTell", std::nullopt, false},
                                           LockCase{"unlocked", false, false}, LockCase{"locked", true, true}),
                         [](const auto &row) { return std::string(row.param.name); });

struct OwnerCase {
    const char *name;
    std::optional<std::int32_t> reported;
    std::optional<std::int32_t> pid;
};

class OwnerPIDTest : public SecureInputTest, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(OwnerPIDTest, OnlyAPositiveIDNamesAProcess) {
    desktop.setSecureInputOwnerPID(GetParam().reported);
    EXPECT_EQ(SecureInput::ownerPID(desktop), GetParam().pid);
}

INSTANTIATE_TEST_SUITE_P(Reports, OwnerPIDTest,
                         ::testing::Values(OwnerCase{"none", std::nullopt, std::nullopt},
                                           OwnerCase{"positive", 612, 612}, OwnerCase{"one", 1, 1},
                                           OwnerCase{"largest", 0x7FFFFFFF, 0x7FFFFFFF},
                                           OwnerCase{"zero", 0, std::nullopt},
                                           OwnerCase{"negative", -612, std::nullopt}),
                         [](const auto &row) { return std::string(row.param.name); });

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
    desktop.setSecureInputOwnerPID(4242);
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
