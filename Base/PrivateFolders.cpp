#include "Base/PrivateFolders.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <sys/stat.h>

void makePrivateFolders(const QString &path) {
    const QStringList parts = QDir::cleanPath(path).split(QLatin1Char('/'));
    QString prefix;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            prefix += QLatin1Char('/');
        prefix += parts[i];
        if (!parts[i].isEmpty())
            ::mkdir(QFile::encodeName(prefix).constData(), 0700);
    }
}
