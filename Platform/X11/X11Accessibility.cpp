#include "Platform/X11/X11Accessibility.h"

#include "Base/Diagnostics.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Windows.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QObject>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

const QString registryService = QStringLiteral("org.a11y.atspi.Registry");
const QString registryPath = QStringLiteral("/org/a11y/atspi/registry");
const QString registryInterface = QStringLiteral("org.a11y.atspi.Registry");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
const QString editableTextInterface = QStringLiteral("org.a11y.atspi.EditableText");
const QString applicationInterface = QStringLiteral("org.a11y.atspi.Application");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString busService = QStringLiteral("org.a11y.Bus");
const QString busPath = QStringLiteral("/org/a11y/bus");
const QString statusInterface = QStringLiteral("org.a11y.Status");
const QString dbusService = QStringLiteral("org.freedesktop.DBus");
const QString dbusPath = QStringLiteral("/org/freedesktop/DBus");
const QString dbusInterface = QStringLiteral("org.freedesktop.DBus");

// AT-SPI's state bits and roles that matter here (atspi-constants).
enum class AtspiState : int { active = 1, defunct = 6, editable = 7, focused = 12, multiLine = 17, singleLine = 26 };
enum AtspiRole : std::uint32_t {
    roleTerminal = 60,
    roleText = 61,
    rolePasswordText = 40,
    roleParagraph = 73,
    roleEntry = 79,
    roleDocumentText = 94,
};

struct StateSet {
    std::uint64_t bits = 0;
    bool has(AtspiState state) const { return (bits >> static_cast<int>(state)) & 1U; }
};

struct ObjectRef {
    QString service;
    QString path;
    bool operator==(const ObjectRef &) const = default;
};

struct CallResult {
    AXError error = AXError::success;
    QList<QVariant> arguments;
    bool ok() const { return error == AXError::success; }
};

int timeoutMs(double seconds) { return std::max(1, int(std::lround(seconds * 1000.0))); }

QVariant unwrap(const QVariant &value) {
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}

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

// The connection to the accessibility bus and what is known about it. Shared with the elements
// through weak pointers, so an element that outlives the backend answers invalidElement.
class AtspiCore : public QObject, public std::enable_shared_from_this<AtspiCore> {
    Q_OBJECT

public:
    explicit AtspiCore(X11Connection &x11) : x11(x11), ownPid(std::int32_t(QCoreApplication::applicationPid())) {
        followSessionSwitch();
    }
    ~AtspiCore() override {
        dropBus();
        QDBusConnection::sessionBus().disconnect(busService, busPath, propertiesInterface,
                                                 QStringLiteral("PropertiesChanged"), this,
                                                 SLOT(onStatusChanged(QDBusMessage)));
    }

    X11Connection &x11;
    const std::int32_t ownPid;
    QStringList destinations;

    std::weak_ptr<AtspiCore> weak() { return weak_from_this(); }
    const QString &busName() const { return m_busName; }

    bool sessionIsEnabled(bool *reachable = nullptr);
    bool setSessionEnabled();
    bool trusted() { return x11.extensions().xtest && bus() && sessionIsEnabled(); }

    CallResult call(const ObjectRef &target, const QString &interface, const QString &method,
                    const QVariantList &arguments, double timeout);
    CallResult property(const ObjectRef &target, const QString &interface, const QString &name, double timeout) {
        CallResult result = call(target, propertiesInterface, QStringLiteral("Get"), {interface, name}, timeout);
        if (result.ok() && !result.arguments.isEmpty())
            result.arguments[0] = unwrap(result.arguments[0]);
        return result;
    }
    std::pair<AXError, StateSet> states(const ObjectRef &target, double timeout);
    std::pair<AXError, QList<ObjectRef>> children(const ObjectRef &target, double timeout);

    std::optional<std::int32_t> pidOf(const QString &service);
    std::optional<QString> applicationService(std::int32_t pid);
    void forgetApplication(std::int32_t pid) { m_appByPid.remove(pid); }
    bool countsUtf16(const QString &service, double timeout);

    // The focused element of an application (`pid`), or of the whole session (nothing).
    AXResult focusedElement(std::optional<std::int32_t> pid, double timeout);
    AXResult focusedWindow(std::int32_t pid);

public slots:
    void onStateChanged(const QDBusMessage &message);
    void onStatusChanged(const QDBusMessage &message);
    void onLauncherChanged() { m_enabled.reset(); }

private:
    void followSessionSwitch();

