// gtest entry point for X11 test executables. The private desktop comes first: Qt binds its
// clipboard, its screens and its accessibility bridge to the display and buses it finds when the
// application object is built, so those must already be ours. Kit tests get a QGuiApplication,
// the indicator windows' tests a QApplication.
//
// When the desktop can't start, every test is skipped with the reason (naming the missing
// program); with TAVLO_REQUIRE_DESKTOP=1, as in CI, the run fails instead.
#pragma once

#include "Testing/Desktop/PrivateDesktop.h"
#include "Testing/Desktop/SharedDesktop.h"

#include <QCoreApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

namespace Testing {

template <typename Application> int runOnPrivateDesktop(int argc, char **argv) {
    ::testing::InitGoogleMock(&argc, argv);
    // ctest lists the tests at build time: no desktop for that.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    PrivateDesktop desktop;
    const std::optional<QString> failure = desktop.start();
    if (failure) {
        if (qgetenv("TAVLO_REQUIRE_DESKTOP") == "1") {
            std::fprintf(stderr, "the private X desktop did not start: %s\n", failure->toLocal8Bit().constData());
            return 1;
        }
        // The application still needs a platform; the caller's display is never used.
        qunsetenv("DISPLAY");
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Every DesktopTest skips with this reason.
        setSharedDesktop(nullptr, *failure);
    } else {
        desktop.exportEnvironment();
        qputenv("QT_QPA_PLATFORM", "xcb");
        setSharedDesktop(&desktop);
    }

    int result = 0;
    {
        Application app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("TavloTests"));
        QCoreApplication::setApplicationName(QStringLiteral("TavloTests"));
        result = RUN_ALL_TESTS();
    }
    // The application goes before the server it is connected to.
    setSharedDesktop(nullptr);
    desktop.stop();
    return result;
}

} // namespace Testing
