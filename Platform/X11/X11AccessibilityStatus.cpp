#include "Platform/X11/X11AccessibilityStatus.h"

#include "Base/Detached.h"
#include "Base/Diagnostics.h"
#include "Platform/X11/AtspiCore.h"
#include "Platform/X11/DBusServerProbe.h"
#include "Platform/X11/HeldCall.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <memory>

namespace {

const QString isEnabled = QStringLiteral("IsEnabled");

std::optional<bool> flagOf(const QVariant &value) {
    const QVariant inner =
        value.metaType() == QMetaType::fromType<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
    if (inner.metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    return inner.toBool();
}

bool processExists(std::int32_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

} // namespace

X11AccessibilityStatus::X11AccessibilityStatus(Clock &clock, std::function<QSet<std::int32_t>()> windowedPids,
                                               QObject *parent)
    : QObject(parent), m_clock(clock), m_windowedPids(std::move(windowedPids)), m_waits(clock) {
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) {
        m_state = AccessibilityState::noBus;
        m_toldState = m_state;
        m_known = true;
        return;
    }
    session.connect(busService, busPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                    SLOT(onPropertiesChanged(QDBusMessage)));
    auto *watcher = new QDBusServiceWatcher(busService, session, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &X11AccessibilityStatus::onLauncherChanged);
    startDetached(read());
}

X11AccessibilityStatus::~X11AccessibilityStatus() {
    m_lifetime.end();
    QDBusConnection::sessionBus().disconnect(busService, busPath, propertiesInterface,
                                             QStringLiteral("PropertiesChanged"), this,
                                             SLOT(onPropertiesChanged(QDBusMessage)));
}

QCoro::Task<std::optional<QDBusMessage>> X11AccessibilityStatus::ask(QDBusMessage message) {
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        co_return std::nullopt;
    // D-Bus's own timeout a little beyond ours, so the deadline on the clock decides
    auto answer = heldCall(m_waits, session, std::move(message), callDeadline, callDeadline + Clock::milliseconds(200));
    co_return co_await std::move(answer);
}

QCoro::Task<> X11AccessibilityStatus::read() {
    const Lifetime::Watch alive = m_lifetime.watch();
    const int generation = ++m_reads;
    QDBusMessage get = QDBusMessage::createMethodCall(busService, busPath, propertiesInterface, QStringLiteral("Get"));
    get << statusInterface << isEnabled;
    const std::optional<QDBusMessage> answer = co_await ask(get);
    // a later read (the launcher changed meanwhile) knows better
    if (!alive || generation != m_reads)
        co_return;
    learn(answer.value_or(QDBusMessage()));
}

void X11AccessibilityStatus::learn(const QDBusMessage &answer) {
    m_known = true;
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) {
        if (m_state != AccessibilityState::noBus)
            Diagnostics::write(
                QStringLiteral("accessibility: no accessibility bus (%1)")
                    .arg(answer.errorName().isEmpty() ? QStringLiteral("no answer") : answer.errorName()));
        m_enabled.reset();
        m_state = AccessibilityState::noBus;
        tellChange();
        return;
    }
    const bool on = flagOf(answer.arguments().constFirst()).value_or(false);
    if (!m_enabled || *m_enabled != on)
        switched(on);
    else
        m_state = on ? AccessibilityState::on : m_refused ? AccessibilityState::refused : AccessibilityState::off;
    tellChange();
}

void X11AccessibilityStatus::tellChange() {
    if (m_switchingOn > 0)
        return;
    if (m_state == m_toldState && m_unseen == m_toldUnseen)
        return;
    m_toldState = m_state;
    m_toldUnseen = m_unseen;
    onChange();
}

void X11AccessibilityStatus::onPropertiesChanged(const QDBusMessage &message) {
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || arguments[0].toString() != statusInterface)
        return;
    const QVariantMap changed = qdbus_cast<QVariantMap>(arguments[1]);
    if (const auto it = changed.constFind(isEnabled); it != changed.constEnd()) {
        if (const std::optional<bool> on = flagOf(*it))
            switched(*on);
    } else if (arguments.size() >= 3 && arguments[2].toStringList().contains(isEnabled)) {
        startDetached(read());
    }
}

void X11AccessibilityStatus::onLauncherChanged(const QString &, const QString &, const QString &) {
    // a new launcher has a switch of its own
    m_enabled.reset();
    m_refused = false;
    endKeepWaits();
    startDetached(read());
}

