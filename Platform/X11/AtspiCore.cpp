#include "Platform/X11/AtspiCore.h"

#include "Base/Deadline.h"
#include "Base/Detached.h"
#include "Base/Diagnostics.h"
#include "Platform/X11/DBusServerProbe.h"
#include "Platform/X11/DBusValue.h"
#include "Platform/X11/HeldCall.h"
#include "Platform/X11/X11Accessibility.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Windows.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <algorithm>
#include <cmath>

namespace {

// The bus takes its time-outs in whole milliseconds.
int timeoutMs(Clock::Duration timeout) { return std::max(1, int(std::lround(Clock::toSeconds(timeout) * 1000.0))); }

// The bus's own time-out on a call only ends one our deadline already gave up on, so a peer
// that never answers doesn't keep its calls open for long.
constexpr Clock::Duration lateReplyMargin = Clock::milliseconds(2000);

Clock::Duration busTimeoutFor(Clock::Duration timeout) {
    return Clock::milliseconds(timeoutMs(timeout)) + lateReplyMargin;
}

std::optional<StateSet> statesOf(const QVariant &value) {
    QList<std::uint32_t> words;
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentSignature() != QLatin1String("au"))
            return std::nullopt;
        argument >> words;
    } else if (value.canConvert<QList<std::uint32_t>>()) {
        words = value.value<QList<std::uint32_t>>();
    } else {
        return std::nullopt;
    }
    StateSet set;
    for (qsizetype i = 0; i < std::min<qsizetype>(words.size(), 2); ++i)
        set.bits |= std::uint64_t(words[i]) << (32 * i);
    return set;
}

// D-Bus failures in the accessibility vocabulary.
AXError errorOf(const QDBusError &error) {
    switch (error.type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return AXError::cannotComplete;
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
        return AXError::invalidElement;
    case QDBusError::Disconnected:
        return AXError::apiDisabled;
    default:
        break;
    }
    if (error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return AXError::invalidElement;
    return AXError::failure;
}

} // namespace

std::optional<QList<ObjectRef>> refsOf(const QVariant &value) {
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("a(so)"))
        return std::nullopt;
    QList<ObjectRef> refs;
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        refs.append(ObjectRef{service, path.path()});
    }
    argument.endArray();
    return refs;
}

namespace {

// The a(so) an answer carries first; none when it carries none or something else.
std::optional<QList<ObjectRef>> refsIn(const CallResult &result) {
    return result.arguments.isEmpty() ? std::nullopt : refsOf(result.arguments[0]);
}

} // namespace

// A Collection match rule, (aiia{ss}iaiiasib): the states wanted (bit words) and how they match,
// the same for attributes, roles and interfaces, and whether the rule is inverted. Every part
// left empty matches as "all" (1): an empty part matched in any other way matches nothing.
struct AtspiMatchRule {
    QList<int> states;
    int stateMatch = 1;
    QMap<QString, QString> attributes;
    int attributeMatch = 1;
    QList<int> roles;
    int roleMatch = 1;
    QStringList interfaces;
    int interfaceMatch = 1;
    bool invert = false;
};
Q_DECLARE_METATYPE(AtspiMatchRule)
QDBusArgument &operator<<(QDBusArgument &argument, const AtspiMatchRule &rule);
const QDBusArgument &operator>>(const QDBusArgument &argument, AtspiMatchRule &rule);

QDBusArgument &operator<<(QDBusArgument &argument, const AtspiMatchRule &rule) {
    argument.beginStructure();
    argument << rule.states << rule.stateMatch;
    argument.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
    for (auto it = rule.attributes.cbegin(); it != rule.attributes.cend(); ++it) {
        argument.beginMapEntry();
        argument << it.key() << it.value();
        argument.endMapEntry();
    }
    argument.endMap();
    argument << rule.attributeMatch << rule.roles << rule.roleMatch << rule.interfaces << rule.interfaceMatch
             << rule.invert;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, AtspiMatchRule &rule) {
    argument.beginStructure();
    argument >> rule.states >> rule.stateMatch >> rule.attributes >> rule.attributeMatch >> rule.roles >>
        rule.roleMatch >> rule.interfaces >> rule.interfaceMatch >> rule.invert;
    argument.endStructure();
    return argument;
}

