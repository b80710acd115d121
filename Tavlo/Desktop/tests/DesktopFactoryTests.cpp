// Choosing the desktop and making it, as the program does at start.
#include "Tavlo/Desktop/DesktopFactory.h"

#include "Base/Clock.h"
#include "Testing/ScopedEnv.h"
#include "Testing/TaskRunner.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <variant>

using namespace Testing;
using namespace Qt::StringLiterals;

namespace {

TEST(DesktopKindTest, ReadsTheCommandLine) {
    struct Case {
        QStringList arguments;
        std::optional<DesktopKind> kind;
        QString error;
    };
    const Case cases[] = {
        {{u"tavlo"_s}, DesktopKind::x11, {}},
        {{u"tavlo"_s, u"--desktop=x11"_s}, DesktopKind::x11, {}},
        {{u"tavlo"_s, u"--verbose"_s, u"--desktop=sim"_s}, DesktopKind::sim, {}},
        {{u"tavlo"_s, u"--desktop=foo"_s}, std::nullopt, u"unknown desktop \"foo\" (x11 or sim)"_s},
        {{u"tavlo"_s, u"--desktop="_s}, std::nullopt, u"unknown desktop \"\" (x11 or sim)"_s},
        {{u"tavlo"_s, u"--desktop=X11"_s}, std::nullopt, u"unknown desktop \"X11\" (x11 or sim)"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        QString error;
        EXPECT_EQ(desktopKind(c.arguments, &error), c.kind);
        EXPECT_EQ(error, c.error);
    }
}

TEST(DesktopFactoryTest, TheSimulatedDesktopWorksWithoutAnyDisplay) {
    ScopedEnv display("DISPLAY", std::nullopt);
    QString error;
    const std::optional<DesktopKind> kind = desktopKind({u"tavlo"_s, u"--desktop=sim"_s}, &error);
    ASSERT_EQ(kind, DesktopKind::sim) << error.toStdString();
    MadeDesktop made = makeDesktop(*kind, Clock::system());
    ASSERT_TRUE(made.desktop) << made.error.toStdString();
    EXPECT_TRUE(made.error.isEmpty());

    // One frontmost application, its empty field focused.
    const std::optional<RunningApplication> front = made.desktop->workspace().frontmostApplication();
    ASSERT_TRUE(front);
    const AXResult focused =
        Testing::runTask(made.desktop->accessibility().systemWideElement()->copyAttribute(AXName::focusedUIElement));
    ASSERT_EQ(focused.error, AXError::success);
    const auto *element = std::get_if<AXElementRef>(&focused.value);
    ASSERT_TRUE(element && *element);
    EXPECT_EQ((*element)->pid(), front->pid);
    const AXResult value = Testing::runTask((*element)->copyAttribute(AXName::value));
    EXPECT_EQ(value.error, AXError::success);
    EXPECT_EQ(std::get<QString>(value.value), QString());

    // A microphone that can be opened.
    ASSERT_TRUE(made.audioInput);
    std::unique_ptr<AudioInput> audio = made.audioInput();
    ASSERT_TRUE(audio);
    EXPECT_GT(audio->inputFormat().sampleRate, 0);

    // Nothing of the X11 desktop's own: no appearance to follow, no key to play fn.
    EXPECT_FALSE(made.appearance);
    EXPECT_FALSE(made.setDictationKey);
}

TEST(DesktopFactoryTest, X11WithoutDisplayNamesTheCause) {
    ScopedEnv display("DISPLAY", std::nullopt);
    MadeDesktop made = makeDesktop(DesktopKind::x11, Clock::system());
    EXPECT_FALSE(made.desktop);
    EXPECT_FALSE(made.audioInput);
    EXPECT_FALSE(made.appearance);
    EXPECT_FALSE(made.setDictationKey);
    EXPECT_EQ(made.error, u"no X display"_s);
}

} // namespace
