#include "TransformKit/Shortcut.h"

#include "Base/Json.h"

#include <QHashFunctions>

#include <limits>

QStringList Shortcut::symbols() const {
    QStringList out;
    if (modifiers & control)
        out.append(QStringLiteral("Ctrl"));
    if (modifiers & option)
        out.append(QStringLiteral("Alt"));
    if (modifiers & shift)
        out.append(QStringLiteral("Shift"));
    if (modifiers & command)
        out.append(QStringLiteral("Super"));
    return out;
}

QString Shortcut::display() const {
    QStringList parts = symbols();
    if (!key.isEmpty())
        parts.append(key);
    return parts.join(u'+');
}

const Shortcut &Shortcut::viewChanges() {
    static const Shortcut shortcut{31, option, QStringLiteral("O")};
    return shortcut;
}

QJsonObject Shortcut::toJson() const {
    return QJsonObject{
        {QStringLiteral("keyCode"), keyCode},
        {QStringLiteral("modifiers"), modifiers},
        {QStringLiteral("key"), key},
    };
}

namespace {

// An integer that must be there and fit an int (a larger number would be cut silently).
int requiredInt(Json::Reader &r, const QString &key) {
    if (!r.has(key)) {
        r.fail(key, QStringLiteral("missing"));
        return 0;
    }
    const std::optional<qint64> value = r.optionalInteger(key);
    if (!value)
        return 0;
    if (*value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
        r.fail(key, QStringLiteral("out of range"));
        return 0;
    }
    return int(*value);
}

} // namespace

std::optional<Shortcut> Shortcut::fromJson(const QJsonObject &object, QString *error, const QString &context) {
    Json::Reader r(object, context);
    Shortcut s;
    s.keyCode = requiredInt(r, QStringLiteral("keyCode"));
    s.modifiers = requiredInt(r, QStringLiteral("modifiers"));
    if (!r.has(QStringLiteral("key")))
        r.fail(QStringLiteral("key"), QStringLiteral("missing"));
    s.key = r.string(QStringLiteral("key"));
    if (!r.ok()) {
        if (error)
            *error = r.error();
        return std::nullopt;
    }
    return s;
}

size_t qHash(const Shortcut &shortcut, size_t seed) {
    return qHashMulti(seed, shortcut.keyCode, shortcut.modifiers, shortcut.key);
}