void X11AccessibilityStatus::switched(bool on) {
    const std::optional<bool> before = m_enabled;
    m_enabled = on;
    if (on) {
        m_refused = false;
        m_state = AccessibilityState::on;
        // switched on while we run: the applications open now may not follow
        if (before == false)
            startDetached(findUnseen(m_windowedPids()));
        tellChange();
        return;
    }
    m_state = m_refused ? AccessibilityState::refused : AccessibilityState::off;
    tellChange();
    ++m_fallBacks;
    endKeepWaits();
}

struct X11AccessibilityStatus::KeepAwaiter {
    X11AccessibilityStatus &status;
    bool await_ready() const noexcept { return status.m_waits.ended(); }
    void await_suspend(std::coroutine_handle<> handle) {
        X11AccessibilityStatus *self = &status;
        auto id = std::make_shared<HeldWaits::Id>(0);
        // ended by the holder (we are going): the entry and its timer go, the holder resumes
        *id = self->m_waits.hold(handle, [self, id, clockAlive = self->m_clock.watch()] {
            const auto it = std::find_if(self->m_keepWaits.begin(), self->m_keepWaits.end(),
                                         [&](const KeepWait &wait) { return wait.id == *id; });
            if (it == self->m_keepWaits.end())
                return;
            if (clockAlive)
                self->m_clock.cancel(it->timer);
            self->m_keepWaits.erase(it);
        });
        const Clock::TimerId timer =
            self->m_clock.schedule(keepDeadline, [self, held = *id] { self->endKeepWait(held); });
        self->m_keepWaits.push_back({*id, handle, timer});
    }
    void await_resume() const noexcept {}
};

X11AccessibilityStatus::KeepAwaiter X11AccessibilityStatus::keptOrFellBack() { return KeepAwaiter{*this}; }

void X11AccessibilityStatus::endKeepWait(HeldWaits::Id id) {
    const auto it =
        std::find_if(m_keepWaits.begin(), m_keepWaits.end(), [id](const KeepWait &wait) { return wait.id == id; });
    if (it == m_keepWaits.end())
        return;
    const KeepWait wait = *it;
    m_keepWaits.erase(it);
    // (a timer that fired is unknown to the clock now, and ignored)
    m_clock.cancel(wait.timer);
    if (m_waits.release(wait.id))
        wait.handle.resume();
}

void X11AccessibilityStatus::endKeepWaits() {
    while (!m_keepWaits.empty())
        endKeepWait(m_keepWaits.front().id);
}

QCoro::Task<AccessibilityState> X11AccessibilityStatus::switchOn() {
    const Lifetime::Watch alive = m_lifetime.watch();
    // Until it ends, the state shown stays the one before: the launcher says "on" before it may
    // fall back, and a switch-on says "on" only once it stuck.
    ++m_switchingOn;
    co_await trySwitchOn();
    if (!alive)
        co_return AccessibilityState::noBus;
    --m_switchingOn;
    tellChange();
    co_return m_state;
}

QCoro::Task<> X11AccessibilityStatus::trySwitchOn() {
    const Lifetime::Watch alive = m_lifetime.watch();
    QDBusMessage set = QDBusMessage::createMethodCall(busService, busPath, propertiesInterface, QStringLiteral("Set"));
    set << statusInterface << isEnabled << QVariant::fromValue(QDBusVariant(true));
    const int fallBacksBefore = m_fallBacks;
    const std::optional<QDBusMessage> setAnswer = co_await ask(set);
    if (!alive)
        co_return;
    if (!setAnswer || setAnswer->type() != QDBusMessage::ReplyMessage) {
        const QString error = setAnswer ? setAnswer->errorName() : QString();
        if (!setAnswer || error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
            error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
            learn(setAnswer.value_or(QDBusMessage()));
            co_return;
        }
    }
    // Whether it stuck: a launcher without a settings service answers the Set, then falls back
    // once its settings service refused, so a read at once may still see our value.
    if (setAnswer->type() == QDBusMessage::ReplyMessage && m_fallBacks == fallBacksBefore) {
        co_await keptOrFellBack();
        if (!alive)
            co_return;
    }
    ++m_reads;
    QDBusMessage get = QDBusMessage::createMethodCall(busService, busPath, propertiesInterface, QStringLiteral("Get"));
    get << statusInterface << isEnabled;
    const std::optional<QDBusMessage> answer = co_await ask(get);
    if (!alive)
        co_return;
    if (answer && answer->type() == QDBusMessage::ReplyMessage && !answer->arguments().isEmpty() &&
        !flagOf(answer->arguments().constFirst()).value_or(false)) {
        m_refused = true;
        Diagnostics::write(QStringLiteral("accessibility: the session did not keep accessibility switched on"));
    }
    learn(answer.value_or(QDBusMessage()));
    co_return;
}

