#include "Base/Lifetime.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

TEST(Lifetime, WatchesAnswerGoneOnceEndedOrDestroyed) {
    std::optional<Lifetime> lifetime(std::in_place);
    const Lifetime::Watch before = lifetime->watch();
    EXPECT_TRUE(before);
    lifetime->end();
    EXPECT_FALSE(before);
    EXPECT_FALSE(lifetime->watch()) << "a watch taken after the end";

    lifetime.emplace();
    const Lifetime::Watch again = lifetime->watch();
    EXPECT_TRUE(again);
    lifetime.reset();
    EXPECT_FALSE(again);
    EXPECT_FALSE(Lifetime::Watch()) << "a watch of nothing";
}

// The reason it exists: an owner that ends its lifetime first is already gone for callbacks its
// own members' destruction sets off.
TEST(Lifetime, AnOwnerIsGoneWhileItsMembersAreDestroyed) {
    struct Member {
        std::function<void()> onDestroyed;
        ~Member() { onDestroyed(); }
    };
    struct Owner {
        Member member;
        Lifetime lifetime;
        ~Owner() { lifetime.end(); }
    };
    std::optional<bool> aliveDuringTeardown;
    auto owner = std::make_unique<Owner>();
    owner->member.onDestroyed = [&, watch = owner->lifetime.watch()] { aliveDuringTeardown = watch.alive(); };
    owner.reset();
    EXPECT_EQ(aliveDuringTeardown, false);
}

} // namespace
