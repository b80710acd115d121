#include "Tavlo/Decoders/LaunchArgs.h"

namespace {

// "-section" is a key; "-" alone or "-1" reads as a value.
bool isKey(const QString &argument) { return argument.size() > 1 && argument[0] == u'-' && argument[1].isLetter(); }

} // namespace

LaunchArgs::LaunchArgs(const QStringList &arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (!isKey(arguments[i]) || i + 1 >= arguments.size() || isKey(arguments[i + 1]))
            continue;
        m_values.insert(arguments[i].mid(1), arguments[i + 1]);
        ++i;
    }
}

std::optional<QString> LaunchArgs::value(const QString &key) const {
    const auto found = m_values.constFind(key);
    if (found == m_values.constEnd())
        return std::nullopt;
    return *found;
}
