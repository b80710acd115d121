#pragma once

#include "TransformKit/Shortcut.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// One key press as the shortcut recorder reads it: the key code of the table, the hot-key
// modifier mask, and the label the key would get outside the fixed table (the layout's character).
struct KeyPress {
    std::uint16_t keyCode = 0;
    std::uint32_t mask = 0;
    QString label;
};

// What a key press does to a recording.
struct RecorderOutcome {
    enum class Kind {
        stop,         // Escape: recording ends, nothing else changes
        clearAndStop, // Delete without a command modifier: the shortcut is removed
        message,      // refused: show the message, keep recording
        accept,       // the shortcut is taken, the message cleared, recording ends
    };
    Kind kind = Kind::stop;
    std::optional<Shortcut> shortcut; // set for accept
    QString message;                  // set for message

    bool operator==(const RecorderOutcome &) const = default;
};

// The recorder's decisions, free of widgets and events.
namespace RecorderMachine {

using Validate = std::function<std::optional<QString>(const Shortcut &)>;

// Shown when a key press holds none of Ctrl, Alt and Super.
QString includeModifierMessage();

// Judges one key press while recording; `validate` is the caller's rule (a message refuses).
RecorderOutcome handle(const KeyPress &press, const Validate &validate);

// The label of the keys whose name doesn't depend on the layout: Space, Return, Tab, the arrows
// and F1 to F12. None for any other key.
std::optional<QString> fixedLabel(std::uint16_t keyCode);

} // namespace RecorderMachine
