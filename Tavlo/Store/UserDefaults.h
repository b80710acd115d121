#pragma once

#include <QSettings>

// The application's user defaults: QSettings under organisation and application "Tavlo",
// whatever names the process itself carries (the test runner names itself differently).
// Construct one where needed; instances on the same file share their data.
class UserDefaults : public QSettings {
public:
    UserDefaults();
};
