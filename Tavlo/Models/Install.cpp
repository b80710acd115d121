#include "Tavlo/Models/Install.h"

#include "Tavlo/Store/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>

#include <cstring>

#include <sys/stat.h>
#include <sys/vfs.h>

namespace {

const QString welcomedKey = QStringLiteral("welcomedInstall");
const QString updatingKey = QStringLiteral("updatingFrom");
const QString onboardedKey = QStringLiteral("onboarded");

// A stored string, or nothing when the key is missing or holds something else.
std::optional<QString> stringValue(QSettings &defaults, const QString &key) {
    if (!defaults.contains(key))
        return std::nullopt;
    const QVariant value = defaults.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

void setOrRemove(QSettings &defaults, const QString &key, const std::optional<QString> &value) {
    if (value)
        defaults.setValue(key, *value);
    else
        defaults.remove(key);
}

} // namespace

// An installation is the folder holding the executable, not the executable itself: a package
// upgrade replaces the binary (a new inode) but keeps its folder, while a second copy unpacked
// elsewhere gets a folder of its own. The folder is named by its inode (which survives a move
// within the filesystem) together with the filesystem's id from statfs(); ext4 and btrfs derive
// that id from the volume's UUID, so it stays the same across reboots. A filesystem that reports
// no id leaves the identity absent, and the welcome then follows the "onboarded" flag alone.
std::optional<QString> Install::identityOf(const QString &folder) {
    const QByteArray path = QFile::encodeName(folder);
    if (path.isEmpty())
        return std::nullopt;
    struct stat info {};
    if (::stat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_ino == 0)
        return std::nullopt;
    struct statfs volume {};
    if (::statfs(path.constData(), &volume) != 0)
        return std::nullopt;
    int words[2];
    static_assert(sizeof(words) == sizeof(volume.f_fsid));
    std::memcpy(words, &volume.f_fsid, sizeof(words));
    if (words[0] == 0 && words[1] == 0)
        return std::nullopt;
    return QStringLiteral("%1%2-%3")
        .arg(static_cast<quint32>(words[0]), 8, 16, QLatin1Char('0'))
        .arg(static_cast<quint32>(words[1]), 8, 16, QLatin1Char('0'))
        .arg(static_cast<qulonglong>(info.st_ino));
}

std::optional<QString> Install::current() {
    static const std::optional<QString> identity = identityOf(QCoreApplication::applicationDirPath());
    return identity;
}

bool Install::needsWelcome(QSettings &defaults, const std::optional<QString> &identity) {
    if (!identity)
        return !defaults.value(onboardedKey).toBool();
    const std::optional<QString> welcomed = stringValue(defaults, welcomedKey);
    if (welcomed == identity)
        return false;
    if (welcomed) {
        const std::optional<QString> from = stringValue(defaults, updatingKey);
        if (from == welcomed) {
            // an announced update: the new installation inherits the welcome
            markWelcomed(defaults, identity);
            return false;
        }
        return true;
    }
    if (defaults.value(onboardedKey).toBool()) {
        // onboarded before installations were recorded: adopt this one silently
        markWelcomed(defaults, identity);
        return false;
    }
    return true;
}

void Install::markWelcomed(QSettings &defaults, const std::optional<QString> &identity) {
    setOrRemove(defaults, welcomedKey, identity);
    defaults.remove(updatingKey);
    defaults.setValue(onboardedKey, true);
}

void Install::updating(QSettings &defaults) { setOrRemove(defaults, updatingKey, stringValue(defaults, welcomedKey)); }

bool Install::needsWelcome() {
    UserDefaults defaults;
    return needsWelcome(defaults, current());
}

void Install::markWelcomed() {
    UserDefaults defaults;
    markWelcomed(defaults, current());
}

void Install::updating() {
    UserDefaults defaults;
    updating(defaults);
}
