#include "Testing/Images/ImageCompare.h"

#include <gtest/gtest.h>

namespace {

// Drawings with text must not depend on this machine's fonts or theme.
class PinnedFonts : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(ImageCompare::pinTestFont()); }
};

const auto *const environment = ::testing::AddGlobalTestEnvironment(new PinnedFonts);

} // namespace
