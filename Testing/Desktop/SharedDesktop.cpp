#include "Testing/Desktop/SharedDesktop.h"

namespace Testing {

namespace {
PrivateDesktop *shared = nullptr;
QString reason;
} // namespace

PrivateDesktop *sharedDesktop() { return shared; }
QString sharedDesktopUnavailableReason() { return reason; }

void setSharedDesktop(PrivateDesktop *desktop, const QString &unavailableReason) {
    shared = desktop;
    reason = unavailableReason;
}

} // namespace Testing
