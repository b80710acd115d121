#include "Platform/X11/X11Accessibility.h"

#include "Base/Clock.h"
#include "Base/Detached.h"
#include "Base/Diagnostics.h"
#include "Base/SharedTask.h"
#include "Platform/X11/DBusServerProbe.h"
#include "Platform/X11/DBusValue.h"
#include "Platform/X11/HeldCall.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Windows.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QObject>

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <optional>
#include <utility>
#include <vector>

namespace {

const QString registryService = QStringLiteral("org.a11y.atspi.Registry");
const QString registryPath = QStringLiteral("/org/a11y/atspi/registry");
const QString registryInterface = QStringLiteral("org.a11y.atspi.Registry");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
const QString editableTextInterface = QStringLiteral("org.a11y.atspi.EditableText");
const QString collectionInterface = QStringLiteral("org.a11y.atspi.Collection");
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

// The bus takes its time-outs in whole milliseconds.
int timeoutMs(Clock::Duration timeout) { return std::max(1, int(std::lround(Clock::toSeconds(timeout) * 1000.0))); }

// The bus's own time-out on a call only ends one our deadline already gave up on, so a peer
// that never answers doesn't keep its calls open for long.
constexpr Clock::Duration lateReplyMargin = Clock::milliseconds(2000);

Clock::Duration busTimeoutFor(Clock::Duration timeout) {
    return Clock::milliseconds(timeoutMs(timeout)) + lateReplyMargin;
}

// One piece of work several callers may need at once (connecting, reading the switch): the
// first runs it, the others wait for its end. Every wait it ends is bounded by the work's own
// deadlines.
struct Gate {
    bool busy = false;
    std::vector<std::coroutine_handle<>> waiters;

    auto ended() {
        struct Awaiter {
            Gate &gate;
            bool await_ready() const noexcept { return !gate.busy; }
            void await_suspend(std::coroutine_handle<> handle) { gate.waiters.push_back(handle); }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }
    void open() {
        busy = false;
        for (const std::coroutine_handle<> waiter : std::exchange(waiters, {}))
            waiter.resume();
    }
};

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

// The connection to the accessibility bus and what is known about it. Shared with the elements
// through weak pointers, so an element that outlives the backend answers invalidElement.
class AtspiCore : public QObject, public std::enable_shared_from_this<AtspiCore> {
    Q_OBJECT

public:
    AtspiCore(X11Connection &connection, Clock &onClock)
        : x11(connection), clock(onClock), ownPid(std::int32_t(QCoreApplication::applicationPid())), m_waits(onClock) {
        followSessionSwitch();
    }
    // Calls to the bus launcher (its address, the switch) wait this long.
    static constexpr Clock::Duration launcherDeadline = Clock::seconds(0.4);
    ~AtspiCore() override {
        dropBus();
        QDBusConnection::sessionBus().disconnect(busService, busPath, propertiesInterface,
                                                 QStringLiteral("PropertiesChanged"), this,
                                                 SLOT(onStatusChanged(QDBusMessage)));
    }

    X11Connection &x11;
    Clock &clock;
    const std::int32_t ownPid;
    QStringList destinations;

    std::weak_ptr<AtspiCore> weak() { return weak_from_this(); }
    // The backend goes: every call and probe still out ends now (its callers resumed with
    // nothing), so no coroutine is left holding the core; later calls end at once.
    void close() { m_waits.end(); }
    bool closed() const { return m_waits.ended(); }
    // Focus events seen; none while the focus isn't followed (no lease, no connection, or the
    // registry hasn't confirmed the registration yet).
    std::optional<std::uint64_t> focusChanges() const {
        return m_busName.isEmpty() || !m_registered ? std::nullopt : std::optional(m_focusChanges);
    }
    // Follows the focus while the answer is held.
    std::shared_ptr<void> follow();
    const QString &busName() const { return m_busName; }

    // The session's IsEnabled, read once and then followed; none when the launcher can't be
    // reached (no answer within launcherDeadline).
    QCoro::Task<std::optional<bool>> sessionEnabled();
    QCoro::Task<bool> setSessionEnabled();
    // Switches IsEnabled on when it is off.
    QCoro::Task<> enable();
    // XTEST, the bus connected and IsEnabled on: what isn't known yet is asked for.
    QCoro::Task<bool> trusted();
    // The same as last learnt, asking nobody; what isn't known yet is asked for on the side
    // (false until the answer is in).
    bool trustedAsKnown();
    void learn();

