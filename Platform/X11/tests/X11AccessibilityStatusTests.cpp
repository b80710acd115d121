// The session's accessibility switch as a Linux user meets it, on the private desktop: no bus,
// a bus whose launcher can't keep the switch (no settings service), and one that can; and the
// applications started before the switch that stay off the bus.
#include "Platform/X11/X11AccessibilityStatus.h"

#include "BusStandIn.h"
#include "X11ClientSupport.h"
#include "X11TestSupport.h"

#include "Platform/TextInserter.h"
#include "Platform/X11/X11Accessibility.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Desktop.h"
#include "Platform/X11/X11Workspace.h"
#include "Testing/Desktop/FakeUser.h"
#include "Testing/ManualClock.h"
#include "Testing/TaskRunner.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <atomic>
#include <memory>
#include <vector>

using namespace Testing;
using namespace Qt::StringLiterals;

namespace {

std::optional<bool> isEnabled() {
    QDBusMessage get =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

bool setIsEnabled(bool on) {
    QDBusMessage set =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(on));
    return QDBusConnection::sessionBus().call(set, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage;
}

enum class Bus { none, withoutSettings, switchable };

// The bus launcher as far as its switch goes, answering a Set in the order it is given: the Set's
// answer and its notices that the switch is on or off (a real launcher's order depends on when
// its settings backend answers it, which a loaded machine shifts). `fallBack` turns the switch off
// later, as a launcher whose settings service refuses after the Set was answered.
class ScriptedLauncher final : public QDBusVirtualObject {
public:
    enum class Step { answer, tellOn, tellOff };

    explicit ScriptedLauncher(std::vector<Step> atSet) : m_atSet(std::move(atSet)) {}

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        const QList<QVariant> arguments = message.arguments();
        const bool ours = message.interface() == properties && arguments.size() >= 2 &&
                          arguments[0].toString() == status && arguments[1].toString() == isEnabled;
        if (ours && message.member() == QLatin1String("Get")) {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(m_enabled.load()))));
            return true;
        }
        if (ours && message.member() == QLatin1String("Set")) {
            for (const Step step : m_atSet) {
                if (step == Step::answer)
                    connection.send(message.createReply());
                else
                    tell(connection, step == Step::tellOn);
            }
            ++sets;
            return true;
        }
        connection.send(
            message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), message.member()));
        return true;
    }
    QString introspect(const QString &) const override { return QString(); }

    void fallBack(const QDBusConnection &connection) { tell(connection, false); }

    // Sets handled so far (every step of them sent).
    std::atomic<int> sets{0};

private:
    void tell(const QDBusConnection &connection, bool on) {
        m_enabled = on;
        QDBusMessage signal = QDBusMessage::createSignal(path, properties, QStringLiteral("PropertiesChanged"));
        signal << status << QVariantMap{{isEnabled, on}} << QStringList();
        connection.send(signal);
    }

    const QString path = QStringLiteral("/org/a11y/bus");
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    const QString status = QStringLiteral("org.a11y.Status");
    const QString isEnabled = QStringLiteral("IsEnabled");
    const std::vector<Step> m_atSet;
    std::atomic<bool> m_enabled{false};
};

class X11AccessibilityStatusTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        connection = openBackendConnection(desktop());
        ASSERT_TRUE(connection);
        workspace = std::make_unique<X11Workspace>(*connection);
    }
    void TearDown() override {
        // the next suite's process starts its own desktop; this one leaves the bus as it found it
        if (sharedDesktop() && desktop().accessibilityBusAddress().isEmpty())
            desktop().startAccessibility();
    }

    // A launcher of the kind asked for, freshly started: its switch is off.
    void useBus(Bus bus) {
        desktop().stopAccessibility();
        if (bus == Bus::none)
            return;
        const std::optional<QString> error = desktop().startAccessibility(bus == Bus::switchable);
        ASSERT_FALSE(error) << error->toStdString();
        ASSERT_EQ(isEnabled(), false);
    }

    std::unique_ptr<X11AccessibilityStatus> makeStatus() {
        auto status = std::make_unique<X11AccessibilityStatus>(clock, [this] {
            QSet<std::int32_t> pids;
            for (const RunningApplication &app : workspace->runningApplications()) {
                if (app.isRegular)
                    pids.insert(app.pid);
            }
            return pids;
        });
        EXPECT_TRUE(processEventsUntil([&] { return status->isKnown(); }));
        return status;
    }

    // A launcher that can't keep the switch falls back by itself; one that keeps it is trusted once
    // the deadline for a fall-back has passed on the clock, which `fallBack` false lets happen after
    // the launcher's own notice that the switch is on (from then on the applications' grace runs).
    AccessibilityState switchOn(X11AccessibilityStatus &status, bool fallBack = false) {
        auto on = Testing::start(status.switchOn());
        if (!fallBack) {
            EXPECT_TRUE(processEventsUntil([&] {
                return on.done() || (status.isWaitingForKeep() && status.stateAsSaid() == AccessibilityState::on);
            }));
            if (!on.done())
                clock.advance(X11AccessibilityStatus::keepDeadline);
        }
        EXPECT_TRUE(processEventsUntil([&] { return on.done(); }));
        return on.done() ? on.result() : AccessibilityState::noBus;
    }

    ManualClock clock;
    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<X11Workspace> workspace;
};

