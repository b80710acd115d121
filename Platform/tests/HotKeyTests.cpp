#include "Platform/HotKey.h"

#include "DesktopPrinters.h"

#include "Base/Diagnostics.h"
#include "Platform/Sim/SimDesktop.h"
#include "Testing/ManualClock.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

constexpr std::uint16_t key1 = 18, key2 = 19, key3 = 20;
constexpr std::uint32_t option = HotKeyModifier::option;

// Keys of one context on a fresh simulated desktop; each press of a key's action is counted.
class HotKeyTest : public ::testing::Test {
protected:
    std::unique_ptr<HotKey> make(std::int64_t keyCode, std::int64_t modifiers, int *counter) {
        return HotKey::create(context, keyCode, modifiers, [counter] { ++*counter; });
    }
    // The user presses `keyCode` with exactly `flags` held.
    void press(std::uint16_t keyCode, ModifierFlags flags = ModifierFlag::option) {
        desktop.setModifierFlags(flags);
        desktop.pressKey(keyCode);
        desktop.setModifierFlags(0);
    }
    QList<SimDesktop::HotKeyRegistration> registered() const { return desktop.registeredHotKeys(); }
    static SimDesktop::HotKeyRegistration registration(std::uint16_t keyCode, std::uint32_t id) {
        return {keyCode, option, {HotKey::signature, id}};
    }

    ManualClock clock;
    SimDesktop desktop{clock};
    HotKey::Context context{desktop};
};

TEST_F(HotKeyTest, RegisteredKeyRunsItsActionForExactlyItsCombination) {
    int presses = 0;
    auto key = make(key1, option, &presses);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->keyCode(), key1);
    EXPECT_EQ(key->modifiers(), option);
    ASSERT_TRUE(key->registerKey());
    EXPECT_EQ(registered(), QList{registration(key1, 1)});

    press(key1);
    press(key1, 0);
    press(key1, ModifierFlag::option | ModifierFlag::shift);
    press(key2);
    EXPECT_EQ(presses, 1);
}

TEST_F(HotKeyTest, IdsCountFromOneInEachContextAndRefusedKeysKeepTheirs) {
    desktop.takeHotKey(key3, option); // held by another application
    int presses = 0;
    auto refused = make(key3, option, &presses);
    auto second = make(key2, option, &presses);
    auto third = make(key1, option, &presses);
    EXPECT_FALSE(refused->registerKey());
    EXPECT_FALSE(refused->isRegistered());
    // Ids follow construction, not registration.
    EXPECT_TRUE(third->registerKey());
    EXPECT_TRUE(second->registerKey());
    EXPECT_EQ(registered(), (QList{registration(key1, 3), registration(key2, 2)}));

    // Another desktop with its own context starts again at 1.
    SimDesktop other(clock);
    HotKey::Context otherContext(other);
    auto first = HotKey::create(otherContext, key1, option, [] {});
    ASSERT_TRUE(first->registerKey());
    EXPECT_EQ(other.registeredHotKeys(), QList{registration(key1, 1)});
}

TEST_F(HotKeyTest, RegisteringTwiceRegistersOnceWithOneHandler) {
    int presses = 0, otherPresses = 0;
    auto key = make(key1, option, &presses);
    auto other = make(key2, option, &otherPresses);
    EXPECT_TRUE(key->registerKey());
    EXPECT_TRUE(key->registerKey());
    EXPECT_TRUE(other->registerKey());
    EXPECT_EQ(registered().size(), 2);
    EXPECT_EQ(desktop.hotKeyHandlerInstalls(), 1);

    press(key1);
    press(key2);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(otherPresses, 1);
}

TEST_F(HotKeyTest, ATakenCombinationIsRefusedUntilItsHolderLetsGo) {
    int firstPresses = 0, secondPresses = 0;
    auto first = make(key1, option, &firstPresses);
    auto second = make(key1, option, &secondPresses);
    ASSERT_TRUE(first->registerKey());
    EXPECT_FALSE(second->registerKey());
    press(key1);
    EXPECT_EQ(firstPresses, 1);
    EXPECT_EQ(secondPresses, 0);

    first->unregister();
    press(key1);
    EXPECT_EQ(firstPresses, 1);
    ASSERT_TRUE(second->registerKey());
    EXPECT_EQ(registered(), QList{registration(key1, 2)});
    press(key1);
    EXPECT_EQ(firstPresses, 1);
    EXPECT_EQ(secondPresses, 1);
}

