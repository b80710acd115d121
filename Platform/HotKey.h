#pragma once

#include "Platform/Desktop.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// One system-wide keyboard shortcut: while it is registered, pressing its combination in any
// application runs its action here, on the main thread.
//
// Keys live in a Context, one per desktop: it hands out the ids (1, 2, 3 ... in construction
// order, whether or not a key is ever registered), installs the one press handler on first
// registration, and maps ids back to registered keys. The application keeps one context for the
// process; each test makes its own and so starts again at id 1.
//
// Ownership: whoever creates a key owns it. Destroying a key unregisters it, so a press never
// reaches a key that is gone. The desktop must outlive the context; keys may outlive the
// context (they are unregistered with it and do nothing after).
class HotKey final {
public:
    using Action = std::function<void()>;

    // The signature every registration carries: the four-character code "SONH".
    static constexpr std::uint32_t signature = 0x534F4E48;

    class Context final {
    public:
        explicit Context(HotKeys &hotKeys);
        // Unregisters the keys still registered through it.
        ~Context();
        Context(const Context &) = delete;
        Context &operator=(const Context &) = delete;

    private:
        friend class HotKey;
        struct State;
        std::shared_ptr<State> m_state;
    };

    // A key for `keyCode` (stored key code) and `modifiers` (HotKeyModifier mask), unregistered.
    // Both come from stored shortcuts as signed numbers and must lie in 0...4294967295; outside
    // that range nothing is made (and no id is taken) rather than a different key narrowed out of
    // it.
    static std::unique_ptr<HotKey> create(Context &context, std::int64_t keyCode, std::int64_t modifiers,
                                          Action action);

    ~HotKey();
    HotKey(const HotKey &) = delete;
    HotKey &operator=(const HotKey &) = delete;

    std::uint32_t keyCode() const { return m_keyCode; }
    std::uint32_t modifiers() const { return m_modifiers; }

    // Registers the combination ("register" is a C++ keyword). True when the key is now, or
    // already was, registered; false when the system refused it (the combination is taken, by
    // another application or by another of our keys) or no press handler could be installed.
    bool registerKey();
    // Undoes the registration, if any; the key can be registered again later, with the same id.
    void unregister();
    bool isRegistered() const { return m_reference.has_value(); }

private:
    HotKey(std::shared_ptr<Context::State> state, std::uint32_t keyCode, std::uint32_t modifiers, Action action);

    std::weak_ptr<Context::State> m_state;
    std::uint32_t m_keyCode;
    std::uint32_t m_modifiers;
    Action m_action;
    std::optional<HotKeys::Ref> m_reference;
    std::uint32_t m_id;
};
