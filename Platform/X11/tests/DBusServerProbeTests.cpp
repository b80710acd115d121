// The probe that stands before QtDBus's blocking connect: a live bus answers at once, a socket
// that takes the connection and never answers (a stopped bus daemon) answers false at the
// deadline, nobody listening answers false at once.
#include "Platform/X11/DBusServerProbe.h"

#include "Base/Clock.h"

#include "Testing/ManualClock.h"
#include "Testing/TaskRunner.h"
#include "X11TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A unix socket that listens and never accepts or reads: the kernel takes connections into its
// queue, as it does for a stopped daemon.
class SilentSocket {
public:
    explicit SilentSocket(const QByteArray &name, bool abstract) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        const std::size_t offset = abstract ? 1 : 0;
        std::memcpy(where.sun_path + offset, name.constData(), std::size_t(name.size()));
        const auto length =
            socklen_t(offsetof(sockaddr_un, sun_path) + offset + std::size_t(name.size()) + (abstract ? 0 : 1));
        m_listening = ::bind(m_fd, reinterpret_cast<const sockaddr *>(&where), length) == 0 && ::listen(m_fd, 4) == 0;
    }
    ~SilentSocket() { ::close(m_fd); }
    bool listening() const { return m_listening; }

private:
    int m_fd = -1;
    bool m_listening = false;
};

constexpr Clock::Duration limit = Clock::seconds(0.4);

class DBusServerProbeTest : public Testing::DesktopTest {};

TEST_F(DBusServerProbeTest, ABusThatAnswersIsTakenAtOnce) {
    ManualClock clock;
    HeldWaits waits(clock);
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_FALSE(address.isEmpty());
    auto probe = Testing::start(dbusServerAnswers(waits, address, limit));
    // no time passes on the clock: the answer alone ends it
    ASSERT_TRUE(processEventsUntil([&] { return probe.done(); }));
    EXPECT_TRUE(probe.result());
}

TEST_F(DBusServerProbeTest, ASocketThatNeverAnswersCostsTheDeadlineAndNobodyListeningNothing) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray path = (folder.path() + u"/bus"_s).toLocal8Bit();
    const QByteArray abstractName = "tavlo-probe-test-" + QByteArray::number(::getpid());
    SilentSocket silentPath(path, false);
    SilentSocket silentAbstract(abstractName, true);
    ASSERT_TRUE(silentPath.listening());
    ASSERT_TRUE(silentAbstract.listening());

    struct Case {
        const char *name;
        QString address;
        bool silent; // answers only at the deadline
        bool expected;
    };
    const Case cases[] = {
        {"a silent path socket", u"unix:path="_s + QString::fromLocal8Bit(path), true, false},
        {"a silent abstract socket, escaped, after a guid",
         u"unix:guid=0123,abstract="_s + QString::fromLatin1(abstractName.toPercentEncoding()), true, false},
        {"nobody listening", u"unix:path="_s + folder.path() + u"/nobody"_s, false, false},
        {"another transport, left to QtDBus", u"tcp:host=127.0.0.1,port=9"_s, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        HeldWaits waits(clock);
        auto probe = Testing::start(dbusServerAnswers(waits, c.address, limit));
        if (c.silent) {
            processEventsUntil([] { return false; }, 100);
            ASSERT_FALSE(probe.done()) << "answered before its deadline";
            clock.advance(limit);
        }
        ASSERT_TRUE(processEventsUntil([&] { return probe.done(); }));
        EXPECT_EQ(probe.result(), c.expected);
    }
}

// Its holder going (the accessibility at the program's end) ends a probe still out at once, so
// nothing is left waiting on a socket or the clock.
TEST_F(DBusServerProbeTest, AProbeOutWhenItsHolderEndsItsWaitsEndsThen) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray path = (folder.path() + u"/bus"_s).toLocal8Bit();
    SilentSocket silent(path, false);
    ASSERT_TRUE(silent.listening());
    ManualClock clock;
    auto waits = std::make_unique<HeldWaits>(clock);
    auto probe = Testing::start(dbusServerAnswers(*waits, u"unix:path="_s + QString::fromLocal8Bit(path), limit));
    ASSERT_FALSE(probe.done());
    waits.reset();
    ASSERT_TRUE(probe.done()) << "ended with its holder, not at its deadline";
    EXPECT_FALSE(probe.result());
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

} // namespace