    std::optional<QDBusConnection> bus();
    void dropBus();
    AXResult walk(const QString &service, std::int32_t pid, double timeout);
    AXElementRef elementFor(const ObjectRef &ref, std::int32_t pid);

    QString m_busName;
    int m_generation = 0;
    bool m_reportedUnreachable = false;
    QHash<QString, std::int32_t> m_pidByService;
    QHash<std::int32_t, QString> m_appByPid;
    QHash<QString, bool> m_utf16ByService;
    std::optional<ObjectRef> m_followed;
    // The session's IsEnabled as last read or announced; none until read, and again after the
    // bus launcher changed hands (a new one has a value of its own).
    std::optional<bool> m_enabled;
};

namespace {

// An element of another application, on the accessibility bus.
class AtspiElement final : public AXElement {
public:
    AtspiElement(std::weak_ptr<AtspiCore> core, ObjectRef ref, std::int32_t pid)
        : m_core(std::move(core)), m_ref(std::move(ref)), m_pid(pid) {}

    std::int32_t pid() const override { return m_pid; }
    const ObjectRef &ref() const { return m_ref; }
    AXResult copyAttribute(const QString &name) const override;
    bool isAttributeSettable(const QString &name) const override;
    AXError setAttribute(const QString &, const AXValue &) override { return AXError::attributeUnsupported; }
    void setMessagingTimeout(double seconds) override { m_timeout = seconds; }
    std::optional<bool> isSame(const AXElement &other) const override {
        const auto *atspi = dynamic_cast<const AtspiElement *>(&other);
        return atspi && atspi->m_ref == m_ref && atspi->m_pid == m_pid;
    }

private:
    double timeout() const { return m_timeout.value_or(X11Accessibility::defaultMessagingTimeout); }
    std::pair<AXError, QStringList> interfaces(AtspiCore &core) const;
    AXResult role(AtspiCore &core, bool subrole) const;
    AXResult text(AtspiCore &core, std::int64_t start, std::int64_t end) const;
    AXResult selection(AtspiCore &core, bool range) const;

    std::weak_ptr<AtspiCore> m_core;
    ObjectRef m_ref;
    std::int32_t m_pid;
    std::optional<double> m_timeout;
    mutable std::optional<QStringList> m_interfaces;
};

// Manual accessibility is the session's IsEnabled switch; it counts as done only when this call
// turned it on.
AXError enableByRequest(AtspiCore &core, const AXValue &value) {
    const auto *on = std::get_if<bool>(&value);
    if (!on)
        return AXError::illegalArgument;
    bool reachable = false;
    const bool enabled = core.sessionIsEnabled(&reachable);
    if (!reachable)
        return AXError::apiDisabled;
    if (!*on || enabled)
        return AXError::failure;
    return core.setSessionEnabled() ? AXError::success : AXError::failure;
}

// The whole session: its focused element is the one last reported focused, whoever owns it.
class SystemWideElement final : public AXElement {
public:
    explicit SystemWideElement(std::weak_ptr<AtspiCore> core) : m_core(std::move(core)) {}

    std::int32_t pid() const override { return 0; }
    AXResult copyAttribute(const QString &name) const override {
        const std::shared_ptr<AtspiCore> core = m_core.lock();
        if (!core)
            return {AXError::invalidElement, {}};
        if (name == AXName::focusedUIElement)
            return core->focusedElement(std::nullopt, m_timeout.value_or(X11Accessibility::defaultMessagingTimeout));
        return {AXError::attributeUnsupported, {}};
    }
    bool isAttributeSettable(const QString &) const override { return false; }
    AXError setAttribute(const QString &, const AXValue &) override { return AXError::attributeUnsupported; }
    void setMessagingTimeout(double seconds) override { m_timeout = seconds; }

private:
    std::weak_ptr<AtspiCore> m_core;
    std::optional<double> m_timeout;
};

// A top-level window, known from EWMH: only its title.
class WindowElement final : public AXElement {
public:
    WindowElement(std::weak_ptr<AtspiCore> core, std::int32_t pid, xcb_window_t window)
        : m_core(std::move(core)), m_pid(pid), m_window(window) {}

