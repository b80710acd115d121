#include "Tavlo/AppCatalog.h"

#include "Platform/AppContext.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>

namespace {

// Values may hold \s \n \t \r \\ escapes.
QString unescape(const QString &value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        const QChar n = value[++i];
        switch (n.unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        case '\\':
            out += u'\\';
            break;
        default:
            out += c;
            out += n;
            break;
        }
    }
    return out;
}

// The locale names to try for Name[...], most specific first: "de_DE@euro", "de_DE", "de@euro", "de".
QStringList localeKeys(const QString &locale) {
    QString base = locale.section(u'.', 0, 0);
    QString modifier;
    if (const auto at = locale.indexOf(u'@'); at >= 0) {
        modifier = locale.mid(at);
        base = base.section(u'@', 0, 0);
    }
    const QString lang = base.section(u'_', 0, 0);
    QStringList keys;
    for (const QString &k : {base + modifier, base, lang + modifier, lang})
        if (!k.isEmpty() && !keys.contains(k))
            keys << k;
    return keys;
}

bool isTrue(const QString &value) { return value.trimmed() == u"true"; }

QStringList envFolders(const char *name, const QStringList &fallback) {
    const QString value = qEnvironmentVariable(name);
    QStringList folders;
    for (const QString &f : value.split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(f))
            folders << f;
    return folders.isEmpty() ? fallback : folders;
}

} // namespace

std::optional<AppCatalog::Entry> AppCatalog::parse(const QByteArray &contents, const QString &fileId,
                                                   const QString &locale) {
    if (contents.size() > maxEntrySize)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(contents);
    if (decoder.hasError())
        return std::nullopt;

    bool inEntry = false, sawEntry = false;
    QMap<QString, QString> values;
    for (const QString &raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Only the first group may be the entry; later groups are actions and such.
            inEntry = !sawEntry && line == u"[Desktop Entry]";
            sawEntry = sawEntry || inEntry;
            if (!inEntry && !sawEntry)
                return std::nullopt;
            continue;
        }
        if (!inEntry)
            continue;
        const auto eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (!values.contains(key))
            values.insert(key, unescape(line.mid(eq + 1).trimmed()));
    }
    if (!sawEntry || values.value(QStringLiteral("Type")) != u"Application" ||
        isTrue(values.value(QStringLiteral("Hidden"))) || isTrue(values.value(QStringLiteral("NoDisplay"))))
        return std::nullopt;

    QString name;
    for (const QString &k : localeKeys(locale)) {
        name = values.value(QStringLiteral("Name[%1]").arg(k));
        if (!name.isEmpty())
            break;
    }
    if (name.isEmpty())
        name = values.value(QStringLiteral("Name"));
    QString id = values.value(QStringLiteral("StartupWMClass"));
    if (id.isEmpty())
        id = fileId.endsWith(u".desktop") ? fileId.chopped(8) : fileId;
    if (id.isEmpty() || name.isEmpty())
        return std::nullopt;
    return Entry{id, name, values.value(QStringLiteral("Icon")), {}};
}

AppCatalog AppCatalog::scan() {
    QStringList folders{QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)};
    folders += envFolders("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    return scan(folders, QLocale::system().name());
}

AppCatalog AppCatalog::scan(const QStringList &dataFolders, const QString &locale) {
    AppCatalog catalog;
    QSet<QString> seenFiles;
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
            QFile file(path);
            if (QFileInfo(path).size() > maxEntrySize || !file.open(QIODevice::ReadOnly))
                continue;
            auto entry = parse(file.read(maxEntrySize + 1), fileId, locale);
            if (!entry)
                continue;
            entry->file = path;
            catalog.m_entries << *entry;
        }
    }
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
