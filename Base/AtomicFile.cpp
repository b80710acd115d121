#include "Base/AtomicFile.h"

#include <QSaveFile>

#include <unistd.h>

std::optional<QString> AtomicFile::write(const QString &path, const QByteArray &bytes,
                                         std::optional<QFileDevice::Permissions> permissions) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("couldn't write %1: %2").arg(path, file.errorString());
    if (permissions)
        file.setPermissions(*permissions);
    // Qt 6.4's commit() reports success when its own final flush fails, and puts a truncated file
    // in place: flush first and give up on any error. The sync makes the data reach the disk
    // before the rename does, so a power cut cannot leave an empty file either.
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        const QString problem = file.errorString();
        file.cancelWriting();
        return QStringLiteral("couldn't write %1: %2").arg(path, problem);
    }
    if (!file.commit())
        return QStringLiteral("couldn't write %1: %2").arg(path, file.errorString());
    return std::nullopt;
}