    std::int32_t pid() const override { return m_pid; }
    AXResult copyAttribute(const QString &name) const override {
        const std::shared_ptr<AtspiCore> core = m_core.lock();
        if (!core)
            return {AXError::invalidElement, {}};
        if (name != AXName::title)
            return {AXError::attributeUnsupported, {}};
        if (std::optional<QString> title = X11Windows::title(core->x11, m_window))
            return {AXError::success, std::move(*title)};
        return {AXError::noValue, {}};
    }
    bool isAttributeSettable(const QString &) const override { return false; }
    AXError setAttribute(const QString &, const AXValue &) override { return AXError::attributeUnsupported; }
    void setMessagingTimeout(double) override {}

private:
    std::weak_ptr<AtspiCore> m_core;
    std::int32_t m_pid;
    xcb_window_t m_window;
};

// An element of this process, answered by Qt's in-process accessibility (UTF-16 already).
class OwnElement final : public AXElement {
public:
    OwnElement(std::weak_ptr<AtspiCore> core, QAccessible::Id id, std::int32_t pid)
        : m_core(std::move(core)), m_id(id), m_pid(pid) {}

    std::int32_t pid() const override { return m_pid; }
    AXResult copyAttribute(const QString &name) const override {
        QAccessibleInterface *element = live();
        if (!element)
            return {AXError::invalidElement, {}};
        const QAccessible::State state = element->state();
        const bool password = element->role() == QAccessible::EditableText && state.passwordEdit;
        if (name == AXName::role) {
            if (password)
                return {AXError::success, AXName::textField};
            if (element->role() == QAccessible::EditableText)
                return {AXError::success, state.multiLine ? AXName::textArea : AXName::textField};
            if (element->role() == QAccessible::Terminal)
                return {AXError::success, AXName::textArea};
            return {AXError::success, QStringLiteral("qt:%1").arg(int(element->role()))};
        }
        if (name == AXName::subrole)
            return password ? AXResult{AXError::success, AXName::secureTextField} : AXResult{AXError::noValue, {}};
        QAccessibleTextInterface *text = element->textInterface();
        if (name != AXName::value && name != AXName::selectedText && name != AXName::selectedTextRange)
            return {AXError::attributeUnsupported, {}};
        if (!text)
            return {AXError::attributeUnsupported, {}};
        const int count = text->characterCount();
        if (name == AXName::value)
            return {AXError::success, text->text(0, count)};
        int start = 0;
        int end = 0;
        if (text->selectionCount() > 0) {
            text->selection(0, &start, &end);
        } else {
            start = end = text->cursorPosition();
        }
        start = std::clamp(start, 0, count);
        end = std::clamp(end, 0, count);
        if (start > end)
            std::swap(start, end);
        if (name == AXName::selectedText)
            return {AXError::success, start == end ? QString() : text->text(start, end)};
        return {AXError::success, TextRange{start, end - start}};
    }
    bool isAttributeSettable(const QString &name) const override {
        QAccessibleInterface *element = live();
        if (!element)
            return false;
        if (name == AXName::value || name == AXName::selectedText)
            return element->editableTextInterface() && !element->state().readOnly;
        if (name == AXName::selectedTextRange)
            return element->textInterface() != nullptr;
        return false;
    }
    AXError setAttribute(const QString &, const AXValue &) override { return AXError::attributeUnsupported; }
    void setMessagingTimeout(double) override {}

private:
    QAccessibleInterface *live() const {
        QAccessibleInterface *element = QAccessible::accessibleInterface(m_id);
        return element && element->isValid() ? element : nullptr;
    }

    std::weak_ptr<AtspiCore> m_core;
    QAccessible::Id m_id;
    std::int32_t m_pid;
};

AXResult ownFocusedElement(const std::weak_ptr<AtspiCore> &core, std::int32_t pid) {
    QObject *focus =
        qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::focusObject() : nullptr;
    QAccessibleInterface *element = focus ? QAccessible::queryAccessibleInterface(focus) : nullptr;
    if (!element || !element->isValid())
        return {AXError::noValue, {}};
    return {AXError::success, AXElementRef(std::make_shared<OwnElement>(core, QAccessible::uniqueId(element), pid))};
}

// The element of an application's process. Our own process answers its focus from Qt without the
// accessibility bus (a call to ourselves would wait on our own event loop) or its permission.
class ApplicationElement final : public AXElement {
public:
    ApplicationElement(std::weak_ptr<AtspiCore> core, std::int32_t pid, bool own)
        : m_core(std::move(core)), m_pid(pid), m_own(own) {}

