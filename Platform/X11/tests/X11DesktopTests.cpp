#include "Platform/X11/X11Desktop.h"

#include "X11TestSupport.h"

#include "Base/Clock.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Input.h"
#include "Testing/ScopedEnv.h"
#include "Testing/TaskRunner.h"

#include <QByteArray>

#include <optional>

using namespace Testing;
using namespace Qt::StringLiterals;

namespace {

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
        const std::optional<QString> connected = X11Desktop::connectionProblem();
        ASSERT_TRUE(connected);
        EXPECT_TRUE(connected->startsWith(c.expectedPrefix)) << connected->toStdString();
    }
}

TEST_F(X11DesktopTest, CanConnectToTheSessionsDisplay) {
    const std::optional<QString> problem = X11Desktop::connectionProblem();
    EXPECT_FALSE(problem) << problem->toStdString();
}

} // namespace