namespace {

// The rule of the focused state alone, as a call argument.
QVariant focusedRule() {
    static const bool registered = [] {
        qDBusRegisterMetaType<AtspiMatchRule>();
        return true;
    }();
    (void)registered;
    AtspiMatchRule rule;
    rule.states = {1 << int(AtspiState::focused), 0};
    return QVariant::fromValue(rule);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The connection

std::optional<QDBusConnection> AtspiCore::connected() {
    if (!m_connection)
        return std::nullopt;
    if (m_connection->isConnected())
        return m_connection;
    Diagnostics::write(QStringLiteral("accessibility: the accessibility bus connection was lost"));
    dropBus();
    return std::nullopt;
}

QCoro::Task<std::optional<QDBusConnection>> AtspiCore::bus() {
    const std::shared_ptr<AtspiCore> keep = shared_from_this();
    if (closed())
        co_return std::nullopt;
    if (std::optional<QDBusConnection> now = connected())
        co_return now;
    if (m_connecting.busy) {
        auto attempt = m_connecting.ended();
        co_await attempt;
        co_return connected();
    }
    m_connecting.busy = true;
    std::optional<QDBusConnection> made = co_await connectBus();
    m_connecting.open();
    co_return made;
}

QCoro::Task<std::optional<QDBusMessage>> AtspiCore::askLauncher(QDBusMessage message) {
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        co_return std::nullopt;
    auto answer = heldCall(m_waits, session, std::move(message), launcherDeadline, busTimeoutFor(launcherDeadline));
    co_return co_await std::move(answer);
}

void AtspiCore::unreachable(const QString &message) {
    if (!m_reportedUnreachable)
        Diagnostics::write(message);
    m_reportedUnreachable = true;
}

QCoro::Task<std::optional<QDBusConnection>> AtspiCore::connectBus() {
    const std::shared_ptr<AtspiCore> keep = shared_from_this();
    const std::optional<QDBusMessage> answer = co_await askLauncher(
        QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("GetAddress")));
    if (closed())
        co_return std::nullopt;
    if (!answer || answer->type() != QDBusMessage::ReplyMessage || answer->arguments().isEmpty() ||
        answer->arguments().constFirst().toString().isEmpty()) {
        unreachable(QStringLiteral("accessibility: no accessibility bus (%1)")
                        .arg(answer ? answer->errorName() : QStringLiteral("no answer")));
        co_return std::nullopt;
    }
    const QString address = answer->arguments().constFirst().toString();
    // (only one connection is made at a time: bus() lets one attempt run)
    const QString name = QStringLiteral("tavlo-atspi-%1-%2").arg(quintptr(this)).arg(++m_generation);
    BusConnection made = co_await connectWhenAnswering(m_waits, address, name, launcherDeadline);
    if (closed())
        co_return std::nullopt;
    if (!made.connection) {
        unreachable(QStringLiteral("accessibility: the accessibility bus ") + made.failure);
        co_return std::nullopt;
    }
    QDBusConnection connection = *made.connection;
    m_busName = name;
    m_connection = connection;
    m_reportedUnreachable = false;
    connection.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                       QStringLiteral("StateChanged"), this, SLOT(onStateChanged(QDBusMessage)));
    if (m_followers > 0)
        registerFocusEvents(connection);
    co_return connection;
}

std::shared_ptr<void> AtspiCore::follow() {
    if (++m_followers == 1) {
        if (const std::optional<QDBusConnection> now = connected())
            registerFocusEvents(*now);
        else
            learn(); // registers once connected
    }
    return std::shared_ptr<void>(nullptr, [core = weak()](void *) {
        if (const std::shared_ptr<AtspiCore> held = core.lock())
            held->unfollow();
    });
}

void AtspiCore::unfollow() {
    if (--m_followers > 0)
        return;
    const bool wasRegistered = std::exchange(m_registered, false);
    m_followed.reset();
    ++m_focusChanges; // what was followed is no longer known
    if (const std::optional<QDBusConnection> now = connected(); now && wasRegistered)
        deregisterFocusEvents(*now);
}

void AtspiCore::deregisterFocusEvents(QDBusConnection connection) {
    QDBusMessage message = QDBusMessage::createMethodCall(registryService, registryPath, registryInterface,
                                                          QStringLiteral("DeregisterEvent"));
    message << QStringLiteral("object:state-changed:focused");
    auto *watcher = new QDBusPendingCallWatcher(
        connection.asyncCall(message, timeoutMs(X11Accessibility::defaultMessagingTimeout)), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        if (done->isError())
            Diagnostics::write(
                QStringLiteral("accessibility: the registry kept the focus events (%1)").arg(done->error().name()));
    });
}

