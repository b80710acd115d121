#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// A global key combination: the key code and modifier mask are stored exactly as the settings
// file keeps them (a virtual key code and an event-modifier mask); the hot-key layer maps them to
// the desktop's keyboard.
struct Shortcut {
    int keyCode = 0;
    int modifiers = 0; // sum of the bits below
    QString key;       // the key's label as shown ("1", "O")

    static constexpr int command = 256;
    static constexpr int shift = 512;
    static constexpr int option = 2048;
    static constexpr int control = 4096;

    // The desktop's name of each modifier that is set, always in the order Ctrl, Alt, Shift,
    // Super (control, option, shift and command in the stored mask).
    QStringList symbols() const;
    // The names and the key label joined by "+": "Alt+1", "Ctrl+Shift+K". Menus, editors and log
    // lines all show shortcuts this way.
    QString display() const;

    // Alt+O: opens the changes of the last transform; reserved, never a transform's.
    static const Shortcut &viewChanges();

    QJsonObject toJson() const;
    // All three keys are required; a missing key or a value of the wrong type fails with `error`
    // set (prefixed by `context`, e.g. "transforms[1].shortcut").
    static std::optional<Shortcut> fromJson(const QJsonObject &object, QString *error = nullptr,
                                            const QString &context = {});

    bool operator==(const Shortcut &) const = default;
};

size_t qHash(const Shortcut &shortcut, size_t seed = 0);
