#include "Tavlo/Store/UserDefaults.h"

UserDefaults::UserDefaults()
    : QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tavlo"), QStringLiteral("Tavlo")) {}
