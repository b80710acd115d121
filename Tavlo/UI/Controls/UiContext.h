#pragma once

#include "Tavlo/Decoders/LaunchArgs.h"
#include "Tavlo/Models/KeyName.h"

#include <QString>

class Appearance;
class Clock;
class Desktop;
class DictationKeySetting;
class Dialogs;
class FrameTicker;
class Notifications;

// What every view is handed by the one who builds it: the desktop, time, the frame source, the
// dialogs, the appearance watcher and the application's request hub. The composition root passes
// the real ones, tests theirs.
struct UiContext {
    Desktop &desktop;
    Clock &clock;
    FrameTicker &ticker;
    Dialogs &dialogs;
    Appearance &appearance;
    Notifications &notifications;
    // The name of the key that stands in for fn, as the pages write it: the X11 key's name on a
    // real desktop (it follows the setting), "fn" on the simulated one.
    KeyName fnKey;
    // The command line's -key value pairs (the previews' presets); none unless given.
    const LaunchArgs &args = noArgs();
    // The dictation key's setting, which Settings -> Shortcuts records; none where the key can't
    // be chosen (the simulated desktop).
    DictationKeySetting *dictationKey = nullptr;

    static const LaunchArgs &noArgs() {
        static const LaunchArgs none;
        return none;
    }
};
