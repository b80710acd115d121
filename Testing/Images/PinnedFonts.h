#pragma once

#include "Testing/Images/ImageCompare.h"

#include <gtest/gtest.h>

// Drawings with text must not depend on this machine's fonts or theme: a test program that
// includes this header pins the test font before its first test. The registration is an inline
// variable, so it happens once however many files include it.
namespace ImageCompare {

class PinnedFonts : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(ImageCompare::pinTestFont()); }
};

inline const auto *const pinnedFonts = ::testing::AddGlobalTestEnvironment(new PinnedFonts);

} // namespace ImageCompare
