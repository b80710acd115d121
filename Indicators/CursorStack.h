#pragma once

#include <Qt>

#include <optional>
#include <vector>

// The cursor shapes the indicators ask for while hovered or dragged, kept as one stack over the
// application's override cursor: exactly one override is applied, the top of this stack, so an
// owner that pops out of order or never pops can't leave a stale hand behind.
class CursorStack {
public:
    // Anything that identifies a pusher (a window, a controller).
    using Owner = const void *;

    // Applies the effective cursor; none means no override.
    class Backend {
    public:
        virtual ~Backend() = default;
        virtual void apply(std::optional<Qt::CursorShape> shape) = 0;
    };

    explicit CursorStack(Backend &backend);
    ~CursorStack();
    CursorStack(const CursorStack &) = delete;
    CursorStack &operator=(const CursorStack &) = delete;

    void push(Owner owner, Qt::CursorShape shape);
    // Removes `owner`'s most recent entry, wherever it is in the stack; nothing when it has none.
    void pop(Owner owner);
    // Removes every entry of `owner` (a window that goes away mid-hover or mid-drag).
    void popAll(Owner owner);

    std::optional<Qt::CursorShape> top() const;
    std::size_t size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.empty(); }

private:
    struct Entry {
        Owner owner;
        Qt::CursorShape shape;
    };
    void update();

    Backend &m_backend;
    std::vector<Entry> m_entries;
    std::optional<Qt::CursorShape> m_applied;
};

// The backend on QGuiApplication's override cursor: sets one override, changes it in place,
// restores it when the stack empties.
class OverrideCursorBackend final : public CursorStack::Backend {
public:
    ~OverrideCursorBackend() override;
    void apply(std::optional<Qt::CursorShape> shape) override;

private:
    bool m_set = false;
};
