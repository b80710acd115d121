#pragma once

#include <optional>
#include <utility>

// Which of several items the pointer is over. Leaving an item clears the state only while it
// still names that item: the next item's enter may arrive before the previous one's leave.
template <typename T> class HoverState {
public:
    void enter(T item) { m_current = std::move(item); }
    void leave(const T &item) {
        if (m_current && *m_current == item)
            m_current.reset();
    }
    const std::optional<T> &current() const { return m_current; }
    bool isHovered(const T &item) const { return m_current && *m_current == item; }

private:
    std::optional<T> m_current;
};
