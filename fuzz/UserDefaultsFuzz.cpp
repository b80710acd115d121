// The user defaults file ("Tavlo.conf", Qt's INI format) as another program or a crash may have
// left it: the install checks read it without failing, and what they write reads back. QSettings
// reads only files, so each input is written to one first (the slowest target).
#include "Tavlo/Models/Install.h"
#include "fuzz/FuzzCheck.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // In memory where the system has a tmpfs for it: the file is written and read three times.
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                    ? QStringLiteral("/dev/shm/tavlo-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/tavlo-fuzz-XXXXXX"));
    const QString path = folder.filePath(QStringLiteral("Tavlo.conf"));
    // Qt's own form of a stored variant ("@Variant(...)") goes through QDataStream, which allocates
    // whatever size the bytes claim (62 GB seen): a fault of Qt's reader, kept out of this target.
    if (fuzzBytes(data, size).contains("@Variant("))
        return 0;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    QSettings defaults(path, QSettings::IniFormat);
    for (const QString &key : defaults.allKeys())
        defaults.value(key);
    const std::optional<QString> identity =
        size % 2 ? std::nullopt
                 : std::optional(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size / 2)));
    Install::needsWelcome(defaults, identity);
    Install::markWelcomed(defaults, identity);
    fuzzCheck(!Install::needsWelcome(defaults, identity), "a welcomed installation is welcomed");
    defaults.sync();
    if (defaults.status() != QSettings::NoError)
        return 0; // a file Qt couldn't read is left as it was
    QSettings reread(path, QSettings::IniFormat);
    fuzzCheck(!Install::needsWelcome(reread, identity), "a welcomed installation stays welcomed",
              identity.value_or(QString()));
    return 0;
}
