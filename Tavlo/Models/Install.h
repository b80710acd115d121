#pragma once

#include <QString>

#include <optional>

class QSettings;

// Decides whether the welcome (first-run onboarding) must show: once per new installation, not
// after an ordinary update, and not for a user onboarded before installations were recorded.
namespace Install {

// The identity of the running installation, computed once per process; absent when the
// filesystem cannot tell it.
std::optional<QString> current();

// The identity of the installation living in `folder`: "<filesystem id>-<folder inode>".
std::optional<QString> identityOf(const QString &folder);

// True when the welcome must show; may record the current identity (see the overload below).
bool needsWelcome();
// Called when the onboarding finishes and when the welcome window closes, finished or not.
void markWelcomed();
// Called just before an update is installed, so the new installation inherits the welcome.
void updating();

// The same rules against given user defaults and identity.
bool needsWelcome(QSettings &defaults, const std::optional<QString> &identity);
void markWelcomed(QSettings &defaults, const std::optional<QString> &identity);
void updating(QSettings &defaults);

} // namespace Install
