#include "Testing/App/LogLines.h"

#include "Tavlo/System/Log.h"

#include <QFile>

namespace Testing {

QStringList logLines() {
    QFile file(Log::filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        if (raw.isEmpty())
            continue;
        const QString line = QString::fromUtf8(raw);
        // "HH:mm:ss.zzz message"
        const qsizetype space = line.indexOf(u' ');
        lines << (space < 0 ? line : line.mid(space + 1));
    }
    return lines;
}

} // namespace Testing
