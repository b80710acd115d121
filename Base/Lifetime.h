#pragma once

#include <memory>

// Answers "is my object still here?" for a coroutine resuming after a co_await, or a callback
// that may outlive its object. The object holds a Lifetime and ends it first in its destructor,
// so a resumption caused by destroying the other members (a sheet ending its waits, a reply
// aborted) already sees it gone; a QPointer would still answer while the members are destroyed.
// Take a Watch before suspending and test it after resuming. Main thread only.
class Lifetime {
public:
    class Watch {
    public:
        Watch() = default;
        bool alive() const { return !m_flag.expired(); }
        explicit operator bool() const { return alive(); }

    private:
        friend class Lifetime;
        explicit Watch(std::weak_ptr<const bool> flag) : m_flag(std::move(flag)) {}
        std::weak_ptr<const bool> m_flag;
    };

    Lifetime() = default;
    Lifetime(const Lifetime &) = delete;
    Lifetime &operator=(const Lifetime &) = delete;

    Watch watch() const { return Watch(m_flag); }
    // From here on every Watch answers gone. Destroying the Lifetime does the same.
    void end() { m_flag.reset(); }

private:
    std::shared_ptr<const bool> m_flag = std::make_shared<const bool>(true);
};