TEST_F(X11AccessibilityStatusTest, EachBusStateSaysWhyAndTurnOnDoesWhatItCan) {
    struct Case {
        const char *name;
        Bus bus;
        AccessibilityState before;
        AccessibilityState after;
        std::optional<bool> enabledAfter; // the launcher's own answer; none: no launcher
    };
    const Case cases[] = {
        {"bus absent", Bus::none, AccessibilityState::noBus, AccessibilityState::noBus, std::nullopt},
        {"no settings service", Bus::withoutSettings, AccessibilityState::off, AccessibilityState::refused, false},
        {"switchable", Bus::switchable, AccessibilityState::off, AccessibilityState::on, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        useBus(c.bus);
        X11Accessibility accessibility(*connection, clock);
        std::unique_ptr<X11AccessibilityStatus> status = makeStatus();
        EXPECT_EQ(status->state(), c.before);
        EXPECT_EQ(AccessibilityAdvice::reason(status->state()).isEmpty(), c.before == AccessibilityState::off);

        EXPECT_EQ(switchOn(*status, c.after == AccessibilityState::refused), c.after);
        EXPECT_EQ(status->state(), c.after);
        EXPECT_EQ(isEnabled(), c.enabledAfter);
        // the reason the user reads now
        EXPECT_EQ(AccessibilityAdvice::reason(status->state()).isEmpty(), c.after == AccessibilityState::on);
        // the focused-element side agrees once the launcher's signal is in
        EXPECT_TRUE(processEventsUntil(
            [&] { return accessibility.isProcessTrusted(false) == (c.after == AccessibilityState::on); }));
    }
}

// A switch made elsewhere and a launcher that goes and comes back show without a restart.
TEST_F(X11AccessibilityStatusTest, TheStateIsFollowedWithoutARestart) {
    useBus(Bus::switchable);
    std::unique_ptr<X11AccessibilityStatus> status = makeStatus();
    ASSERT_EQ(status->state(), AccessibilityState::off);
    ASSERT_TRUE(setIsEnabled(true));
    EXPECT_TRUE(processEventsUntil([&] { return status->state() == AccessibilityState::on; }));
    ASSERT_TRUE(setIsEnabled(false));
    EXPECT_TRUE(processEventsUntil([&] { return status->state() == AccessibilityState::off; }));

    desktop().stopAccessibility();
    EXPECT_TRUE(processEventsUntil([&] { return status->state() == AccessibilityState::noBus; }));
    const std::optional<QString> error = desktop().startAccessibility(false);
    ASSERT_FALSE(error) << error->toStdString();
    EXPECT_TRUE(processEventsUntil([&] { return status->state() == AccessibilityState::off; }));
    EXPECT_EQ(switchOn(*status, true), AccessibilityState::refused);
    // a new launcher has a switch of its own: the refusal was the old one's
    desktop().stopAccessibility();
    ASSERT_FALSE(desktop().startAccessibility(true));
    EXPECT_TRUE(processEventsUntil([&] { return status->state() == AccessibilityState::off; }));
    EXPECT_EQ(switchOn(*status), AccessibilityState::on);
}

// However the launcher orders the Set's answer and its notices, a switch-on answers what the
// launcher kept: a fall-back that comes after the answer (its settings service refusing late, on a
// busy machine) is a refusal, not the "on" read in between.
TEST_F(X11AccessibilityStatusTest, ASwitchOnAnswersWhatTheLauncherKeptInEveryOrder) {
    using Step = ScriptedLauncher::Step;
    struct Case {
        const char *name;
        std::vector<Step> atSet;
        bool fallsBackLater;
        AccessibilityState after;
    };
    const Case cases[] = {
        {"on, answered, off later", {Step::tellOn, Step::answer}, true, AccessibilityState::refused},
        {"answered, on, off later", {Step::answer, Step::tellOn}, true, AccessibilityState::refused},
        {"on and off before the answer",
         {Step::tellOn, Step::tellOff, Step::answer},
         false,
         AccessibilityState::refused},
        {"on, answered, kept", {Step::tellOn, Step::answer}, false, AccessibilityState::on},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        useBus(Bus::none);
        auto *launcher = new ScriptedLauncher(c.atSet);
        BusService service(desktop().busAddress(), QStringLiteral("org.a11y.Bus"));
        ASSERT_TRUE(service.serve(QStringLiteral("/org/a11y/bus"), launcher) && service.publish());
        auto status = std::make_unique<X11AccessibilityStatus>(clock, [] { return QSet<std::int32_t>{}; });
        ASSERT_TRUE(processEventsUntil([&] { return status->isKnown(); }));
        ASSERT_EQ(status->state(), AccessibilityState::off);
        std::vector<AccessibilityState> told;
        status->onChange = [&told, &status] { told.push_back(status->state()); };

        auto on = Testing::start(status->switchOn());
        // the launcher has sent every step, and the switch-on has had its answer
        ASSERT_TRUE(
            processEventsUntil([&] { return launcher->sets == 1 && (on.done() || status->isWaitingForKeep()); }));
        // "on" is shown only once it stuck: until then the state is the one before
        if (!on.done()) {
            EXPECT_EQ(status->state(), AccessibilityState::off);
        }
        if (c.fallsBackLater)
            launcher->fallBack(service.connection());
        else if (!on.done())
            clock.advance(X11AccessibilityStatus::keepDeadline);
        ASSERT_TRUE(processEventsUntil([&] { return on.done(); }));
        EXPECT_EQ(on.result(), c.after);
        EXPECT_EQ(status->state(), c.after);
        EXPECT_EQ(told, std::vector<AccessibilityState>{c.after});
        status.reset();
    }
}

// Qt 6.4 reads the switch when it starts: one already running when it turned on stays off the
// bus (GTK joins either way). It is told once, and named until it exits.
TEST_F(X11AccessibilityStatusTest, AQtApplicationStartedBeforeTheSwitchIsUnseenUntilItExits) {
    useBus(Bus::switchable);
    PrivateDesktop &desk = desktop();
    std::unique_ptr<FieldsClient> qt = desk.startQtFields();
    ASSERT_TRUE(qt) << desk.lastError().toStdString();
    std::unique_ptr<FieldsClient> gtk = desk.startGtkFields();
    ASSERT_TRUE(gtk) << desk.lastError().toStdString();
    ASSERT_TRUE(processEventsUntil([&] {
        QSet<std::int32_t> pids;
        for (const RunningApplication &app : workspace->runningApplications())
            pids.insert(app.pid);
        return pids.contains(std::int32_t(qt->pid())) && pids.contains(std::int32_t(gtk->pid()));
    }));

    std::unique_ptr<X11AccessibilityStatus> status = makeStatus();
    int told = 0;
    status->onUnseen = [&told] { ++told; };
    ASSERT_EQ(switchOn(*status), AccessibilityState::on);
    EXPECT_TRUE(status->unseenApplications().isEmpty()) << "the applications get their moment to join";
    // (the switch-on let keepDeadline of it pass)
    clock.advance(X11AccessibilityStatus::joinGrace - X11AccessibilityStatus::keepDeadline);
    EXPECT_TRUE(processEventsUntil([&] { return status->lookups() == 1; }));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(status->unseenApplications(), QList<std::int32_t>{std::int32_t(qt->pid())});

    // Off and on again: the set is what it was, and nothing is said twice.
    ASSERT_TRUE(setIsEnabled(false));
    ASSERT_TRUE(processEventsUntil([&] { return status->state() == AccessibilityState::off; }));
    ASSERT_TRUE(setIsEnabled(true));
    ASSERT_TRUE(processEventsUntil([&] { return status->state() == AccessibilityState::on; }));
    clock.advance(X11AccessibilityStatus::joinGrace);
    EXPECT_TRUE(processEventsUntil([&] { return status->lookups() == 2; }));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(status->unseenApplications(), QList<std::int32_t>{std::int32_t(qt->pid())});

    qt->kill();
    ASSERT_TRUE(processEventsUntil([&] { return !qt->isRunning(); }));
    clock.advance(X11AccessibilityStatus::exitCheckPeriod);
    EXPECT_TRUE(status->unseenApplications().isEmpty());
}

// A Qt application started while accessibility was off shows none of its fields once it is
// switched on: its password field can't be told from another, so nothing is typed into its
// windows. The text goes to the clipboard, and the reason names the application to restart.
TEST_F(X11AccessibilityStatusTest, NothingIsTypedIntoAQtApplicationStartedBeforeTheSwitch) {
    useBus(Bus::switchable);
    PrivateDesktop &desk = desktop();
    std::unique_ptr<FieldsClient> qt = desk.startQtFields();
    ASSERT_TRUE(qt) << desk.lastError().toStdString();
    QString error;
    std::unique_ptr<X11Desktop> x11 = X11Desktop::create(Clock::system(), &error);
    ASSERT_TRUE(x11) << error.toStdString();
    AccessibilityStatus *status = x11->accessibilityStatus();
    ASSERT_TRUE(status);
    auto on = Testing::start(status->switchOn());
    ASSERT_TRUE(processEventsUntil([&] { return on.done(); }));
    ASSERT_EQ(on.result(), AccessibilityState::on);
    ASSERT_TRUE(
        processEventsUntil([&] { return status->unseenApplications().contains(std::int32_t(qt->pid())); }, 10000));

    FakeUser user(desk.display());
    ASSERT_TRUE(qt->set(u"password"_s, u"hunter2"_s));
    ASSERT_TRUE(user.activate(qt->window()));
    ASSERT_TRUE(qt->focus(u"password"_s));
    ASSERT_TRUE(processEventsUntil([&] {
        const auto front = x11->workspace().frontmostApplication();
        return front && front->pid == std::int32_t(qt->pid());
    }));
    const std::optional<RunningApplication> front = x11->workspace().frontmostApplication();
    ASSERT_TRUE(front && front->localizedName);

    auto inserting = Testing::start(TextInserter::insert(*x11, Clock::system(), u"dictated into qt"_s, std::nullopt,
                                                         std::int32_t(qt->pid()), false));
    ASSERT_TRUE(processEventsUntil([&] { return inserting.done(); }));
    EXPECT_EQ(inserting.result(),
              TextInserter::Outcome::copied(AccessibilityAdvice::unseenAppReason(front->localizedName)));
    EXPECT_TRUE(inserting.result().reason.contains(*front->localizedName));
    processEventsUntil([] { return false; }, 500);
    const std::optional<QJsonObject> dump = qt->dump();
    ASSERT_TRUE(dump);
    EXPECT_EQ(dump->value(u"password"_s).toObject().value(u"value"_s).toString(), u"hunter2"_s);
    EXPECT_EQ(xclipRead(u"UTF8_STRING"_s), QByteArray("dictated into qt"));
}

// Gone while the applications get their moment to join (the process exiting then): the wait
// ends with it, so no suspended look is left behind on the clock (nor leaked at exit).
TEST_F(X11AccessibilityStatusTest, DestroyedDuringTheGraceLeavesNoWaitBehind) {
    useBus(Bus::switchable);
    const auto open = [] { return QSet<std::int32_t>{std::int32_t(QCoreApplication::applicationPid()), 1}; };
    auto status = std::make_unique<X11AccessibilityStatus>(clock, open);
    ASSERT_TRUE(processEventsUntil([&] { return status->isKnown(); }));
    ASSERT_EQ(switchOn(*status), AccessibilityState::on);
    ASSERT_GT(clock.pendingTimers(), 0u) << "the grace had begun";
    status.reset();
    // (a wait left behind would also be a leaked frame at exit)
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

// Gone while its switch-on waits for a launcher that stopped: the call ends with it and the
// caller is answered, instead of a frame left waiting for an answer or a deadline.
TEST_F(X11AccessibilityStatusTest, DestroyedWithACallOutEndsTheCall) {
    useBus(Bus::switchable);
    std::unique_ptr<X11AccessibilityStatus> status = makeStatus();
    ASSERT_EQ(status->state(), AccessibilityState::off);
    const std::optional<pid_t> launcher = accessibilityLauncherPid(desktop());
    ASSERT_TRUE(launcher) << "the bus launcher's pid";
    const StoppedProcess stopped(*launcher);
    ASSERT_TRUE(stopped.stopped());
    auto on = Testing::start(status->switchOn());
    ASSERT_FALSE(on.done());
    status.reset();
    ASSERT_TRUE(on.done()) << "still waiting for the launcher";
    EXPECT_EQ(on.result(), AccessibilityState::noBus);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

} // namespace