    std::int32_t pid() const override { return m_pid; }
    AXResult copyAttribute(const QString &name) const override {
        const std::shared_ptr<AtspiCore> core = m_core.lock();
        if (!core)
            return {AXError::invalidElement, {}};
        if (name == AXName::focusedWindow)
            return core->focusedWindow(m_pid);
        if (name == AXName::focusedUIElement) {
            if (m_own)
                return ownFocusedElement(m_core, m_pid);
            return core->focusedElement(m_pid, m_timeout.value_or(X11Accessibility::defaultMessagingTimeout));
        }
        return {AXError::attributeUnsupported, {}};
    }
    bool isAttributeSettable(const QString &name) const override { return name == AXName::manualAccessibility; }
    AXError setAttribute(const QString &name, const AXValue &value) override {
        const std::shared_ptr<AtspiCore> core = m_core.lock();
        if (!core)
            return AXError::invalidElement;
        if (name != AXName::manualAccessibility)
            return AXError::attributeUnsupported;
        return enableByRequest(*core, value);
    }
    void setMessagingTimeout(double seconds) override { m_timeout = seconds; }

private:
    std::weak_ptr<AtspiCore> m_core;
    std::int32_t m_pid;
    bool m_own;
    std::optional<double> m_timeout;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// The connection

std::optional<QDBusConnection> AtspiCore::bus() {
    if (!m_busName.isEmpty()) {
        QDBusConnection connection(m_busName);
        if (connection.isConnected())
            return connection;
        Diagnostics::write(QStringLiteral("accessibility: the accessibility bus connection was lost"));
        dropBus();
    }
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        return std::nullopt;
    QDBusMessage ask = QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("GetAddress"));
    const QDBusMessage answer = session.call(ask, QDBus::Block, timeoutMs(X11Accessibility::defaultMessagingTimeout));
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty() ||
        answer.arguments().constFirst().toString().isEmpty()) {
        if (!m_reportedUnreachable)
            Diagnostics::write(QStringLiteral("accessibility: no accessibility bus (%1)").arg(answer.errorName()));
        m_reportedUnreachable = true;
        return std::nullopt;
    }
    const QString name = QStringLiteral("tavlo-atspi-%1-%2").arg(quintptr(this)).arg(++m_generation);
    QDBusConnection connection = QDBusConnection::connectToBus(answer.arguments().constFirst().toString(), name);
    if (!connection.isConnected()) {
        QDBusConnection::disconnectFromBus(name);
        if (!m_reportedUnreachable)
            Diagnostics::write(QStringLiteral("accessibility: cannot connect to the accessibility bus (%1)")
                                   .arg(connection.lastError().name()));
        m_reportedUnreachable = true;
        return std::nullopt;
    }
    m_busName = name;
    m_reportedUnreachable = false;
    connection.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                       QStringLiteral("StateChanged"), this, SLOT(onStateChanged(QDBusMessage)));
    // Toolkits send focus events only while someone has registered for them. Registries before
    // 2.48 take the event alone, later ones also properties and a bus name.
    const QString event = QStringLiteral("object:state-changed:focused");
    QDBusMessage reg = QDBusMessage::createMethodCall(registryService, registryPath, registryInterface,
                                                      QStringLiteral("RegisterEvent"));
    reg << event;
    QDBusMessage reply = connection.call(reg, QDBus::Block, timeoutMs(X11Accessibility::defaultMessagingTimeout));
    if (reply.type() == QDBusMessage::ErrorMessage) {
        reg.setArguments({event, QStringList(), QString()});
        reply = connection.call(reg, QDBus::Block, timeoutMs(X11Accessibility::defaultMessagingTimeout));
    }
    if (reply.type() == QDBusMessage::ErrorMessage)
        Diagnostics::write(
            QStringLiteral("accessibility: the registry refused the focus events (%1)").arg(reply.errorName()));
    return connection;
}

void AtspiCore::dropBus() {
    if (m_busName.isEmpty())
        return;
    QDBusConnection(m_busName).disconnect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                                          QStringLiteral("StateChanged"), this, SLOT(onStateChanged(QDBusMessage)));
    QDBusConnection::disconnectFromBus(m_busName);
    m_busName.clear();
    // Unique names belong to one bus.
    m_pidByService.clear();
    m_appByPid.clear();
    m_utf16ByService.clear();
    m_followed.reset();
    m_enabled.reset();
}