    // Calls on the accessibility bus, awaited, each within `timeout` on the clock
    // (cannotComplete after it). Every call keeps the core alive until it ends.
    // A read asked again while the same one is still out takes that one's answer: reads that go
    // out together (a field's role for two of its attributes, its state for its role and for the
    // focus) cost the application, busy with the user's keys, one answer each.
    QCoro::Task<CallResult> call(ObjectRef target, QString interface, QString method, QVariantList arguments,
                                 Clock::Duration timeout);
    QCoro::Task<CallResult> property(ObjectRef target, QString interface, QString name, Clock::Duration timeout);
    QCoro::Task<std::pair<AXError, StateSet>> states(ObjectRef target, Clock::Duration timeout);
    QCoro::Task<std::pair<AXError, QList<ObjectRef>>> children(ObjectRef target, Clock::Duration timeout);

    QCoro::Task<std::optional<std::int32_t>> pidOf(QString service);
    QCoro::Task<std::optional<QString>> applicationService(std::int32_t pid);
    void forgetApplication(std::int32_t pid) { m_appByPid.remove(pid); }

    // The focused element of an application (`pid`), or of the whole session (nothing).
    QCoro::Task<AXResult> focusedElement(std::optional<std::int32_t> pid, Clock::Duration timeout);
    AXResult focusedWindow(std::int32_t pid);

public slots:
    void onStateChanged(const QDBusMessage &message);
    void onStatusChanged(const QDBusMessage &message);
    void onLauncherChanged() {
        ++m_enabledChanges;
        m_enabled.reset();
    }

private:
    void followSessionSwitch();

    // The connection, made when there is none (once at a time, the other callers waiting for
    // that attempt).
    QCoro::Task<std::optional<QDBusConnection>> bus();
    std::optional<QDBusConnection> connected();
    QCoro::Task<std::optional<QDBusConnection>> connectBus();
    void unreachable(const QString &message);
    QCoro::Task<std::optional<QDBusMessage>> askLauncher(QDBusMessage message);
    void registerFocusEvents(QDBusConnection connection);
    void deregisterFocusEvents(QDBusConnection connection);
    void unfollow();
    void dropBus();
    QCoro::Task<AXResult> walk(QString service, std::int32_t pid, Clock::Duration timeout);
    QCoro::Task<std::pair<AXError, QList<ObjectRef>>> focusedWithin(ObjectRef scope, Clock::Duration timeout);
    // Whether the element has a text interface; no answer within `timeout` reads as none.
    QCoro::Task<bool> hasText(ObjectRef target, Clock::Duration timeout);
    // A field found by a search: remembered for the application's next lookup.
    AXResult fieldFound(const ObjectRef &ref, std::int32_t pid) {
        m_fieldByService.insert(ref.service, ref);
        return AXResult{AXError::success, elementFor(ref, pid)};
    }
    AXElementRef elementFor(const ObjectRef &ref, std::int32_t pid);
    QCoro::Task<CallResult> send(ObjectRef target, QString interface, QString method, QVariantList arguments,
                                 Clock::Duration timeout);

    QString m_busName;
    std::optional<QDBusConnection> m_connection; // the one named m_busName, while there is one
    // the reads out now, by what they ask (readKey)
    QHash<QString, SharedTask<CallResult>> m_readsOut;
    int m_generation = 0;
    bool m_reportedUnreachable = false;
    QHash<QString, std::int32_t> m_pidByService;
    QHash<std::int32_t, QString> m_appByPid;
    // the field each application's last search found (by its bus name)
    QHash<QString, ObjectRef> m_fieldByService;
    std::optional<ObjectRef> m_followed;
    // The session's IsEnabled as last read or announced; none until read, and again after the
    // bus launcher changed hands (a new one has a value of its own).
    std::optional<bool> m_enabled;
    // Counts what changed m_enabled, so a read that ends after a newer value keeps it.
    int m_enabledChanges = 0;
    Gate m_connecting;
    Gate m_reading;
    std::uint64_t m_focusChanges = 0;
    // Leases held on following the focus, and whether the registry confirmed our registration
    // on the current connection.
    int m_followers = 0;
    bool m_registered = false;
    // every call to another program and every probe, so that close() can end them
    HeldWaits m_waits;
};

namespace {

// An element of another application, on the accessibility bus.
class AtspiElement final : public AXElement {
public:
    AtspiElement(std::weak_ptr<AtspiCore> core, ObjectRef ref, std::int32_t pid)
        : m_core(std::move(core)), m_ref(std::move(ref)), m_pid(pid) {}