QList<std::int32_t> X11AccessibilityStatus::unseenApplications() const {
    QList<std::int32_t> pids;
    for (const std::int32_t pid : m_unseen) {
        if (processExists(pid))
            pids.append(pid);
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

QCoro::Task<> X11AccessibilityStatus::findUnseen(QSet<std::int32_t> open) {
    const Lifetime::Watch alive = m_lifetime.watch();
    open.remove(std::int32_t(QCoreApplication::applicationPid()));
    if (open.isEmpty())
        co_return;
    co_await m_waits.sleep(joinGrace);
    if (!alive)
        co_return;
    if (m_enabled != true) {
        ++m_lookups;
        co_return;
    }
    const std::optional<QSet<std::int32_t>> onBus = co_await pidsOnBus();
    if (!alive)
        co_return;
    ++m_lookups;
    // without the registry's list nothing can be told apart: nobody counts as unseen
    if (!onBus || m_enabled != true)
        co_return;
    for (const std::int32_t pid : open) {
        if (!onBus->contains(pid) && processExists(pid))
            m_unseen.insert(pid);
    }
    if (m_unseen.isEmpty())
        co_return;
    tellChange();
    Diagnostics::write(QStringLiteral("accessibility: %1 applications open before the switch are not on the bus")
                           .arg(m_unseen.size()));
    if (!m_exitCheck.isActive())
        m_exitCheck.start(m_clock, exitCheckPeriod, [this] { dropExited(); });
    if (!m_told) {
        m_told = true;
        onUnseen();
    }
}

void X11AccessibilityStatus::dropExited() {
    for (auto it = m_unseen.begin(); it != m_unseen.end();) {
        if (processExists(*it))
            ++it;
        else
            it = m_unseen.erase(it);
    }
    if (m_unseen.isEmpty())
        m_exitCheck.cancel();
    tellChange();
}

QCoro::Task<std::optional<QSet<std::int32_t>>> X11AccessibilityStatus::pidsOnBus() {
    const Lifetime::Watch alive = m_lifetime.watch();
    std::optional<QSet<std::int32_t>> pids;
    const std::optional<QDBusMessage> address =
        co_await ask(QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("GetAddress")));
    if (!alive || !address || address->type() != QDBusMessage::ReplyMessage || address->arguments().isEmpty())
        co_return pids;
    const QString where = address->arguments().constFirst().toString();
    const QString name = QStringLiteral("tavlo-atspi-status-%1").arg(quintptr(this));
    const BusConnection made = co_await connectWhenAnswering(m_waits, where, name, callDeadline);
    if (!alive || !made.connection)
        co_return pids;
    const QDBusConnection bus = *made.connection;
    const auto call = [&](QDBusMessage message) {
        return heldCall(m_waits, bus, std::move(message), callDeadline, callDeadline + Clock::milliseconds(200));
    };
    QDBusMessage children =
        QDBusMessage::createMethodCall(registryService, rootPath, accessibleInterface, QStringLiteral("GetChildren"));
    auto childrenCall = call(children);
    const std::optional<QDBusMessage> list = co_await std::move(childrenCall);
    QStringList services;
    if (alive && list && list->type() == QDBusMessage::ReplyMessage && !list->arguments().isEmpty()) {
        pids.emplace();
        if (const std::optional<QList<ObjectRef>> refs = refsOf(list->arguments().constFirst()))
            for (const ObjectRef &ref : *refs)
                services.append(ref.service);
    }
    for (const QString &service : services) {
        if (!alive)
            break;
        QDBusMessage question = QDBusMessage::createMethodCall(dbusService, dbusPath, dbusInterface,
                                                               QStringLiteral("GetConnectionUnixProcessID"));
        question << service;
        auto pidCall = call(question);
        const std::optional<QDBusMessage> pid = co_await std::move(pidCall);
        if (pid && pid->type() == QDBusMessage::ReplyMessage && !pid->arguments().isEmpty())
            pids->insert(std::int32_t(pid->arguments().constFirst().toUInt()));
    }
    QDBusConnection::disconnectFromBus(name);
    co_return pids;
}
