#pragma once

#include <QString>

#include <optional>

// The login item: an XDG autostart entry ("tavlo.desktop" in $XDG_CONFIG_HOME/autostart) that the
// session starts when the user logs in. Registering writes the entry, unregistering removes it;
// the status is read back from the file, so it shows what is really there, also after the user
// turned the entry off in the desktop's own settings.
class LaunchAtLogin {
public:
    // The entry of the current user for the running program.
    LaunchAtLogin();
    LaunchAtLogin(QString entryPath, QString program);

    // $XDG_CONFIG_HOME/autostart/tavlo.desktop (~/.config/autostart without the variable).
    static QString defaultEntryPath();

    const QString &entryPath() const { return m_entryPath; }
    const QString &program() const { return m_program; }

    // Whether the session will start the program at login: the entry exists, reads as a desktop
    // entry, is neither hidden nor switched off, and has a command a launcher will run.
    bool isEnabled() const;

    // Writes (true) or removes (false) the entry. Nothing on success, else the reason to log.
    // Removing an entry that isn't there succeeds.
    std::optional<QString> setEnabled(bool enabled) const;

    // The entry's "Exec" value for `program`, quoted and escaped for a desktop entry; nothing
    // when the path holds characters a desktop entry can't carry (line breaks, other controls)
    // or that the common launcher refuses ("%").
    static std::optional<QString> execValue(const QString &program);

private:
    QString m_entryPath;
    QString m_program;
};
