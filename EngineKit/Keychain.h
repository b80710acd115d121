#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// One secret text per service name in the desktop's keyring. Failures are never raised: a read
// that fails answers none, the other operations answer false. There is no plain-text fallback:
// without a keyring, nothing is stored.
//
// Every operation talks to the keyring daemon over D-Bus and is awaited; the daemon may ask the
// user to unlock (reads and writes), or not answer at all. None of them has a timeout or a
// cancel of its own: callers put their own deadline on each wait (TavloService does).
// `exists` never asks for an unlock.
class KeychainSecret {
public:
    virtual ~KeychainSecret() = default;

    // The stored text, trimmed of white space and line breaks at both ends; none when there is
    // no item, it can't be read, or the trimmed text is empty.
    virtual QCoro::Task<std::optional<QString>> read(QString service) = 0;
    // Whether an item exists for the service (even one whose text is blank).
    virtual QCoro::Task<bool> exists(QString service) = 0;
    // Deletes the item; true exactly when there was one and it was deleted.
    virtual QCoro::Task<bool> remove(QString service) = 0;
    // Replaces any item for the service with the text; true exactly when it was stored.
    virtual QCoro::Task<bool> save(QString text, QString service) = 0;

    // The user's keyring: the Secret Service (gnome-keyring, KeePassXC, ...) through QtKeychain.
    static KeychainSecret &system();
};