void AtspiCore::registerFocusEvents(QDBusConnection connection) {
    // Toolkits send focus events only while someone has registered for them. Registries before
    // 2.48 take the event alone, later ones also properties and a bus name. Sent without
    // waiting: a registry that doesn't answer must not hold the caller.
    const QString event = QStringLiteral("object:state-changed:focused");
    const auto send = [connection](const QVariantList &arguments) {
        QDBusMessage reg = QDBusMessage::createMethodCall(registryService, registryPath, registryInterface,
                                                          QStringLiteral("RegisterEvent"));
        reg.setArguments(arguments);
        return new QDBusPendingCallWatcher(
            connection.asyncCall(reg, timeoutMs(X11Accessibility::defaultMessagingTimeout)));
    };
    // Counted as followed once the registry confirmed it, on this connection, with a lease still
    // held; one confirmed after the last lease went is taken back.
    const int generation = m_generation;
    const auto registered = [this, generation, connection] {
        if (generation != m_generation)
            return;
        if (m_followers > 0) {
            m_registered = true;
            ++m_focusChanges; // the focus seen from now on
        } else {
            deregisterFocusEvents(connection);
        }
    };
    QDBusPendingCallWatcher *first = send({event});
    first->setParent(this);
    connect(first, &QDBusPendingCallWatcher::finished, this,
            [this, send, event, registered](QDBusPendingCallWatcher *watcher) {
                watcher->deleteLater();
                if (!watcher->isError()) {
                    registered();
                    return;
                }
                QDBusPendingCallWatcher *second = send({event, QStringList(), QString()});
                second->setParent(this);
                connect(second, &QDBusPendingCallWatcher::finished, this, [registered](QDBusPendingCallWatcher *again) {
                    again->deleteLater();
                    if (again->isError())
                        Diagnostics::write(QStringLiteral("accessibility: the registry refused the focus events (%1)")
                                               .arg(again->error().name()));
                    else
                        registered();
                });
            });
}

void AtspiCore::dropBus() {
    if (m_busName.isEmpty())
        return;
    QDBusConnection(m_busName).disconnect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                                          QStringLiteral("StateChanged"), this, SLOT(onStateChanged(QDBusMessage)));
    m_connection.reset();
    QDBusConnection::disconnectFromBus(m_busName);
    m_busName.clear();
    // Unique names belong to one bus.
    m_pidByService.clear();
    m_appByPid.clear();
    m_fieldByService.clear();
    m_followed.reset();
    m_enabled.reset();
    m_registered = false;
    ++m_focusChanges; // what a new connection follows is another story
}

QCoro::Task<std::optional<bool>> AtspiCore::sessionEnabled() {
    const std::shared_ptr<AtspiCore> keep = shared_from_this();
    if (m_enabled || m_reading.busy) {
        // a read under way answers for this call too
        auto reading = m_reading.ended();
        co_await reading;
        const std::optional<bool> known = m_enabled;
        co_return known;
    }
    // Read once; from then on the launcher's change signal keeps it.
    m_reading.busy = true;
    const int changes = m_enabledChanges;
    QDBusMessage get = QDBusMessage::createMethodCall(busService, busPath, propertiesInterface, QStringLiteral("Get"));
    get << statusInterface << QStringLiteral("IsEnabled");
    const std::optional<QDBusMessage> answer = co_await askLauncher(get);
    // a change announced meanwhile knows better
    if (changes == m_enabledChanges && answer && answer->type() == QDBusMessage::ReplyMessage &&
        !answer->arguments().isEmpty()) {
        const QVariant value = unwrapVariant(answer->arguments().constFirst());
        m_enabled = value.metaType() == QMetaType::fromType<bool>() && value.toBool();
    }
    m_reading.open();
    const std::optional<bool> known = m_enabled;
    co_return known;
}

QCoro::Task<> AtspiCore::enable() {
    const std::shared_ptr<AtspiCore> keep = shared_from_this();
    if (co_await sessionEnabled() == false)
        co_await setSessionEnabled();
}

