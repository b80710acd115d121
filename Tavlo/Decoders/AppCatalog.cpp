#include "Tavlo/Decoders/AppCatalog.h"

#include "Base/DesktopEntry.h"
#include "Tavlo/Models/AppContext.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

namespace {

bool isTrue(const QString &value) { return value.trimmed() == u"true"; }

QStringList envFolders(const char *name, const QStringList &fallback) {
    const QString value = qEnvironmentVariable(name);
    QStringList folders;
    for (const QString &f : value.split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(f))
            folders << f;
    return folders.isEmpty() ? fallback : folders;
}

// What a file gave when last read, kept while it keeps its size and time: the Style page scans on
// every visit, and reading and parsing every entry again is most of a scan.
struct ReadFile {
    qint64 size = -1;
    QDateTime modified;
    QString fileId;
    QString locale;
    std::optional<AppCatalog::Entry> entry;
};

struct ReadFiles {
    QMutex mutex;
    QHash<QString, ReadFile> files;
};

ReadFiles &readFiles() {
    static ReadFiles kept;
    return kept;
}

} // namespace

std::optional<AppCatalog::Entry> AppCatalog::parse(const QByteArray &contents, const QString &fileId,
                                                   const QString &locale) {
    const std::optional<DesktopEntry> entry = DesktopEntry::parse(contents);
    if (!entry || entry->value(QStringLiteral("Type")) != u"Application" ||
        isTrue(entry->value(QStringLiteral("Hidden"))) || isTrue(entry->value(QStringLiteral("NoDisplay"))))
        return std::nullopt;
    const QString name = entry->localized(QStringLiteral("Name"), locale);
    QString id = entry->value(QStringLiteral("StartupWMClass"));
    if (id.isEmpty())
        id = fileId.endsWith(u".desktop") ? fileId.chopped(8) : fileId;
    if (id.isEmpty() || name.isEmpty())
        return std::nullopt;
    return Entry{id, name, entry->value(QStringLiteral("Icon")), {}};
}

AppCatalog AppCatalog::scan() {
    QStringList folders{QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)};
    folders += envFolders("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    return scan(folders, QLocale::system().name());
}

AppCatalog AppCatalog::scan(const QStringList &dataFolders, const QString &locale) {
    AppCatalog catalog;
    QSet<QString> seenFiles;
    ReadFiles &read = readFiles();
    const QMutexLocker lock(&read.mutex);
    QHash<QString, ReadFile> kept;
    for (const QString &folder : dataFolders) {
        const QDir apps(QDir(folder).filePath(QStringLiteral("applications")));
        if (!apps.exists())
            continue;
        QDirIterator it(apps.path(), {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString fileId = apps.relativeFilePath(path).replace(u'/', u'-');
            if (seenFiles.contains(fileId))
                continue;
            seenFiles.insert(fileId); // a hidden entry still hides the same id in later folders
            const QFileInfo info(path);
            if (info.size() > maxEntrySize)
                continue;
            ReadFile known = read.files.value(path);
            if (known.size != info.size() || known.modified != info.lastModified() || known.fileId != fileId ||
                known.locale != locale) {
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                known = {info.size(), info.lastModified(), fileId, locale,
                         parse(file.read(maxEntrySize + 1), fileId, locale)};
                if (known.entry)
                    known.entry->file = path;
            }
            kept.insert(path, known);
            if (known.entry)
                catalog.m_entries << *known.entry;
        }
    }
    // only the files of this scan: one gone is forgotten
    read.files = std::move(kept);
    std::stable_sort(catalog.m_entries.begin(), catalog.m_entries.end(),
                     [](const Entry &a, const Entry &b) { return a.name.compare(b.name, Qt::CaseInsensitive) < 0; });
    return catalog;
}

std::optional<AppCatalog::Entry> AppCatalog::find(const QString &id) const {
    for (const Entry &e : m_entries)
        if (AppContext::sameApp(e.id, id))
            return e;
    return std::nullopt;
}
