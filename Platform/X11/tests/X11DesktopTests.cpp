#include "Platform/X11/X11Desktop.h"

#include "X11TestSupport.h"

#include "Base/Clock.h"
#include "Platform/X11/DesktopFactory.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Input.h"
#include "Testing/TaskRunner.h"

#include <QByteArray>

#include <optional>

using namespace Testing;
using namespace Qt::StringLiterals;

namespace {

// Sets an environment variable (nothing: unsets it) for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char *name, std::optional<QByteArray> value) : m_name(name) {
        if (qEnvironmentVariableIsSet(name))
            m_old = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            qputenv(m_name, *m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *m_name;
    std::optional<QByteArray> m_old;
};

class X11DesktopTest : public DesktopTest {};

TEST_F(X11DesktopTest, ComposesEveryPartOnOneConnection) {
    QString error;
    std::unique_ptr<X11Desktop> x11 = X11Desktop::create(Clock::system(), &error);
    ASSERT_TRUE(x11) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(x11->connection().isBroken());
    EXPECT_TRUE(x11->input().hasRawEvents());
    EXPECT_TRUE(x11->system().listenEventAccess());
    EXPECT_FALSE(x11->screens().list().isEmpty());
    // Learnt on the side from the start: asking at once answers false until the bus has been
    // heard from, and true once it has, without a call of ours to wait on.
    EXPECT_TRUE(processEventsUntil([&] { return x11->accessibility().isProcessTrusted(true); }, 5000));
    EXPECT_TRUE(Testing::runTask(x11->accessibility().checkTrusted(false)));

    // The clipboard is the session's: what we write reads back.
    const std::int64_t before = x11->pasteboard().changeCount();
    x11->pasteboard().write({PasteboardItem::text(u"composed"_s)});
    EXPECT_GT(x11->pasteboard().changeCount(), before);
    EXPECT_EQ(x11->pasteboard().text(), u"composed"_s);

    // A tap made through the desktop is a working one.
    std::unique_ptr<EventTap> tap = x11->inputEvents().createListenTap(eventMaskOf(InputEventType::keyDown), {});
    ASSERT_TRUE(tap);
    tap->setEnabled(true);
    EXPECT_TRUE(tap->isEnabled());
}

TEST_F(X11DesktopTest, TellsWhyThereIsNoDesktop) {
    struct Case {
        const char *name;
        std::optional<QByteArray> display;
        QString expectedPrefix;
    };
    const Case cases[] = {
        {"unset", std::nullopt, u"no X display"_s},
        {"empty", QByteArray(), u"no X display"_s},
        {"no such server", QByteArray(":987"), u"cannot connect to X display \":987\""_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv display("DISPLAY", c.display);
        QString created;
        EXPECT_FALSE(X11Desktop::create(Clock::system(), &created));
        EXPECT_TRUE(created.startsWith(c.expectedPrefix)) << created.toStdString();
        QString connected;
        EXPECT_FALSE(X11Desktop::canConnect(&connected));
        EXPECT_TRUE(connected.startsWith(c.expectedPrefix)) << connected.toStdString();
    }
}

TEST_F(X11DesktopTest, CanConnectToTheSessionsDisplay) {
    QString error;
    EXPECT_TRUE(X11Desktop::canConnect(&error)) << error.toStdString();
}

// ---------------------------------------------------------------------------------------------
// Choosing the desktop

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
}

TEST(DesktopFactoryTest, X11WithoutDisplayNamesTheCause) {
    ScopedEnv display("DISPLAY", std::nullopt);
    MadeDesktop made = makeDesktop(DesktopKind::x11, Clock::system());
    EXPECT_FALSE(made.desktop);
    EXPECT_FALSE(made.audioInput);
    EXPECT_EQ(made.error, u"no X display"_s);
}

} // namespace
