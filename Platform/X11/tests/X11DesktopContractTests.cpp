#include "Platform/tests/DesktopContract.h"

#include "X11DesktopHarness.h"

#include "Platform/tests/DesktopPrinters.h"

INSTANTIATE_TYPED_TEST_SUITE_P(X11, DesktopContract, ::testing::Types<X11DesktopHarness>);
