#include "EngineKit/MemoryKeychain.h"

QCoro::Task<std::optional<QString>> MemoryKeychain::read(QString service) {
    ++reads;
    if (!available || !m_items.contains(service))
        co_return std::nullopt;
    const QString text = QString::fromUtf8(m_items.value(service)).trimmed();
    if (text.isEmpty())
        co_return std::nullopt;
    co_return text;
}

bool MemoryKeychain::exists(const QString &service) { return available && m_items.contains(service); }

QCoro::Task<bool> MemoryKeychain::remove(QString service) {
    ++removes;
    co_return available && m_items.remove(service) > 0;
}

QCoro::Task<bool> MemoryKeychain::save(QString text, QString service) {
    ++saves;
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
