#pragma once

#include <QDBusVariant>
#include <QMetaType>
#include <QVariant>

// A value of a D-Bus reply or signal as it is meant: the one a variant wraps, else the value
// itself (properties and portal settings come wrapped, most arguments don't).
inline QVariant unwrapVariant(const QVariant &value) {
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}
