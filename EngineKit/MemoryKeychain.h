#pragma once

#include "EngineKit/Keychain.h"

#include <QByteArray>
#include <QMap>

#include <coroutine>
#include <deque>

// A keychain in memory, for tests and previews: the same rules as the real one (trimmed reads,
// blank items that exist but read as none, delete answering whether there was an item), with
// counters and a switch that makes the keyring unavailable.
class MemoryKeychain final : public KeychainSecret {
public:
    QCoro::Task<std::optional<QString>> read(QString service) override;
    QCoro::Task<bool> exists(QString service) override;
    QCoro::Task<bool> remove(QString service) override;
    QCoro::Task<bool> save(QString text, QString service) override;

    // The raw bytes of an item, as another program might have written them.
    void setItem(const QString &service, const QByteArray &data) { m_items.insert(service, data); }
    std::optional<QByteArray> item(const QString &service) const;

    // While false, no keyring is reachable: reads give none, everything else false.
    bool available = true;

    // While true, every operation waits, as one sent to a keyring daemon does, until release()
    // completes the waiting ones in the order they were asked for.
    bool hold = false;
    int heldCount() const { return int(m_waiting.size()); }
    void release();

    // While true, exists() waits, as a search sent to a keyring that never answers does, until
    // releaseSearches(). Apart from `hold`, so a held write and a pending search don't queue
    // behind each other.
    bool holdSearches = false;
    int heldSearches() const { return int(m_searching.size()); }
    void releaseSearches();

    int reads = 0;
    int saves = 0;
    int removes = 0;
    int searches = 0;

private:
    struct Gate {
        MemoryKeychain &keychain;
        bool await_ready() const noexcept { return !keychain.hold; }
        void await_suspend(std::coroutine_handle<> handle) { keychain.m_waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };

    struct SearchGate {
        MemoryKeychain &keychain;
        bool await_ready() const noexcept { return !keychain.holdSearches; }
        void await_suspend(std::coroutine_handle<> handle) { keychain.m_searching.push_back(handle); }
        void await_resume() const noexcept {}
    };

    std::deque<std::coroutine_handle<>> m_waiting;
    std::deque<std::coroutine_handle<>> m_searching;
    QMap<QString, QByteArray> m_items;
};
