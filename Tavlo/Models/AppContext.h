#pragma once

#include "DictationKit/StyleContext.h"
#include "Platform/Desktop.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Which writing context the frontmost application stands for: a chat with friends, a work
// channel, an email, or anything else. Known applications are recognised by bundle identifier,
// the user's own assignments come next to them, and web applications in a browser by words in
// the focused window's title. Stateless; main thread only.
namespace AppContext {

// Bundle identifiers by context (the context other has none).
using Apps = QMap<StyleContext, QStringList>;

// The built-in applications of each context, in a fixed order.
const Apps &knownApps();

// Whether two application ids name one application: they compare without regard to ASCII case,
// so the desktop file "xterm" and the window class "XTerm" are one; other letters compare exactly.
bool sameApp(QStringView a, QStringView b);

// The context of the frontmost application, by its bundle identifier and the title of its
// focused window; other when no application is frontmost. `extra` is the user's own list per
// context. The title is awaited: an application that doesn't answer costs titleTimeout.
QCoro::Task<StyleContext> current(Desktop &desktop, Apps extra = {});

// The classification itself. Each context in the order personal, work, email is tried with the
// built-in list, then the user's (ids compared by sameApp); without a match the title decides (case-insensitive words,
// personal before work before email); else other.
StyleContext context(const std::optional<QString> &bundleID, const std::optional<QString> &title,
                     const Apps &extra = {});

// How long a title read waits for an application that doesn't answer.
inline constexpr Clock::Duration titleTimeout = Clock::milliseconds(200);

} // namespace AppContext
