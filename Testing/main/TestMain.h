// The gtest entry point every test program shares, over the smallest application its folder
// needs: a QCoreApplication for the kits and models, a QGuiApplication where they paint, a
// QApplication only for widgets and windows. So a kit that starts using widgets fails to build.
#pragma once

#include <QCoreApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Testing {

template <typename Application> int runAllTests(int argc, char **argv) {
    // fonts, the clipboard and windows then work without a display
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TavloTests"));
    QCoreApplication::setApplicationName(QStringLiteral("TavloTests"));
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}

} // namespace Testing
