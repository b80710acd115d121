#include "EngineKit/MemoryKeychain.h"

QCoro::Task<std::optional<QString>> MemoryKeychain::read(QString service) {
    ++reads;
    co_await Gate{*this};
    if (!available || !m_items.contains(service))
        co_return std::nullopt;
    const QString text = QString::fromUtf8(m_items.value(service)).trimmed();
    if (text.isEmpty())
        co_return std::nullopt;
    co_return text;
}

QCoro::Task<bool> MemoryKeychain::exists(QString service) {
    ++searches;
    co_await SearchGate{*this};
    co_return available &&m_items.contains(service);
}

QCoro::Task<bool> MemoryKeychain::remove(QString service) {
    ++removes;
    co_await Gate{*this};
    co_return available &&m_items.remove(service) > 0;
}

QCoro::Task<bool> MemoryKeychain::save(QString text, QString service) {
    ++saves;
    co_await Gate{*this};
    if (!available)
        co_return false;
    m_items.insert(service, text.toUtf8());
    co_return true;
}

std::optional<QByteArray> MemoryKeychain::item(const QString &service) const {
    if (!m_items.contains(service))
        return std::nullopt;
    return m_items.value(service);
}

void MemoryKeychain::releaseSearches() {
    while (!m_searching.empty()) {
        const std::coroutine_handle<> next = m_searching.front();
        m_searching.pop_front();
        next.resume();
    }
}

void MemoryKeychain::release() {
    while (!m_waiting.empty()) {
        const std::coroutine_handle<> next = m_waiting.front();
        m_waiting.pop_front();
        next.resume();
    }
}
