#pragma once

#include <QString>

#include <gtest/gtest.h>

namespace Testing {

class PrivateDesktop;

// The desktop the X11 test main started for the whole test executable, or nullptr when it could
// not start (the tests are skipped then, with unavailableReason()).
PrivateDesktop *sharedDesktop();
QString sharedDesktopUnavailableReason();
void setSharedDesktop(PrivateDesktop *desktop, const QString &unavailableReason = {});

// The base of every test that needs the desktop: skipped, with the reason, when there is none.
class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sharedDesktop())
            GTEST_SKIP() << "no private X desktop: " << sharedDesktopUnavailableReason().toStdString();
    }
    PrivateDesktop &desktop() { return *sharedDesktop(); }
};

} // namespace Testing
