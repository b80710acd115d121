#include "Tavlo/System/LaunchAtLogin.h"

#include "Base/AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QStringList>

namespace {

const QString entryGroup = QStringLiteral("[Desktop Entry]");

// Characters that make a desktop entry's Exec argument need quotes.
bool isReserved(QChar c) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

// The keys of the [Desktop Entry] group; nothing when the file isn't a readable desktop entry.
std::optional<QHash<QString, QString>> readEntry(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(file.readAll());
    if (decoder.hasError())
        return std::nullopt;

    QHash<QString, QString> keys;
    bool inEntry = false;
    bool sawEntry = false;
    for (const QString &raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inEntry = line == entryGroup;
            sawEntry = sawEntry || inEntry;
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        if (!keys.contains(key)) // the first occurrence counts
            keys.insert(key, line.mid(equals + 1).trimmed());
    }
    if (!sawEntry)
        return std::nullopt;
    return keys;
}

} // namespace

LaunchAtLogin::LaunchAtLogin() : LaunchAtLogin(defaultEntryPath(), QCoreApplication::applicationFilePath()) {}

LaunchAtLogin::LaunchAtLogin(QString entryPath, QString program)
    : m_entryPath(std::move(entryPath)), m_program(std::move(program)) {}

QString LaunchAtLogin::defaultEntryPath() {
    // Read from the environment each time: the user's folders are not fixed for the process.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/tavlo.desktop");
}

bool LaunchAtLogin::isEnabled() const {
    const std::optional<QHash<QString, QString>> keys = readEntry(m_entryPath);
    if (!keys)
        return false;
    // "Hidden=true" is how the XDG autostart standard deletes an entry; desktops switch one
    // off with their own key.
    if (keys->value(QStringLiteral("Hidden")) == u"true")
        return false;
    if (keys->value(QStringLiteral("X-GNOME-Autostart-enabled")) == u"false")
        return false;
    // Only an entry a launcher will run: one with a command, and without a "%" in it (ours never
    // has a field code, and the common launcher refuses to load an entry with an escaped "%%").
    const QString exec = keys->value(QStringLiteral("Exec"));
    return !exec.isEmpty() && !exec.contains(u'%');
}

std::optional<QString> LaunchAtLogin::setEnabled(bool enabled) const {
    if (!enabled) {
        const QFileInfo info(m_entryPath);
        if (!info.exists() && !info.isSymLink())
            return std::nullopt;
        QFile file(m_entryPath);
        if (!file.remove())
            return QStringLiteral("couldn't remove %1: %2").arg(m_entryPath, file.errorString());
        return std::nullopt;
    }

    if (m_program.contains(u'%'))
        return QStringLiteral("Tavlo can't start at login from a folder whose path contains \"%\" (%1): the "
                              "desktop won't run such an entry; move Tavlo to a folder without it")
            .arg(m_program);
    const std::optional<QString> exec = execValue(m_program);
    if (!exec)
        return QStringLiteral("the program's path can't be written into a desktop entry");
    const QString folder = QFileInfo(m_entryPath).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("couldn't create the folder %1").arg(folder);

    const QString entry =
        QStringList{
            entryGroup,
            QStringLiteral("Type=Application"),
            QStringLiteral("Name=Tavlo"),
            QStringLiteral("Exec=") + *exec,
            QStringLiteral("Terminal=false"),
            QStringLiteral("X-GNOME-Autostart-enabled=true"),
            QString(),
        }
            .join(u'\n');
    return AtomicFile::write(m_entryPath, entry.toUtf8());
}

std::optional<QString> LaunchAtLogin::execValue(const QString &program) {
    if (program.isEmpty())
        return std::nullopt;
    bool quote = false;
    for (const QChar c : program) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control ||
            c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return std::nullopt;
        quote = quote || isReserved(c);
    }

    // A "%" would have to be written "%%", and the common launcher refuses such an entry.
    if (program.contains(u'%'))
        return std::nullopt;
    // Two layers, innermost first: the argument's quoting, then the backslash escape every
    // string value of a desktop entry has.
    QString argument;
    for (const QChar c : program) {
        if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            argument += u'\\';
        argument += c;
    }
    if (quote)
        argument = u'"' + argument + u'"';
    argument.replace(u'\\', QStringLiteral("\\\\"));
    return argument;
}
