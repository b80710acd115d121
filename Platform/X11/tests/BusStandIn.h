#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

// Objects served on a bus from a thread of their own, standing in for a session's service: the
// code under test may call them with blocking calls from the main thread.
class BusService {
public:
    BusService(const QString &address, const QString &service) : m_service(service) {
        static int serial = 0;
        m_name = QStringLiteral("stand-in-%1").arg(++serial);
        m_connection = QDBusConnection::connectToBus(address, m_name);
        m_thread.start();
    }
    ~BusService() {
        m_connection.unregisterService(m_service);
        for (QObject *object : std::as_const(m_objects)) {
            object->deleteLater();
        }
        QDBusConnection::disconnectFromBus(m_name);
        m_thread.quit();
        m_thread.wait();
    }
    BusService(const BusService &) = delete;
    BusService &operator=(const BusService &) = delete;

    bool serve(const QString &path, QObject *object) {
        object->moveToThread(&m_thread);
        m_objects.append(object);
        return m_connection.registerObject(path, object,
                                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
    }
    // One that answers every call under `path` itself, the properties interface's too (the
    // calls arrive on the service's thread).
    bool serve(const QString &path, QDBusVirtualObject *object) {
        object->moveToThread(&m_thread);
        m_objects.append(object);
        return m_connection.registerVirtualObject(path, object);
    }
    bool publish() { return m_connection.registerService(m_service); }
    // The service's own connection, to send its signals on.
    QDBusConnection &connection() { return m_connection; }

private:
    QString m_service;
    QString m_name;
    QDBusConnection m_connection{QString()};
    QThread m_thread;
    QList<QObject *> m_objects;
};
