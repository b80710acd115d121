#include "Testing/TempHome.h"

#include <QSettings>

namespace Testing {

TempHome::TempHome() {
    const std::map<QByteArray, QString> vars = {
        {"HOME", m_dir.path()},
        {"XDG_DATA_HOME", dataHome()},
        {"XDG_STATE_HOME", stateHome()},
        {"XDG_CONFIG_HOME", configHome()},
        {"XDG_CACHE_HOME", m_dir.filePath(QStringLiteral(".cache"))},
    };
    for (const auto &[name, value] : vars) {
        m_saved[name] = qEnvironmentVariableIsSet(name.constData())
                            ? std::optional<QByteArray>(qgetenv(name.constData()))
                            : std::nullopt;
        QDir().mkpath(value);
        qputenv(name.constData(), value.toUtf8());
    }
    // QSettings caches its default paths per process; point them at the new home.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configHome());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configHome());
}

TempHome::~TempHome() {
    for (const auto &[name, value] : m_saved) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

} // namespace Testing