QCoro::Task<bool> AtspiCore::trusted() {
    const std::shared_ptr<AtspiCore> keep = shared_from_this();
    if (!x11.extensions().xtest)
        co_return false;
    const std::optional<QDBusConnection> connection = co_await bus();
    if (!connection)
        co_return false;
    co_return co_await sessionEnabled() == true;
}

bool AtspiCore::trustedAsKnown() {
    if (!x11.extensions().xtest)
        return false;
    if (connected() && m_enabled)
        return *m_enabled;
    learn();
    return false;
}

void AtspiCore::learn() {
    if (m_connecting.busy || m_reading.busy)
        return;
    startDetached(trusted());
}

void AtspiCore::followSessionSwitch() {
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        return;
    session.connect(busService, busPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                    SLOT(onStatusChanged(QDBusMessage)));
    auto *watcher = new QDBusServiceWatcher(busService, session, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &AtspiCore::onLauncherChanged);
}

void AtspiCore::onStatusChanged(const QDBusMessage &message) {
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || arguments[0].toString() != statusInterface)
        return;
    ++m_enabledChanges;
    const QVariantMap changed = qdbus_cast<QVariantMap>(arguments[1]);
    if (const auto it = changed.constFind(QStringLiteral("IsEnabled")); it != changed.constEnd()) {
        const QVariant value = unwrapVariant(*it);
        m_enabled = value.metaType() == QMetaType::fromType<bool>() && value.toBool();
    }
    if (arguments.size() >= 3 && arguments[2].toStringList().contains(QStringLiteral("IsEnabled")))
        m_enabled.reset();
}

QCoro::Task<bool> AtspiCore::setSessionEnabled() {
    const std::shared_ptr<AtspiCore> keep = shared_from_this();
    QDBusMessage set = QDBusMessage::createMethodCall(busService, busPath, propertiesInterface, QStringLiteral("Set"));
    set << statusInterface << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
    const std::optional<QDBusMessage> answer = co_await askLauncher(set);
    if (!answer || answer->type() != QDBusMessage::ReplyMessage)
        co_return false;
    ++m_enabledChanges;
    m_enabled = true;
    co_return true;
}

namespace {

QCoro::Task<CallResult> answerOf(SharedTask<CallResult> read) {
    CallResult answer = co_await read;
    co_return answer;
}

// What a read asks, as a key; none for a call that changes something or whose arguments don't
// say themselves plainly.
std::optional<QString> readKey(const ObjectRef &target, const QString &interface, const QString &method,
                               const QVariantList &arguments) {
    static const QStringList reads = {QStringLiteral("GetRole"),      QStringLiteral("GetRoleName"),
                                      QStringLiteral("GetState"),     QStringLiteral("GetInterfaces"),
                                      QStringLiteral("GetText"),      QStringLiteral("GetNSelections"),
                                      QStringLiteral("GetSelection"), QStringLiteral("Get"),
                                      QStringLiteral("GetChildren"),  QStringLiteral("GetChildAtIndex")};
    if (!reads.contains(method))
        return std::nullopt;
    QStringList parts{target.service, target.path, interface, method};
    for (const QVariant &argument : arguments) {
        const QMetaType type = argument.metaType();
        if (type != QMetaType::fromType<int>() && type != QMetaType::fromType<uint>() &&
            type != QMetaType::fromType<QString>())
            return std::nullopt;
        parts << QString::fromLatin1(type.name()) + QLatin1Char(':') + argument.toString();
    }
    return parts.join(QLatin1Char('\n'));
}

} // namespace

QCoro::Task<CallResult> AtspiCore::call(ObjectRef target, QString interface, QString method, QVariantList arguments,
                                        Clock::Duration timeout) {
    const std::shared_ptr<AtspiCore> keep = shared_from_this();
    const std::optional<QString> key = readKey(target, interface, method, arguments);
    if (!key) {
        CallResult result =
            co_await send(std::move(target), std::move(interface), std::move(method), std::move(arguments), timeout);
        co_return result;
    }
    // The same read out already, under a deadline of its own: its answer is taken within ours,
    // and where it ended sooner unanswered, the rest of our time goes to a read of our own.
    const Clock::Duration deadline = clock.now() + timeout;
    if (const auto out = m_readsOut.constFind(*key); out != m_readsOut.constEnd() && !out->isDone()) {
        const std::optional<CallResult> answer = co_await withDeadline(clock, timeout, answerOf(*out));
        if (!answer)
            co_return CallResult{AXError::cannotComplete, {}};
        if (answer->error != AXError::cannotComplete || clock.now() >= deadline || closed())
            co_return *answer;
        CallResult own = co_await call(std::move(target), std::move(interface), std::move(method), std::move(arguments),
                                       deadline - clock.now());
        co_return own;
    }
    const SharedTask<CallResult> read(
        send(std::move(target), std::move(interface), std::move(method), std::move(arguments), timeout));
    m_readsOut.insert(*key, read);
    const CallResult result = co_await read;
    m_readsOut.remove(*key);
    co_return result;
}