    std::int32_t pid() const override { return m_pid; }
    const ObjectRef &ref() const { return m_ref; }
    QCoro::Task<AXResult> copyAttribute(const QString &name) const override;
    QCoro::Task<AXResult> copyParameterizedAttribute(const QString &name, const AXValue &parameter) const override;
    QCoro::Task<bool> isAttributeSettable(const QString &name) const override;
    QCoro::Task<AXError> setAttribute(const QString &, const AXValue &) override {
        co_return AXError::attributeUnsupported;
    }
    void setMessagingTimeout(Clock::Duration timeout) override { m_timeout = timeout; }
    std::optional<bool> isSame(const AXElement &other) const override {
        const auto *atspi = dynamic_cast<const AtspiElement *>(&other);
        return atspi && atspi->m_ref == m_ref && atspi->m_pid == m_pid;
    }

private:
    Clock::Duration timeout() const { return m_timeout.value_or(X11Accessibility::defaultMessagingTimeout); }
    // The element's interfaces, read once per element.
    QCoro::Task<std::pair<AXError, QStringList>> interfaces(std::shared_ptr<AtspiCore> core) const;
    QCoro::Task<AXResult> role(std::shared_ptr<AtspiCore> core, bool subrole) const;
    QCoro::Task<AXResult> text(std::shared_ptr<AtspiCore> core, std::int64_t start, std::int64_t end) const;
    QCoro::Task<AXResult> selection(std::shared_ptr<AtspiCore> core, bool range) const;
    QCoro::Task<AXResult> textRead(std::shared_ptr<AtspiCore> core, QString name, std::optional<TextRange> range) const;

    std::weak_ptr<AtspiCore> m_core;
    ObjectRef m_ref;
    std::int32_t m_pid;
    std::optional<Clock::Duration> m_timeout;
    mutable std::optional<QStringList> m_interfaces;
};

// Manual accessibility is the session's IsEnabled switch; it counts as done only when this call
// turned it on.
QCoro::Task<AXError> enableByRequest(std::shared_ptr<AtspiCore> core, AXValue value) {
    const auto *on = std::get_if<bool>(&value);
    if (!on)
        co_return AXError::illegalArgument;
    const bool wanted = *on;
    const std::optional<bool> enabled = co_await core->sessionEnabled();
    if (!enabled)
        co_return AXError::apiDisabled;
    if (!wanted || *enabled)
        co_return AXError::failure;
    const bool set = co_await core->setSessionEnabled();
    co_return set ? AXError::success : AXError::failure;
}

// The whole session: its focused element is the one last reported focused, when its owner has
// the active window (whoever owns it when no window is active).
class SystemWideElement final : public AXElement {
public:
    explicit SystemWideElement(std::weak_ptr<AtspiCore> core) : m_core(std::move(core)) {}

    std::int32_t pid() const override { return 0; }
    QCoro::Task<AXResult> copyAttribute(const QString &name) const override {
        const std::shared_ptr<AtspiCore> core = m_core.lock();
        if (!core)
            co_return AXResult{AXError::invalidElement, {}};
        if (name == AXName::focusedUIElement)
            co_return co_await core->focusedElement(std::nullopt,
                                                    m_timeout.value_or(X11Accessibility::defaultMessagingTimeout));
        co_return AXResult{AXError::attributeUnsupported, {}};
    }
    QCoro::Task<bool> isAttributeSettable(const QString &) const override { co_return false; }
    QCoro::Task<AXError> setAttribute(const QString &, const AXValue &) override {
        co_return AXError::attributeUnsupported;
    }
    void setMessagingTimeout(Clock::Duration timeout) override { m_timeout = timeout; }

private:
    std::weak_ptr<AtspiCore> m_core;
    std::optional<Clock::Duration> m_timeout;
};

// A top-level window, known from EWMH: only its title.
class WindowElement final : public AXElement {
public:
    WindowElement(std::weak_ptr<AtspiCore> core, std::int32_t pid, xcb_window_t window)
        : m_core(std::move(core)), m_pid(pid), m_window(window) {}

