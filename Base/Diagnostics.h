#pragma once

#include <QString>

#include <functional>

// Kits below the application report diagnostic events here; the application routes them to its
// log file at start-up. Until a sink is installed, lines are dropped. Callable from any thread.
namespace Diagnostics {

using Sink = std::function<void(const QString &line)>;

void setSink(Sink sink);
void write(const QString &line);

} // namespace Diagnostics