bool AtspiCore::sessionIsEnabled(bool *reachable) {
    if (reachable)
        *reachable = false;
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        return false;
    if (m_enabled) {
        if (reachable)
            *reachable = true;
        return *m_enabled;
    }
    // Read once; from then on the launcher's change signal keeps it.
    QDBusMessage get = QDBusMessage::createMethodCall(busService, busPath, propertiesInterface, QStringLiteral("Get"));
    get << statusInterface << QStringLiteral("IsEnabled");
    const QDBusMessage answer = session.call(get, QDBus::Block, timeoutMs(X11Accessibility::defaultMessagingTimeout));
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return false;
    if (reachable)
        *reachable = true;
    const QVariant value = unwrap(answer.arguments().constFirst());
    m_enabled = value.metaType() == QMetaType::fromType<bool>() && value.toBool();
    return *m_enabled;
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
    const QVariantMap changed = qdbus_cast<QVariantMap>(arguments[1]);
    if (const auto it = changed.constFind(QStringLiteral("IsEnabled")); it != changed.constEnd()) {
        const QVariant value = unwrap(*it);
        m_enabled = value.metaType() == QMetaType::fromType<bool>() && value.toBool();
    }
    if (arguments.size() >= 3 && arguments[2].toStringList().contains(QStringLiteral("IsEnabled")))
        m_enabled.reset();
}

bool AtspiCore::setSessionEnabled() {
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        return false;
    QDBusMessage set = QDBusMessage::createMethodCall(busService, busPath, propertiesInterface, QStringLiteral("Set"));
    set << statusInterface << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
    const QDBusMessage answer = session.call(set, QDBus::Block, timeoutMs(X11Accessibility::defaultMessagingTimeout));
    if (answer.type() != QDBusMessage::ReplyMessage)
        return false;
    m_enabled = true;
    return true;
}

CallResult AtspiCore::call(const ObjectRef &target, const QString &interface, const QString &method,
                           const QVariantList &arguments, double timeout) {
    const std::optional<QDBusConnection> connection = bus();
    if (!connection)
        return {AXError::apiDisabled, {}};
    QDBusMessage message = QDBusMessage::createMethodCall(target.service, target.path, interface, method);
    message.setArguments(arguments);
    if (destinations.size() >= X11Accessibility::callRecordLimit)
        destinations.removeFirst();
    destinations.append(target.service);
    const QDBusMessage answer = connection->call(message, QDBus::Block, timeoutMs(timeout));
    if (answer.type() == QDBusMessage::ReplyMessage)
        return {AXError::success, answer.arguments()};
    const AXError error = errorOf(QDBusError(answer));
    if (error == AXError::apiDisabled)
        dropBus();
    return {error, {}};
}

std::pair<AXError, StateSet> AtspiCore::states(const ObjectRef &target, double timeout) {
    const CallResult result = call(target, accessibleInterface, QStringLiteral("GetState"), {}, timeout);
    if (!result.ok())
        return {result.error, {}};
    const std::optional<StateSet> set = result.arguments.isEmpty() ? std::nullopt : statesOf(result.arguments[0]);
    if (!set)
        return {AXError::failure, {}};
    if (set->has(AtspiState::defunct))
        return {AXError::invalidElement, *set};
    return {AXError::success, *set};
}

std::pair<AXError, QList<ObjectRef>> AtspiCore::children(const ObjectRef &target, double timeout) {
    const CallResult result = call(target, accessibleInterface, QStringLiteral("GetChildren"), {}, timeout);
    if (!result.ok())
        return {result.error, {}};
    const std::optional<QList<ObjectRef>> refs =
        result.arguments.isEmpty() ? std::nullopt : refsOf(result.arguments[0]);
    if (!refs)
        return {AXError::failure, {}};
    return {AXError::success, *refs};
}

