// gtest entry point for every test executable: one QApplication on the offscreen platform,
// so widgets, fonts, the clipboard and the event loop all work without a display.
#include <QApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TavloTests"));
    QCoreApplication::setApplicationName(QStringLiteral("TavloTests"));
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
