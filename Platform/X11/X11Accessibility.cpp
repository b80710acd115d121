#include "Platform/X11/X11Accessibility.h"

#include "Base/Clock.h"
#include "Base/Detached.h"
#include "Platform/X11/AtspiCore.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Windows.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QObject>

#include <algorithm>
#include <optional>
#include <utility>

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

} // namespace

AXResult ownFocusedElement(const std::weak_ptr<AtspiCore> &core, std::int32_t pid) {
    QObject *focus =
        qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::focusObject() : nullptr;
    QAccessibleInterface *element = focus ? QAccessible::queryAccessibleInterface(focus) : nullptr;
    if (!element || !element->isValid())
        return {AXError::noValue, {}};
    return {AXError::success, AXElementRef(std::make_shared<OwnElement>(core, QAccessible::uniqueId(element), pid))};
}

namespace {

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

AXElementRef AtspiCore::elementFor(const ObjectRef &ref, std::int32_t pid) {
    return std::make_shared<AtspiElement>(weak(), ref, pid);
}

AXResult AtspiCore::focusedWindow(std::int32_t pid) {
    const xcb_window_t window = X11Windows::activeWindow(x11).value_or(0);
    if (window == 0 || X11Windows::pidOf(x11, window) != pid)
        return {AXError::noValue, {}};
    return {AXError::success, AXElementRef(std::make_shared<WindowElement>(weak(), pid, window))};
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