QCoro::Task<CallResult> AtspiCore::send(ObjectRef target, QString interface, QString method, QVariantList arguments,
                                        Clock::Duration timeout) {
    const std::shared_ptr<AtspiCore> keep = shared_from_this();
    // The connection as made, not asked whether it still is: libdbus answers that under the lock
    // its own thread holds while it reads, and a call on a lost connection says so (below).
    std::optional<QDBusConnection> connection = m_connection;
    if (!connection)
        connection = co_await bus();
    if (closed())
        co_return CallResult{AXError::invalidElement, {}};
    if (!connection)
        co_return CallResult{AXError::apiDisabled, {}};
    QDBusMessage message = QDBusMessage::createMethodCall(target.service, target.path, interface, method);
    message.setArguments(arguments);
    if (destinations.size() >= X11Accessibility::callRecordLimit)
        destinations.removeFirst();
    destinations.append(target.service);
    const int generation = m_generation;
    auto pending = heldCall(m_waits, *connection, std::move(message), timeout, busTimeoutFor(timeout));
    const std::optional<QDBusMessage> answer = co_await std::move(pending);
    if (closed())
        co_return CallResult{AXError::invalidElement, {}};
    if (!answer)
        co_return CallResult{AXError::cannotComplete, {}};
    if (answer->type() == QDBusMessage::ReplyMessage)
        co_return CallResult{AXError::success, answer->arguments()};
    const AXError error = errorOf(QDBusError(*answer));
    // the connection this call went out on is gone (not one made since)
    if (error == AXError::apiDisabled && generation == m_generation) {
        Diagnostics::write(QStringLiteral("accessibility: the accessibility bus connection was lost"));
        dropBus();
    }
    co_return CallResult{error, {}};
}

QCoro::Task<CallResult> AtspiCore::property(ObjectRef target, QString interface, QString name,
                                            Clock::Duration timeout) {
    const QVariantList arguments{interface, name};
    CallResult result =
        co_await call(std::move(target), propertiesInterface, QStringLiteral("Get"), arguments, timeout);
    if (result.ok() && !result.arguments.isEmpty())
        result.arguments[0] = unwrapVariant(result.arguments[0]);
    co_return result;
}

QCoro::Task<std::pair<AXError, StateSet>> AtspiCore::states(ObjectRef target, Clock::Duration timeout) {
    const CallResult result =
        co_await call(std::move(target), accessibleInterface, QStringLiteral("GetState"), QVariantList(), timeout);
    if (!result.ok())
        co_return std::pair{result.error, StateSet{}};
    const std::optional<StateSet> set = result.arguments.isEmpty() ? std::nullopt : statesOf(result.arguments[0]);
    if (!set)
        co_return std::pair{AXError::failure, StateSet{}};
    if (set->has(AtspiState::defunct))
        co_return std::pair{AXError::invalidElement, *set};
    co_return std::pair{AXError::success, *set};
}

QCoro::Task<std::pair<AXError, QList<ObjectRef>>> AtspiCore::children(ObjectRef target, Clock::Duration timeout) {
    const CallResult result =
        co_await call(std::move(target), accessibleInterface, QStringLiteral("GetChildren"), QVariantList(), timeout);
    if (!result.ok())
        co_return std::pair{result.error, QList<ObjectRef>{}};
    const std::optional<QList<ObjectRef>> refs = refsIn(result);
    if (!refs)
        co_return std::pair{AXError::failure, QList<ObjectRef>{}};
    co_return std::pair{AXError::success, *refs};
}