std::optional<std::int32_t> AtspiCore::pidOf(const QString &service) {
    if (const auto it = m_pidByService.constFind(service); it != m_pidByService.constEnd())
        return *it;
    const CallResult result =
        call(ObjectRef{dbusService, dbusPath}, dbusInterface, QStringLiteral("GetConnectionUnixProcessID"), {service},
             X11Accessibility::defaultMessagingTimeout);
    if (!result.ok() || result.arguments.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qlonglong pid = result.arguments[0].toLongLong(&ok);
    if (!ok || pid <= 0 || pid > INT32_MAX)
        return std::nullopt;
    m_pidByService.insert(service, std::int32_t(pid));
    return std::int32_t(pid);
}

std::optional<QString> AtspiCore::applicationService(std::int32_t pid) {
    if (const auto it = m_appByPid.constFind(pid); it != m_appByPid.constEnd())
        return *it;
    // A miss: look through the registry's desktop again.
    const auto [error, apps] =
        children(ObjectRef{registryService, rootPath}, X11Accessibility::defaultMessagingTimeout);
    if (error != AXError::success)
        return std::nullopt;
    for (const ObjectRef &app : apps) {
        if (const std::optional<std::int32_t> owner = pidOf(app.service))
            m_appByPid.insert(*owner, app.service);
    }
    if (const auto it = m_appByPid.constFind(pid); it != m_appByPid.constEnd())
        return *it;
    return std::nullopt;
}

bool AtspiCore::countsUtf16(const QString &service, double timeout) {
    if (const auto it = m_utf16ByService.constFind(service); it != m_utf16ByService.constEnd())
        return *it;
    const CallResult result =
        property(ObjectRef{service, rootPath}, applicationInterface, QStringLiteral("ToolkitName"), timeout);
    if (!result.ok() || result.arguments.isEmpty())
        return false; // not kept: asked again next time
    const bool qt = result.arguments[0].toString() == QLatin1String("Qt");
    m_utf16ByService.insert(service, qt);
    return qt;
}

AXElementRef AtspiCore::elementFor(const ObjectRef &ref, std::int32_t pid) {
    return std::make_shared<AtspiElement>(weak(), ref, pid);
}

AXResult AtspiCore::focusedElement(std::optional<std::int32_t> pid, double timeout) {
    if (!trusted())
        return {AXError::apiDisabled, {}};
    if (m_followed) {
        const ObjectRef followed = *m_followed;
        const std::optional<std::int32_t> owner = pidOf(followed.service);
        if (owner && (!pid || *owner == *pid)) {
            if (*owner == ownPid)
                return ownFocusedElement(weak(), ownPid);
            const auto [error, set] = states(followed, timeout);
            if (error == AXError::success && set.has(AtspiState::focused))
                return {AXError::success, elementFor(followed, *owner)};
            // An application that doesn't answer wouldn't answer a walk either.
            if (error == AXError::cannotComplete)
                return {error, {}};
        }
    }
    if (!pid)
        return {AXError::noValue, {}};
    if (*pid == ownPid)
        return ownFocusedElement(weak(), ownPid);
    const std::optional<QString> service = applicationService(*pid);
    if (!service)
        return {AXError::noValue, {}};
    return walk(*service, *pid, timeout);
}

AXResult AtspiCore::walk(const QString &service, std::int32_t pid, double timeout) {
    QElapsedTimer elapsed;
    elapsed.start();
    const auto remaining = [&] { return timeout - double(elapsed.elapsed()) / 1000.0; };

    const auto [rootError, windows] = children(ObjectRef{service, rootPath}, timeout);
    if (rootError != AXError::success) {
        if (rootError == AXError::invalidElement)
            forgetApplication(pid);
        return {rootError, {}};
    }
    // Depth-first through the active windows, within the node budget and the messaging timeout.
    // A field the budget doesn't reach reads as not found.
    struct Node {
        ObjectRef ref;
        bool window = false;
    };
    QList<Node> stack;
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        if (it->service == service)
            stack.append(Node{*it, true});
    int visited = 0;
    while (!stack.isEmpty()) {
        const Node node = stack.takeLast();
        if (remaining() <= 0 || ++visited > X11Accessibility::walkLimit)
            return {AXError::noValue, {}};
        const auto [error, set] = states(node.ref, remaining());
        if (error == AXError::cannotComplete)
            return {AXError::noValue, {}};
        if (error != AXError::success || (node.window && !set.has(AtspiState::active)))
            continue;
        if (set.has(AtspiState::focused))
            return {AXError::success, elementFor(node.ref, pid)};
        if (remaining() <= 0)
            return {AXError::noValue, {}};
        const auto [childError, kids] = children(node.ref, remaining());
        if (childError == AXError::cannotComplete)
            return {AXError::noValue, {}};
        for (auto it = kids.crbegin(); it != kids.crend(); ++it)
            if (it->service == service)
                stack.append(Node{*it, false});
    }
    return {AXError::noValue, {}};
}

AXResult AtspiCore::focusedWindow(std::int32_t pid) {
    const xcb_window_t window = X11Windows::activeWindow(x11).value_or(0);
    if (window == 0 || X11Windows::pidOf(x11, window) != pid)
        return {AXError::noValue, {}};
    return {AXError::success, AXElementRef(std::make_shared<WindowElement>(weak(), pid, window))};
}

void AtspiCore::onStateChanged(const QDBusMessage &message) {
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || arguments[0].toString() != QLatin1String("focused"))
        return;
    if (arguments[1].toInt() == 1)
        m_followed = ObjectRef{message.service(), message.path()};
}

