#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <optional>

// Writes a whole file so that readers see either the old contents or the new, never a part:
// a temporary beside it replaces it in one step, and a failed write (full disk, crash) leaves
// the old file as it was.
namespace AtomicFile {

// Nothing on success, else what went wrong. `permissions`, when given, apply to the new file.
std::optional<QString> write(const QString &path, const QByteArray &bytes,
                             std::optional<QFileDevice::Permissions> permissions = std::nullopt);

} // namespace AtomicFile