TEST_F(HotKeyTest, UnregisteringStopsPressesAndTheKeyCanComeBackWithItsId) {
    int presses = 0, bystanderPresses = 0;
    auto bystander = make(key2, option, &bystanderPresses);
    auto key = make(key1, option, &presses);
    ASSERT_TRUE(bystander->registerKey());

    key->unregister(); // never registered: nothing to undo
    EXPECT_EQ(registered(), QList{registration(key2, 1)});

    ASSERT_TRUE(key->registerKey());
    key->unregister();
    EXPECT_FALSE(key->isRegistered());
    press(key1);
    EXPECT_EQ(presses, 0);

    ASSERT_TRUE(key->registerKey());
    EXPECT_EQ(registered(), (QList{registration(key2, 1), registration(key1, 2)}));
    press(key1);
    EXPECT_EQ(presses, 1);
}

TEST_F(HotKeyTest, ADestroyedKeyLeavesNoRegistrationBehind) {
    int presses = 0;
    auto key = make(key1, option, &presses);
    ASSERT_TRUE(key->registerKey());
    key.reset();
    EXPECT_TRUE(registered().isEmpty());
    press(key1);
    EXPECT_EQ(presses, 0);

    // The combination is free again.
    auto again = make(key1, option, &presses);
    EXPECT_TRUE(again->registerKey());
}

TEST_F(HotKeyTest, AnActionMayDestroyItsOwnKey) {
    int presses = 0;
    std::unique_ptr<HotKey> key;
    key = HotKey::create(context, key1, option, [&] {
        ++presses;
        key.reset();
    });
    ASSERT_TRUE(key->registerKey());
    press(key1);
    press(key1);
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(key);
    EXPECT_TRUE(registered().isEmpty());
}

TEST_F(HotKeyTest, KeysMayOutliveTheirContext) {
    int presses = 0;
    std::unique_ptr<HotKey> key;
    {
        HotKey::Context shortLived(desktop);
        key = HotKey::create(shortLived, key1, option, [&] { ++presses; });
        ASSERT_TRUE(key->registerKey());
    }
    EXPECT_TRUE(registered().isEmpty());
    EXPECT_FALSE(key->isRegistered());
    press(key1);
    EXPECT_EQ(presses, 0);
    EXPECT_FALSE(key->registerKey());
    key->unregister();
}

TEST_F(HotKeyTest, OutOfRangeCodesAreRejectedNotNarrowed) {
    constexpr std::int64_t max = std::numeric_limits<std::uint32_t>::max();
    const struct {
        std::int64_t keyCode, modifiers;
    } rejected[] = {{-1, option}, {key1, -1}, {max + 1, option}, {key1, max + 1 + option}, {-max - 1 + key1, option}};
    for (const auto &c : rejected)
        EXPECT_FALSE(HotKey::create(context, c.keyCode, c.modifiers, [] {})) << c.keyCode << " " << c.modifiers;

    // No id was taken by the refused ones; the extremes of the range are accepted.
    auto edge = HotKey::create(context, max, max, [] {});
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->keyCode(), std::uint32_t(max));
    int presses = 0;
    auto key = make(key1, option, &presses);
    ASSERT_TRUE(key->registerKey());
    EXPECT_EQ(registered(), QList{registration(key1, 2)});
}

TEST_F(HotKeyTest, AHandlerTheSystemRefusesIsLoggedAndTriedAgain) {
    QStringList log;
    Diagnostics::setSink([&](const QString &line) { log << line; });
    desktop.refusesHotKeyHandler = true;
    int presses = 0;
    auto key = make(key1, option, &presses);
    EXPECT_FALSE(key->registerKey());
    EXPECT_TRUE(registered().isEmpty());
    EXPECT_EQ(log, QStringList{u"hot-key handler could not be installed; global shortcuts are off"_s});

    desktop.refusesHotKeyHandler = false;
    EXPECT_TRUE(key->registerKey());
    press(key1);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(log.size(), 1);
    Diagnostics::setSink({});
}

} // namespace
