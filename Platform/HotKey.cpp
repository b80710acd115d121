#include "Platform/HotKey.h"

#include "Base/Diagnostics.h"

#include <QCoreApplication>
#include <QThread>

#include <limits>
#include <utility>

struct HotKey::Context::State {
    explicit State(HotKeys &keys) : hotKeys(keys) {}

    HotKeys &hotKeys;
    std::uint32_t nextID = 1;
    bool handlerInstalled = false;
    std::map<std::uint32_t, HotKey *> handlers; // registered keys by id
};

namespace {

bool inRange(std::int64_t value) { return value >= 0 && value <= std::numeric_limits<std::uint32_t>::max(); }

bool onMainThread() {
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace

HotKey::Context::Context(HotKeys &hotKeys) : m_state(std::make_shared<State>(hotKeys)) {}

HotKey::Context::~Context() {
    for (auto &[id, key] : m_state->handlers) {
        if (key->m_reference)
            m_state->hotKeys.unregisterHotKey(*key->m_reference);
        key->m_reference.reset();
    }
    m_state->handlers.clear();
}

std::unique_ptr<HotKey> HotKey::create(Context &context, std::int64_t keyCode, std::int64_t modifiers, Action action) {
    if (!inRange(keyCode) || !inRange(modifiers))
        return nullptr;
    return std::unique_ptr<HotKey>(new HotKey(context.m_state, static_cast<std::uint32_t>(keyCode),
                                              static_cast<std::uint32_t>(modifiers), std::move(action)));
}

HotKey::HotKey(std::shared_ptr<Context::State> state, std::uint32_t keyCode, std::uint32_t modifiers, Action action)
    : m_state(state), m_keyCode(keyCode), m_modifiers(modifiers), m_action(std::move(action)), m_id(state->nextID++) {
    if (!m_action)
        m_action = [] {};
}

HotKey::~HotKey() { unregister(); }

bool HotKey::registerKey() {
    const auto state = m_state.lock();
    if (!state)
        return false;
    if (!state->handlerInstalled) {
        // One handler serves every key of the context; it holds the context weakly, so a press
        // arriving after the context is gone finds nothing.
        const bool installed = state->hotKeys.installHotKeyHandler([weak = std::weak_ptr(state)](HotKeyID pressed) {
            Q_ASSERT(onMainThread());
            const auto current = weak.lock();
            if (!current)
                return;
            // The signature is not compared: this handler only ever sees our own registrations.
            const auto it = current->handlers.find(pressed.id);
            if (it == current->handlers.end())
                return;
            // A copy: the action may unregister or destroy its own key.
            const Action action = it->second->m_action;
            action();
        });
        if (!installed) {
            // Without the handler a registered key would never fire: refuse rather than report success.
            Diagnostics::write(QStringLiteral("hot-key handler could not be installed; global shortcuts are off"));
            return false;
        }
        state->handlerInstalled = true;
    }
    if (m_reference)
        return true;
    const auto reference = state->hotKeys.registerHotKey(m_keyCode, m_modifiers, HotKeyID{signature, m_id});
    if (!reference)
        return false;
    m_reference = reference;
    state->handlers[m_id] = this;
    return true;
}

void HotKey::unregister() {
    const auto state = m_state.lock();
    if (!state) {
        m_reference.reset(); // the context already dropped the registration
        return;
    }
    if (m_reference)
        state->hotKeys.unregisterHotKey(*m_reference);
    m_reference.reset();
    if (const auto it = state->handlers.find(m_id); it != state->handlers.end() && it->second == this)
        state->handlers.erase(it);
}