QCoro::Task<std::optional<std::int32_t>> AtspiCore::pidOf(QString service) {
    const std::shared_ptr<AtspiCore> keep = shared_from_this();
    if (const auto it = m_pidByService.constFind(service); it != m_pidByService.constEnd())
        co_return *it;
    const ObjectRef bus{dbusService, dbusPath};
    const CallResult result = co_await call(bus, dbusInterface, QStringLiteral("GetConnectionUnixProcessID"),
                                            QVariantList() << service, X11Accessibility::defaultMessagingTimeout);
    if (!result.ok() || result.arguments.isEmpty())
        co_return std::nullopt;
    bool ok = false;
    const qlonglong pid = result.arguments[0].toLongLong(&ok);
    if (!ok || pid <= 0 || pid > INT32_MAX)
        co_return std::nullopt;
    m_pidByService.insert(service, std::int32_t(pid));
    co_return std::int32_t(pid);
}

QCoro::Task<std::optional<QString>> AtspiCore::applicationService(std::int32_t pid) {
    const std::shared_ptr<AtspiCore> keep = shared_from_this();
    if (const auto it = m_appByPid.constFind(pid); it != m_appByPid.constEnd())
        co_return *it;
    // A miss: look through the registry's desktop again, asking for the owners all at once.
    const ObjectRef desktop{registryService, rootPath};
    const std::pair<AXError, QList<ObjectRef>> apps =
        co_await children(desktop, X11Accessibility::defaultMessagingTimeout);
    if (apps.first != AXError::success)
        co_return std::nullopt;
    std::vector<std::pair<QString, QCoro::Task<std::optional<std::int32_t>>>> owners;
    owners.reserve(std::size_t(apps.second.size()));
    for (const ObjectRef &app : apps.second)
        owners.emplace_back(app.service, pidOf(app.service));
    for (auto &[service, owner] : owners) {
        const std::optional<std::int32_t> found = co_await std::move(owner);
        if (found)
            m_appByPid.insert(*found, service);
    }
    if (const auto it = m_appByPid.constFind(pid); it != m_appByPid.constEnd())
        co_return *it;
    co_return std::nullopt;
}

QCoro::Task<AXResult> AtspiCore::focusedElement(std::optional<std::int32_t> pid, Clock::Duration timeout) {
    const std::shared_ptr<AtspiCore> keep = shared_from_this();
    if (!co_await trusted())
        co_return AXResult{AXError::apiDisabled, {}};
    // The session's focus is inside the active window. An application whose window was just
    // deactivated may not have handled that yet and still says its field is focused.
    std::optional<std::int32_t> inFront = pid;
    if (!inFront)
        if (const std::optional<xcb_window_t> active = X11Windows::activeWindow(x11); active && *active)
            inFront = X11Windows::pidOf(x11, *active);
    // The followed focus is used as it is, confirmed by one call: its state.
    if (m_followed) {
        const ObjectRef followed = *m_followed;
        const std::optional<std::int32_t> owner = co_await pidOf(followed.service);
        if (owner && (!inFront || *owner == *inFront)) {
            if (*owner == ownPid)
                co_return ownFocusedElement(weak(), ownPid);
            const std::pair<AXError, StateSet> state = co_await states(followed, timeout);
            if (state.first == AXError::success && state.second.has(AtspiState::focused))
                co_return AXResult{AXError::success, elementFor(followed, *owner)};
            // An application that doesn't answer wouldn't answer a walk either.
            if (state.first == AXError::cannotComplete)
                co_return AXResult{state.first, {}};
        }
    }
    // Not followed (nobody dictates): the session's focus is looked up in the application that
    // has the active window.
    if (!inFront)
        co_return AXResult{AXError::noValue, {}};
    const std::int32_t owner = *inFront;
    if (owner == ownPid)
        co_return ownFocusedElement(weak(), ownPid);
    const std::optional<QString> service = co_await applicationService(owner);
    if (!service)
        co_return AXResult{AXError::noValue, {}};
    co_return co_await walk(*service, owner, timeout);
}