// ---------------------------------------------------------------------------------------------
// Elements of other applications

std::pair<AXError, QStringList> AtspiElement::interfaces(AtspiCore &core) const {
    if (m_interfaces)
        return {AXError::success, *m_interfaces};
    const CallResult result = core.call(m_ref, accessibleInterface, QStringLiteral("GetInterfaces"), {}, timeout());
    if (!result.ok())
        return {result.error, {}};
    if (result.arguments.isEmpty() || result.arguments[0].metaType() != QMetaType::fromType<QStringList>())
        return {AXError::failure, {}};
    m_interfaces = result.arguments[0].toStringList();
    return {AXError::success, *m_interfaces};
}

AXResult AtspiElement::role(AtspiCore &core, bool subrole) const {
    const CallResult result = core.call(m_ref, accessibleInterface, QStringLiteral("GetRole"), {}, timeout());
    if (!result.ok())
        return {result.error, {}};
    if (result.arguments.isEmpty())
        return {AXError::failure, {}};
    const std::uint32_t role = result.arguments[0].toUInt();
    if (subrole)
        return role == rolePasswordText ? AXResult{AXError::success, AXName::secureTextField}
                                        : AXResult{AXError::noValue, {}};
    switch (role) {
    case rolePasswordText:
    case roleEntry:
        return {AXError::success, AXName::textField};
    case roleText: {
        // A GTK 3 entry says "text" with the single-line state, a Qt line edit "text" with
        // neither line state (both seen); text views and text areas carry the multi-line state.
        const auto [error, set] = core.states(m_ref, timeout());
        if (error != AXError::success)
            return {error, {}};
        const bool area = set.has(AtspiState::multiLine) && !set.has(AtspiState::singleLine);
        return {AXError::success, area ? AXName::textArea : AXName::textField};
    }
    case roleParagraph:
    case roleDocumentText:
    case roleTerminal:
        return {AXError::success, AXName::textArea};
    default:
        break;
    }
    const CallResult name = core.call(m_ref, accessibleInterface, QStringLiteral("GetRoleName"), {}, timeout());
    if (!name.ok())
        return {name.error, {}};
    return {AXError::success,
            QStringLiteral("atspi:") + (name.arguments.isEmpty() ? QString() : name.arguments[0].toString())};
}

AXResult AtspiElement::text(AtspiCore &core, std::int64_t start, std::int64_t end) const {
    const CallResult result =
        core.call(m_ref, textInterface, QStringLiteral("GetText"), {int(start), int(end)}, timeout());
    if (!result.ok())
        return {result.error, {}};
    if (result.arguments.isEmpty() || result.arguments[0].metaType() != QMetaType::fromType<QString>())
        return {AXError::failure, {}};
    return {AXError::success, result.arguments[0].toString()};
}

