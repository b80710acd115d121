#pragma once

#include <QObject>
#include <QString>

#include <optional>

// The app-wide requests that the indicators, the controllers and the shortcut recorder send to
// the application, which owns the windows and the transform hot keys. The composition root makes
// the one hub and hands it to each of them (tests make theirs); post by emitting its signal,
// observe by connecting to it. Main thread only.
class Notifications : public QObject {
    Q_OBJECT

public:
    Notifications() = default;

signals:
    // Show the main window at Settings.
    void tavloOpenSettings();
    // Open the editor of this transform (none: just the Transforms page).
    void tavloEditTransform(const std::optional<QString> &transformID);
    // True while a shortcut is being recorded: the global hot keys pause; false resumes them.
    void tavloShortcutRecording(bool recording);
};