    std::int32_t pid() const override { return m_pid; }
    QCoro::Task<AXResult> copyAttribute(const QString &name) const override { co_return read(name); }
    QCoro::Task<bool> isAttributeSettable(const QString &) const override { co_return false; }
    QCoro::Task<AXError> setAttribute(const QString &, const AXValue &) override {
        co_return AXError::attributeUnsupported;
    }
    void setMessagingTimeout(Clock::Duration) override {}

private:
    AXResult read(const QString &name) const {
        const std::shared_ptr<AtspiCore> core = m_core.lock();
        if (!core)
            return {AXError::invalidElement, {}};
        if (name != AXName::title)
            return {AXError::attributeUnsupported, {}};
        if (std::optional<QString> title = X11Windows::title(core->x11, m_window))
            return {AXError::success, std::move(*title)};
        return {AXError::noValue, {}};
    }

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
    QCoro::Task<AXResult> copyAttribute(const QString &name) const override { co_return read(name); }
    QCoro::Task<AXResult> copyParameterizedAttribute(const QString &name, const AXValue &parameter) const override {
        co_return readWith(name, parameter);
    }
    QCoro::Task<bool> isAttributeSettable(const QString &name) const override { co_return settable(name); }
    QCoro::Task<AXError> setAttribute(const QString &, const AXValue &) override {
        co_return AXError::attributeUnsupported;
    }
    void setMessagingTimeout(Clock::Duration) override {}

private:
    AXResult read(const QString &name) const {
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
        if (name == AXName::roleDescription) {
            if (password)
                return {AXError::success, QStringLiteral("password text")};
            if (element->role() == QAccessible::EditableText)
                return {AXError::success, QStringLiteral("text")};
            return {AXError::success, QStringLiteral("qt:%1").arg(int(element->role()))};
        }
        QAccessibleTextInterface *text = element->textInterface();
        if (name != AXName::value && name != AXName::selectedText && name != AXName::selectedTextRange &&
            name != AXName::numberOfCharacters)
            return {AXError::attributeUnsupported, {}};
        if (!text)
            return {AXError::attributeUnsupported, {}};
        const int count = text->characterCount();
        if (name == AXName::numberOfCharacters)
            return {AXError::success, std::int64_t(count)};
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
    AXResult readWith(const QString &name, const AXValue &parameter) const {
        QAccessibleInterface *element = live();
        if (!element)
            return {AXError::invalidElement, {}};
        const auto *range = std::get_if<TextRange>(&parameter);
        if (name != AXName::stringForRange)
            return {AXError::attributeUnsupported, {}};
        if (!range)
            return {AXError::illegalArgument, {}};
        QAccessibleTextInterface *text = element->textInterface();
        if (!text)
            return {AXError::attributeUnsupported, {}};
        const int count = text->characterCount();
        const int start = int(std::clamp<std::int64_t>(range->location, 0, count));
        const int end = int(std::clamp<std::int64_t>(range->location + range->length, start, count));
        return {AXError::success, text->text(start, end)};
    }
    bool settable(const QString &name) const {
        QAccessibleInterface *element = live();
        if (!element)
            return false;
        if (name == AXName::value || name == AXName::selectedText)
            return element->editableTextInterface() && !element->state().readOnly;
        if (name == AXName::selectedTextRange)
            return element->textInterface() != nullptr;
        return false;
    }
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
    QCoro::Task<AXResult> copyAttribute(const QString &name) const override {
        const std::shared_ptr<AtspiCore> core = m_core.lock();
        if (!core)
            co_return AXResult{AXError::invalidElement, {}};
        if (name == AXName::focusedWindow)
            co_return core->focusedWindow(m_pid);
        if (name == AXName::focusedUIElement) {
            if (m_own)
                co_return ownFocusedElement(m_core, m_pid);
            co_return co_await core->focusedElement(m_pid,
                                                    m_timeout.value_or(X11Accessibility::defaultMessagingTimeout));
        }
        co_return AXResult{AXError::attributeUnsupported, {}};
    }
    QCoro::Task<bool> isAttributeSettable(const QString &name) const override {
        co_return name == AXName::manualAccessibility;
    }
    QCoro::Task<AXError> setAttribute(const QString &name, const AXValue &value) override {
        const std::shared_ptr<AtspiCore> core = m_core.lock();
        if (!core)
            co_return AXError::invalidElement;
        if (name != AXName::manualAccessibility)
            co_return AXError::attributeUnsupported;
        co_return co_await enableByRequest(core, value);
    }
    void setMessagingTimeout(Clock::Duration timeout) override { m_timeout = timeout; }

private:
    std::weak_ptr<AtspiCore> m_core;
    std::int32_t m_pid;
    bool m_own;
    std::optional<Clock::Duration> m_timeout;
};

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

// What a read asks, as a key; none for a call that changes something or whose arguments don't
// say themselves plainly.
std::optional<QString> readKey(const ObjectRef &target, const QString &interface, const QString &method,
                               const QVariantList &arguments, Clock::Duration timeout) {
    static const QStringList reads = {QStringLiteral("GetRole"),      QStringLiteral("GetRoleName"),
                                      QStringLiteral("GetState"),     QStringLiteral("GetInterfaces"),
                                      QStringLiteral("GetText"),      QStringLiteral("GetNSelections"),
                                      QStringLiteral("GetSelection"), QStringLiteral("Get"),
                                      QStringLiteral("GetChildren"),  QStringLiteral("GetChildAtIndex")};
    if (!reads.contains(method))
        return std::nullopt;
    QStringList parts{target.service, target.path, interface, method, QString::number(Clock::toMilliseconds(timeout))};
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
    const std::optional<QString> key = readKey(target, interface, method, arguments, timeout);
    if (!key) {
        CallResult result =
            co_await send(std::move(target), std::move(interface), std::move(method), std::move(arguments), timeout);
        co_return result;
    }
    if (const auto out = m_readsOut.constFind(*key); out != m_readsOut.constEnd()) {
        const SharedTask<CallResult> earlier = *out;
        CallResult result = co_await earlier;
        co_return result;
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
    const std::optional<QList<ObjectRef>> refs =
        result.arguments.isEmpty() ? std::nullopt : refsOf(result.arguments[0]);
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

AXElementRef AtspiCore::elementFor(const ObjectRef &ref, std::int32_t pid) {
    return std::make_shared<AtspiElement>(weak(), ref, pid);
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
    if (!answering)
        co_return AXResult{AXError::noValue, {}};
    if (active && remaining() > Clock::Duration::zero()) {
        const std::pair<AXError, QList<ObjectRef>> found = co_await focusedWithin(*active, remaining());
        if (found.first == AXError::cannotComplete)
            co_return AXResult{AXError::noValue, {}};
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
            QCoro::Task<bool> textRead = hasText(match, remaining());
            const std::pair<AXError, StateSet> confirmed = co_await std::move(stateRead);
            const bool text = co_await std::move(textRead);
            if (confirmed.first != AXError::success || !confirmed.second.has(AtspiState::focused))
                continue;
            if (text)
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
    // as not found, never as the container (another element than the one a look found before).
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
    const auto notFound = [&](bool complete) {
        if (container && complete)
            return AXResult{AXError::success, elementFor(*container, pid)};
        return AXResult{AXError::noValue, {}};
    };
    while (!stack.isEmpty()) {
        const Node node = stack.takeLast();
        if (remaining() <= Clock::Duration::zero() || ++visited > X11Accessibility::walkLimit)
            co_return notFound(false);
        // the node's state and children are independent: both asked at once
        QCoro::Task<std::pair<AXError, StateSet>> stateRead = states(node.ref, remaining());
        QCoro::Task<std::pair<AXError, QList<ObjectRef>>> childRead = children(node.ref, remaining());
        const std::pair<AXError, StateSet> state = co_await std::move(stateRead);
        const std::pair<AXError, QList<ObjectRef>> kids = co_await std::move(childRead);
        if (state.first == AXError::cannotComplete)
            co_return notFound(false);
        if (state.first != AXError::success || (node.window && !state.second.has(AtspiState::active)))
            continue;
        if (state.second.has(AtspiState::focused)) {
            const bool text = co_await hasText(node.ref, remaining());
            if (text)
                co_return fieldFound(node.ref, pid);
            if (!container) {
                container = node.ref;
                stack.clear();
            }
        }
        if (kids.first == AXError::cannotComplete)
            co_return notFound(false);
        for (auto it = kids.second.crbegin(); it != kids.second.crend(); ++it)
            if (it->service == service)
                stack.append(Node{*it, false});
    }
    co_return notFound(true);
}

QCoro::Task<bool> AtspiCore::hasText(ObjectRef target, Clock::Duration timeout) {
    const CallResult kinds =
        co_await call(std::move(target), accessibleInterface, QStringLiteral("GetInterfaces"), QVariantList(), timeout);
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
    const std::optional<QList<ObjectRef>> refs =
        result.arguments.isEmpty() ? std::nullopt : refsOf(result.arguments[0]);
    if (!refs)
        co_return std::pair{AXError::attributeUnsupported, QList<ObjectRef>{}};
    co_return std::pair{AXError::success, *refs};
}

AXResult AtspiCore::focusedWindow(std::int32_t pid) {
    const xcb_window_t window = X11Windows::activeWindow(x11).value_or(0);
    if (window == 0 || X11Windows::pidOf(x11, window) != pid)
        return {AXError::noValue, {}};
    return {AXError::success, AXElementRef(std::make_shared<WindowElement>(weak(), pid, window))};
}

void AtspiCore::onStateChanged(const QDBusMessage &message) {
    const QList<QVariant> arguments = message.arguments();
    if (m_followers == 0 || arguments.size() < 2 || arguments[0].toString() != QLatin1String("focused"))
        return;
    ++m_focusChanges;
    if (arguments[1].toInt() == 1)
        m_followed = ObjectRef{message.service(), message.path()};
}

// ---------------------------------------------------------------------------------------------
// Elements of other applications
//
// The element is kept by the caller until a read ends; what a read needs after its first wait
// is copied first.

QCoro::Task<std::pair<AXError, QStringList>> AtspiElement::interfaces(std::shared_ptr<AtspiCore> core) const {
    if (m_interfaces)
        co_return std::pair{AXError::success, *m_interfaces};
    const CallResult result =
        co_await core->call(m_ref, accessibleInterface, QStringLiteral("GetInterfaces"), QVariantList(), timeout());
    if (!result.ok())
        co_return std::pair{result.error, QStringList{}};
    if (result.arguments.isEmpty() || result.arguments[0].metaType() != QMetaType::fromType<QStringList>())
        co_return std::pair{AXError::failure, QStringList{}};
    m_interfaces = result.arguments[0].toStringList();
    co_return std::pair{AXError::success, *m_interfaces};
}

QCoro::Task<AXResult> AtspiElement::role(std::shared_ptr<AtspiCore> core, bool subrole) const {
    // The state is needed for one role only, but asked with it: one wait instead of two.
    QCoro::Task<CallResult> roleRead = core->call(m_ref, accessibleInterface, QStringLiteral("GetRole"), {}, timeout());
    std::optional<QCoro::Task<std::pair<AXError, StateSet>>> stateRead;
    if (!subrole)
        stateRead.emplace(core->states(m_ref, timeout()));
    const CallResult result = co_await std::move(roleRead);
    if (!result.ok())
        co_return AXResult{result.error, {}};
    if (result.arguments.isEmpty())
        co_return AXResult{AXError::failure, {}};
    const std::uint32_t role = result.arguments[0].toUInt();
    if (subrole)
        co_return role == rolePasswordText ? AXResult{AXError::success, AXName::secureTextField}
                                           : AXResult{AXError::noValue, {}};
    switch (role) {
    case rolePasswordText:
    case roleEntry:
        co_return AXResult{AXError::success, AXName::textField};
    case roleText: {
        // A GTK 3 entry says "text" with the single-line state, a Qt line edit "text" with
        // neither line state (both seen); text views and text areas carry the multi-line state.
        const std::pair<AXError, StateSet> state = co_await std::move(*stateRead);
        if (state.first != AXError::success)
            co_return AXResult{state.first, {}};
        const bool area = state.second.has(AtspiState::multiLine) && !state.second.has(AtspiState::singleLine);
        co_return AXResult{AXError::success, area ? AXName::textArea : AXName::textField};
    }
    case roleParagraph:
    case roleDocumentText:
    case roleTerminal:
        co_return AXResult{AXError::success, AXName::textArea};
    default:
        break;
    }
    const CallResult name =
        co_await core->call(m_ref, accessibleInterface, QStringLiteral("GetRoleName"), QVariantList(), timeout());
    if (!name.ok())
        co_return AXResult{name.error, {}};
    co_return AXResult{AXError::success, QStringLiteral("atspi:") +
                                             (name.arguments.isEmpty() ? QString() : name.arguments[0].toString())};
}

QCoro::Task<AXResult> AtspiElement::text(std::shared_ptr<AtspiCore> core, std::int64_t start, std::int64_t end) const {
    const CallResult result = co_await core->call(m_ref, textInterface, QStringLiteral("GetText"),
                                                  QVariantList() << int(start) << int(end), timeout());
    if (!result.ok())
        co_return AXResult{result.error, {}};
    if (result.arguments.isEmpty() || result.arguments[0].metaType() != QMetaType::fromType<QString>())
        co_return AXResult{AXError::failure, {}};
    co_return AXResult{AXError::success, result.arguments[0].toString()};
}

QCoro::Task<AXResult> AtspiElement::selection(std::shared_ptr<AtspiCore> core, bool range) const {
    // All asked at once; the first selection counts only when there is one, the caret only
    // when there is none.
    QCoro::Task<CallResult> countRead =
        core->call(m_ref, textInterface, QStringLiteral("GetNSelections"), {}, timeout());
    QCoro::Task<CallResult> firstRead =
        core->call(m_ref, textInterface, QStringLiteral("GetSelection"), {0}, timeout());
    std::optional<QCoro::Task<CallResult>> caretRead;
    if (range)
        caretRead.emplace(core->property(m_ref, textInterface, QStringLiteral("CaretOffset"), timeout()));
    const CallResult count = co_await std::move(countRead);
    const CallResult first = co_await std::move(firstRead);
    std::optional<CallResult> caret;
    if (caretRead)
        caret = co_await std::move(*caretRead);
    if (!count.ok())
        co_return AXResult{count.error, {}};
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool selected = false;
    if (!count.arguments.isEmpty() && count.arguments[0].toInt() > 0) {
        if (!first.ok())
            co_return AXResult{first.error, {}};
        if (first.arguments.size() < 2)
            co_return AXResult{AXError::failure, {}};
        start = first.arguments[0].toInt();
        end = first.arguments[1].toInt();
        if (start > end)
            std::swap(start, end);
        start = std::max<std::int64_t>(start, 0);
        end = std::max(end, start);
        selected = start != end;
    }
    if (!range) {
        if (!selected)
            co_return AXResult{AXError::success, QString()};
        co_return co_await text(core, start, end);
    }
    if (!selected) {
        if (!caret->ok())
            co_return AXResult{caret->error, {}};
        if (caret->arguments.isEmpty())
            co_return AXResult{AXError::failure, {}};
        start = end = std::max(0, caret->arguments[0].toInt());
    }
    // in the toolkit's own offsets: nothing of the text is read for them
    co_return AXResult{AXError::success, TextRange{start, end - start}};
}

QCoro::Task<AXResult> AtspiElement::textRead(std::shared_ptr<AtspiCore> core, QString name,
                                             std::optional<TextRange> range) const {
    if (!co_await core->trusted())
        co_return AXResult{AXError::apiDisabled, {}};
    // Whether the element has text at all is asked with the read itself (once per element).
    QCoro::Task<std::pair<AXError, QStringList>> kinds = interfaces(core);
    QCoro::Task<AXResult> read = [&]() -> QCoro::Task<AXResult> {
        if (range)
            return text(core, range->location, range->location + std::max<std::int64_t>(range->length, 0));
        if (name == AXName::value)
            return text(core, 0, -1);
        if (name == AXName::numberOfCharacters)
            return [](std::shared_ptr<AtspiCore> c, ObjectRef ref, Clock::Duration t) -> QCoro::Task<AXResult> {
                const CallResult count =
                    co_await c->property(std::move(ref), textInterface, QStringLiteral("CharacterCount"), t);
                if (!count.ok())
                    co_return AXResult{count.error, {}};
                bool ok = false;
                const qlonglong n = count.arguments.isEmpty() ? 0 : count.arguments[0].toLongLong(&ok);
                if (!ok || n < 0)
                    co_return AXResult{AXError::failure, {}};
                co_return AXResult{AXError::success, std::int64_t(n)};
            }(core, m_ref, timeout());
        return selection(core, name == AXName::selectedTextRange);
    }();
    const std::pair<AXError, QStringList> list = co_await std::move(kinds);
    AXResult result = co_await std::move(read);
    if (list.first != AXError::success)
        co_return AXResult{list.first, {}};
    if (!list.second.contains(textInterface))
        co_return AXResult{AXError::attributeUnsupported, {}};
    co_return result;
}

QCoro::Task<AXResult> AtspiElement::copyAttribute(const QString &name) const {
    const std::shared_ptr<AtspiCore> core = m_core.lock();
    if (!core)
        co_return AXResult{AXError::invalidElement, {}};
    const bool known = name == AXName::role || name == AXName::subrole || name == AXName::roleDescription ||
                       name == AXName::value || name == AXName::selectedText || name == AXName::selectedTextRange ||
                       name == AXName::numberOfCharacters;
    if (!known)
        co_return AXResult{AXError::attributeUnsupported, {}};
    if (!co_await core->trusted())
        co_return AXResult{AXError::apiDisabled, {}};
    if (name == AXName::role || name == AXName::subrole)
        co_return co_await role(core, name == AXName::subrole);
    if (name == AXName::roleDescription) {
        const CallResult named =
            co_await core->call(m_ref, accessibleInterface, QStringLiteral("GetRoleName"), QVariantList(), timeout());
        if (!named.ok())
            co_return AXResult{named.error, {}};
        if (named.arguments.isEmpty() || named.arguments[0].metaType() != QMetaType::fromType<QString>())
            co_return AXResult{AXError::failure, {}};
        co_return AXResult{AXError::success, named.arguments[0].toString()};
    }
    co_return co_await textRead(core, name, std::nullopt);
}

QCoro::Task<AXResult> AtspiElement::copyParameterizedAttribute(const QString &name, const AXValue &parameter) const {
    const std::shared_ptr<AtspiCore> core = m_core.lock();
    if (!core)
        co_return AXResult{AXError::invalidElement, {}};
    if (name != AXName::stringForRange)
        co_return AXResult{AXError::attributeUnsupported, {}};
    const auto *range = std::get_if<TextRange>(&parameter);
    if (!range)
        co_return AXResult{AXError::illegalArgument, {}};
    const TextRange wanted{std::max<std::int64_t>(range->location, 0), std::max<std::int64_t>(range->length, 0)};
    co_return co_await textRead(core, name, wanted);
}

QCoro::Task<bool> AtspiElement::isAttributeSettable(const QString &name) const {
    const std::shared_ptr<AtspiCore> core = m_core.lock();
    if (!core)
        co_return false;
    const bool trusted = co_await core->trusted();
    if (!trusted)
        co_return false;
    QCoro::Task<std::pair<AXError, QStringList>> kinds = interfaces(core);
    std::optional<QCoro::Task<std::pair<AXError, StateSet>>> stateRead;
    if (name == AXName::value || name == AXName::selectedText)
        stateRead.emplace(core->states(m_ref, timeout()));
    const std::pair<AXError, QStringList> list = co_await std::move(kinds);
    std::optional<std::pair<AXError, StateSet>> state;
    if (stateRead)
        state = co_await std::move(*stateRead);
    if (list.first != AXError::success)
        co_return false;
    if (name == AXName::selectedTextRange)
        co_return list.second.contains(textInterface);
    if (!state || !list.second.contains(editableTextInterface))
        co_return false;
    co_return state->first == AXError::success && state->second.has(AtspiState::editable);
}

// ---------------------------------------------------------------------------------------------

X11Accessibility::X11Accessibility(X11Connection &connection, Clock &clock)
    : m_core(std::make_shared<AtspiCore>(connection, clock)) {
    // Connected from the start: the switch is followed before the first dictation needs it (the
    // focus only while a dictation holds a lease, unless told otherwise).
    m_core->learn();
}

void X11Accessibility::setFollowingWhileIdle(bool follow) {
    if (!follow)
        m_idleFollowing.reset();
    else if (!m_idleFollowing)
        m_idleFollowing = m_core->follow();
}

X11Accessibility::~X11Accessibility() {
    // the calls still out end with us, not at their deadlines or answers
    m_core->close();
}

bool X11Accessibility::isProcessTrusted(bool prompt) {
    const bool trusted = m_core->trustedAsKnown();
    if (prompt && !trusted)
        startDetached(m_core->enable());
    return trusted;
}

QCoro::Task<bool> X11Accessibility::checkTrusted(bool prompt) {
    const std::shared_ptr<AtspiCore> core = m_core;
    if (prompt)
        co_await core->enable();
    co_return co_await core->trusted();
}

AXElementRef X11Accessibility::applicationElement(std::int32_t pid) {
    if (pid <= 0)
        return nullptr;
    return std::make_shared<ApplicationElement>(m_core->weak(), pid, pid == m_core->ownPid);
}

AXElementRef X11Accessibility::systemWideElement() { return std::make_shared<SystemWideElement>(m_core->weak()); }

std::optional<std::uint64_t> X11Accessibility::focusChanges() const { return m_core->focusChanges(); }

std::shared_ptr<void> X11Accessibility::followFocus() { return m_core->follow(); }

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
