#include "Platform/SecureInput.h"

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <limits>

namespace {

const QString screenLockedKey = QStringLiteral("CGSSessionScreenIsLocked");
const QString secureInputPIDKey = QStringLiteral("kCGSSessionSecureInputPID");

bool isMap(const QVariant &value) { return value.typeId() == QMetaType::QVariantMap; }

// A process id as the session stores it: an integer (not a flag, fraction or string) that is
// positive and fits 32 bits.
std::optional<std::int32_t> positivePID(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short: {
        const qlonglong pid = value.toLongLong();
        if (pid > 0 && pid <= std::numeric_limits<std::int32_t>::max())
            return std::int32_t(pid);
        return std::nullopt;
    }
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort: {
        const qulonglong pid = value.toULongLong();
        if (pid > 0 && pid <= qulonglong(std::numeric_limits<std::int32_t>::max()))
            return std::int32_t(pid);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<std::int32_t> consoleUsersPID(SystemState &system) {
    const std::optional<QVariant> users = system.consoleUsers();
    if (!users || users->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList list = users->toList();
    // A list of dictionaries, or no answer at all.
    for (const QVariant &entry : list)
        if (!isMap(entry))
            return std::nullopt;
    for (const QVariant &entry : list) {
        const QVariantMap user = entry.toMap();
        if (const auto it = user.constFind(secureInputPIDKey); it != user.constEnd())
            if (const auto pid = positivePID(*it))
                return pid;
    }
    return std::nullopt;
}

} // namespace

bool SecureInput::isOn(Desktop &desktop) { return desktop.system().secureEventInputIsOn(); }

bool SecureInput::screenIsLocked(Desktop &desktop) {
    const std::optional<QVariant> session = desktop.system().sessionDictionary();
    if (!session || !isMap(*session))
        return false;
    const QVariantMap map = session->toMap();
    const auto it = map.constFind(screenLockedKey);
    if (it == map.constEnd() || it->typeId() != QMetaType::Bool)
        return false;
    return it->toBool();
}

std::optional<std::int32_t> SecureInput::ownerPID(Desktop &desktop) {
    SystemState &system = desktop.system();
    if (const std::optional<QVariant> session = system.sessionDictionary(); session && isMap(*session)) {
        const QVariantMap map = session->toMap();
        if (const auto it = map.constFind(secureInputPIDKey); it != map.constEnd())
            if (const auto pid = positivePID(*it))
                return pid;
    }
    return consoleUsersPID(system);
}

std::optional<RunningApplication> SecureInput::owner(Desktop &desktop) {
    const auto pid = ownerPID(desktop);
    if (!pid)
        return std::nullopt;
    return desktop.workspace().runningApplication(*pid);
}
