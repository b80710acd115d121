#pragma once

#include <QStringList>

namespace Testing {

// The lines of the application's log file (Log::filePath()) without their time prefix; none
// when there is no file yet.
QStringList logLines();

} // namespace Testing
