#pragma once

#include <QString>

class Clock;

// The application's diagnostic log: one plain-text line per event, appended to
// $XDG_STATE_HOME/Tavlo/tavlo.log (default ~/.local/state/Tavlo/tavlo.log) across runs.
namespace Log {

// Appends "<HH:mm:ss.zzz UTC> <message>\n", every control character of the message written as an
// escape ("\n", "\x00"), so that one event is one line. Callable from any thread; never fails for the
// caller (an unusable folder or file means no log lines for the rest of the run).
void write(const QString &message);

// The folder of the log file and the file itself, from the current environment.
QString folderPath();
QString filePath();

// Routes Diagnostics::write from the kits below the application into this log.
void installDiagnosticsSink();

// Tests only, and only while no other thread writes: closes the file so the next write opens
// it again from the current environment, and takes the time from `clock` (null: the real time).
void resetForTesting(const Clock *clock = nullptr);

} // namespace Log