QCoro::Task<AXResult> AtspiCore::walk(QString service, std::int32_t pid, Clock::Duration timeout) {
    const std::shared_ptr<AtspiCore> keep = shared_from_this();
    const Clock::Duration deadline = clock.now() + timeout;
    const auto remaining = [&] { return deadline - clock.now(); };

    // The field found last time in this application, confirmed by its state (asked with the
    // windows): a walk costs a round trip per node, and one insertion looks the focus up several
    // times.
    const std::optional<ObjectRef> remembered =
        m_fieldByService.contains(service) ? std::optional(m_fieldByService.value(service)) : std::nullopt;
    std::optional<QCoro::Task<std::pair<AXError, StateSet>>> rememberedRead;
    if (remembered)
        rememberedRead.emplace(states(*remembered, timeout));
    const ObjectRef root{service, rootPath};
    QCoro::Task<std::pair<AXError, QList<ObjectRef>>> windowsRead = children(root, timeout);
    if (rememberedRead) {
        const std::pair<AXError, StateSet> state = co_await std::move(*rememberedRead);
        if (state.first == AXError::success && state.second.has(AtspiState::focused)) {
            (void)co_await std::move(windowsRead);
            co_return AXResult{AXError::success, elementFor(*remembered, pid)};
        }
    }
    const std::pair<AXError, QList<ObjectRef>> windows = co_await std::move(windowsRead);
    if (windows.first != AXError::success) {
        if (windows.first == AXError::invalidElement)
            forgetApplication(pid);
        co_return AXResult{windows.first, {}};
    }
    // The toolkit's own search first, in the active window: one call where the walk makes one
    // per node, so a big tree (LibreOffice's, whose document manages its descendants) is no
    // harder than a small one. A toolkit without it (Qt's) is walked.
    std::vector<std::pair<ObjectRef, QCoro::Task<std::pair<AXError, StateSet>>>> windowStates;
    for (const ObjectRef &window : windows.second)
        if (window.service == service)
            windowStates.emplace_back(window, states(window, timeout));
    std::optional<ObjectRef> active;
    bool answering = true;
    for (auto &[window, read] : windowStates) {
        const std::pair<AXError, StateSet> state = co_await std::move(read);
        if (state.first == AXError::cannotComplete)
            answering = false;
        if (!active && state.first == AXError::success && state.second.has(AtspiState::active))
            active = window;
    }
    // an application that didn't answer in time says so: it may have a field a slower look finds
    if (!answering)
        co_return AXResult{AXError::cannotComplete, {}};
    if (active && remaining() > Clock::Duration::zero()) {
        const std::pair<AXError, QList<ObjectRef>> found = co_await focusedWithin(*active, remaining());
        if (found.first == AXError::cannotComplete)
            co_return AXResult{AXError::cannotComplete, {}};
        // LibreOffice and Firefox say the panel around their document is focused too, ahead of
        // the paragraph or the editable section the keys go to: a focused element with text is
        // the field, a focused one without text the answer only when there is none. The matches
        // come in the tree's order, the containers first: the deepest is asked first, so a slow
        // answer costs the containers' turn, never the field's.
        std::optional<ObjectRef> focusedBox;
        for (auto it = found.second.crbegin(); it != found.second.crend(); ++it) {
            const ObjectRef &match = *it;
            if (match.service != service || remaining() <= Clock::Duration::zero())
                continue;
            QCoro::Task<std::pair<AXError, StateSet>> stateRead = states(match, remaining());
            QCoro::Task<std::optional<bool>> textRead = hasText(match, remaining());
            const std::pair<AXError, StateSet> confirmed = co_await std::move(stateRead);
            const std::optional<bool> text = co_await std::move(textRead);
            // a match that didn't answer may be the field: taking a container in its place
            // would name another element than the one the keys go to
            if (confirmed.first == AXError::cannotComplete)
                co_return AXResult{AXError::cannotComplete, {}};
            if (confirmed.first != AXError::success || !confirmed.second.has(AtspiState::focused))
                continue;
            if (!text)
                co_return AXResult{AXError::cannotComplete, {}};
            if (*text)
                co_return fieldFound(match, pid);
            focusedBox = match; // the outermost container is the answer when no field is
        }
        if (focusedBox)
            co_return AXResult{AXError::success, elementFor(*focusedBox, pid)};
        // nothing focused by the search's word, or no search: the walk has the last word
    }

    // Depth-first through the active windows, within the node budget and the messaging timeout.
    // A field the budget doesn't reach reads as not found.
    //
    // Qt's bridge says a widget is focused also when it passes its focus on to a child (a focus
    // proxy): KDE's editor view sits in such containers, "filler"s with no text. The first
    // focused element without text is kept, and the search goes on inside it alone for a focused
    // element with text, the field the keys go to; when there is none, the container is the
    // answer, and only once the search inside it is complete: a field not reached in time reads
    // as unanswered, never as the container (another element than the one a look found before);
    // one beyond the node budget as not found.
    struct Node {
        ObjectRef ref;
        bool window = false;
    };
    QList<Node> stack;
    for (auto it = windows.second.crbegin(); it != windows.second.crend(); ++it)
        if (it->service == service)
            stack.append(Node{*it, true});
    std::optional<ObjectRef> container;
    int visited = 0;
    const auto notFound = [&](AXError why) {
        if (container && why == AXError::success)
            return AXResult{AXError::success, elementFor(*container, pid)};
        return AXResult{why == AXError::success ? AXError::noValue : why, {}};
    };
    while (!stack.isEmpty()) {
        const Node node = stack.takeLast();
        if (remaining() <= Clock::Duration::zero())
            co_return notFound(AXError::cannotComplete);
        if (++visited > X11Accessibility::walkLimit)
            co_return notFound(AXError::noValue);
        // the node's state and children are independent: both asked at once
        QCoro::Task<std::pair<AXError, StateSet>> stateRead = states(node.ref, remaining());
        QCoro::Task<std::pair<AXError, QList<ObjectRef>>> childRead = children(node.ref, remaining());
        const std::pair<AXError, StateSet> state = co_await std::move(stateRead);
        const std::pair<AXError, QList<ObjectRef>> kids = co_await std::move(childRead);
        if (state.first == AXError::cannotComplete)
            co_return notFound(AXError::cannotComplete);
        if (state.first != AXError::success || (node.window && !state.second.has(AtspiState::active)))
            continue;
        if (state.second.has(AtspiState::focused)) {
            const std::optional<bool> text = co_await hasText(node.ref, remaining());
            if (!text)
                co_return notFound(AXError::cannotComplete);
            if (*text)
                co_return fieldFound(node.ref, pid);
            if (!container) {
                container = node.ref;
                stack.clear();
            }
        }
        if (kids.first == AXError::cannotComplete)
            co_return notFound(AXError::cannotComplete);
        for (auto it = kids.second.crbegin(); it != kids.second.crend(); ++it)
            if (it->service == service)
                stack.append(Node{*it, false});
    }
    co_return notFound(AXError::success);
}