AXResult AtspiElement::selection(AtspiCore &core, bool range) const {
    const CallResult count = core.call(m_ref, textInterface, QStringLiteral("GetNSelections"), {}, timeout());
    if (!count.ok())
        return {count.error, {}};
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool selected = false;
    if (!count.arguments.isEmpty() && count.arguments[0].toInt() > 0) {
        const CallResult first = core.call(m_ref, textInterface, QStringLiteral("GetSelection"), {0}, timeout());
        if (!first.ok())
            return {first.error, {}};
        if (first.arguments.size() < 2)
            return {AXError::failure, {}};
        start = first.arguments[0].toInt();
        end = first.arguments[1].toInt();
        if (start > end)
            std::swap(start, end);
        selected = start != end;
    }
    if (!range)
        return selected ? text(core, start, end) : AXResult{AXError::success, QString()};
    if (!selected) {
        const CallResult caret = core.property(m_ref, textInterface, QStringLiteral("CaretOffset"), timeout());
        if (!caret.ok())
            return {caret.error, {}};
        if (caret.arguments.isEmpty())
            return {AXError::failure, {}};
        start = end = caret.arguments[0].toInt();
    }
    const AXResult whole = text(core, 0, -1);
    if (whole.error != AXError::success)
        return whole;
    const QString value = std::get<QString>(whole.value);
    const bool utf16 = core.countsUtf16(m_ref.service, timeout());
    const qsizetype location = X11Accessibility::utf16Offset(value, start, utf16);
    const qsizetype last = std::max(location, X11Accessibility::utf16Offset(value, end, utf16));
    return {AXError::success, TextRange{location, last - location}};
}

AXResult AtspiElement::copyAttribute(const QString &name) const {
    const std::shared_ptr<AtspiCore> core = m_core.lock();
    if (!core)
        return {AXError::invalidElement, {}};
    const bool known = name == AXName::role || name == AXName::subrole || name == AXName::value ||
                       name == AXName::selectedText || name == AXName::selectedTextRange;
    if (!known)
        return {AXError::attributeUnsupported, {}};
    if (!core->trusted())
        return {AXError::apiDisabled, {}};
    if (name == AXName::role || name == AXName::subrole)
        return role(*core, name == AXName::subrole);
    const auto [error, list] = interfaces(*core);
    if (error != AXError::success)
        return {error, {}};
    if (!list.contains(textInterface))
        return {AXError::attributeUnsupported, {}};
    if (name == AXName::value)
        return text(*core, 0, -1);
    return selection(*core, name == AXName::selectedTextRange);
}

bool AtspiElement::isAttributeSettable(const QString &name) const {
    const std::shared_ptr<AtspiCore> core = m_core.lock();
    if (!core || !core->trusted())
        return false;
    const auto [error, list] = interfaces(*core);
    if (error != AXError::success)
        return false;
    if (name == AXName::selectedTextRange)
        return list.contains(textInterface);
    if (name != AXName::value && name != AXName::selectedText)
        return false;
    if (!list.contains(editableTextInterface))
        return false;
    const auto [stateError, set] = core->states(m_ref, timeout());
    return stateError == AXError::success && set.has(AtspiState::editable);
}

// ---------------------------------------------------------------------------------------------

X11Accessibility::X11Accessibility(X11Connection &connection) : m_core(std::make_shared<AtspiCore>(connection)) {}

X11Accessibility::~X11Accessibility() = default;

bool X11Accessibility::isProcessTrusted(bool prompt) {
    if (prompt) {
        bool reachable = false;
        if (!m_core->sessionIsEnabled(&reachable) && reachable)
            m_core->setSessionEnabled();
    }
    return m_core->trusted();
}

AXElementRef X11Accessibility::applicationElement(std::int32_t pid) {
    if (pid <= 0)
        return nullptr;
    return std::make_shared<ApplicationElement>(m_core->weak(), pid, pid == m_core->ownPid);
}

AXElementRef X11Accessibility::systemWideElement() { return std::make_shared<SystemWideElement>(m_core->weak()); }

qsizetype X11Accessibility::utf16Offset(const QString &value, std::int64_t offset, bool countsUtf16) {
    if (offset <= 0)
        return 0;
    if (countsUtf16)
        return qsizetype(std::min<std::int64_t>(offset, value.size()));
    qsizetype units = 0;
    for (std::int64_t i = 0; i < offset && units < value.size(); ++i) {
        const bool pair =
            value.at(units).isHighSurrogate() && units + 1 < value.size() && value.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return units;
}

std::optional<X11Accessibility::BusObject> X11Accessibility::busObject(const AXElement &element) {
    const auto *atspi = dynamic_cast<const AtspiElement *>(&element);
    if (!atspi)
        return std::nullopt;
    return BusObject{atspi->ref().service, atspi->ref().path};
}

QString X11Accessibility::busConnectionName() const { return m_core->busName(); }

QStringList X11Accessibility::callDestinations() const { return m_core->destinations; }

#include "X11Accessibility.moc"