QCoro::Task<std::optional<bool>> AtspiCore::hasText(ObjectRef target, Clock::Duration timeout) {
    const CallResult kinds =
        co_await call(std::move(target), accessibleInterface, QStringLiteral("GetInterfaces"), QVariantList(), timeout);
    if (kinds.error == AXError::cannotComplete)
        co_return std::nullopt;
    co_return kinds.ok() && !kinds.arguments.isEmpty() &&
        kinds.arguments[0].metaType() == QMetaType::fromType<QStringList>() &&
        kinds.arguments[0].toStringList().contains(textInterface);
}

QCoro::Task<std::pair<AXError, QList<ObjectRef>>> AtspiCore::focusedWithin(ObjectRef scope, Clock::Duration timeout) {
    // Collection.GetMatches: a rule of the focused state alone (the other parts empty, matched
    // as "all"), in the canonical order, at most a few, down through every descendant.
    constexpr std::uint32_t sortCanonical = 1;
    constexpr int most = 4;
    QVariantList arguments;
    arguments << focusedRule() << sortCanonical << most << true;
    const CallResult result =
        co_await call(std::move(scope), collectionInterface, QStringLiteral("GetMatches"), arguments, timeout);
    if (result.error == AXError::invalidElement || result.error == AXError::failure)
        // no such interface or method here (an error of the call itself, not of the element)
        co_return std::pair{AXError::attributeUnsupported, QList<ObjectRef>{}};
    if (!result.ok())
        co_return std::pair{result.error, QList<ObjectRef>{}};
    const std::optional<QList<ObjectRef>> refs = refsIn(result);
    if (!refs)
        co_return std::pair{AXError::attributeUnsupported, QList<ObjectRef>{}};
    co_return std::pair{AXError::success, *refs};
}

void AtspiCore::onStateChanged(const QDBusMessage &message) {
    const QList<QVariant> arguments = message.arguments();
    if (m_followers == 0 || arguments.size() < 2 || arguments[0].toString() != QLatin1String("focused"))
        return;
    ++m_focusChanges;
    if (arguments[1].toInt() == 1)
        m_followed = ObjectRef{message.service(), message.path()};
}
