#include "Tavlo/Decoders/CommandLine.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {

// The "-key value" pairs the previews read (LaunchArgs).
constexpr std::array launchKeys{u"section",        u"edit",        u"previewWelcome", u"previewWords",
                                u"previewChanges", u"previewPill", u"previewHover",   u"appearance"};

// Qt's own options, which QApplication takes out of the arguments: with a value, then alone.
constexpr std::array qtValueOptions{
    u"platform",    u"platformpluginpath", u"platformtheme", u"plugin", u"qwindowgeometry",
    u"qwindowicon", u"qwindowtitle",       u"display",       u"style",  u"stylesheet",
    u"session",     u"geometry",           u"name",          u"title"};
constexpr std::array qtFlagOptions{u"reverse", u"nograb", u"dograb", u"sync", u"widgetcount"};

template <std::size_t N> bool among(const std::array<const char16_t *, N> &names, QStringView name) {
    for (const char16_t *candidate : names)
        if (name == QStringView(candidate))
            return true;
    return false;
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments) {
    const auto error = [](const QString &message) { return CommandLine{Action::error, message}; };
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // The first of --help and --version wins; nothing after it is looked at.
        if (argument == u"--help"_s || argument == u"-h"_s) {
            return {Action::help, {}};
        } else if (argument == u"--version"_s) {
            return {Action::version, {}};
        } else if (argument.startsWith(u"--desktop="_s)) {
            // its value is checked where the desktop is picked
        } else if (argument.startsWith(u"--"_s)) {
            return error(u"unknown option %1"_s.arg(argument));
        } else if (argument.startsWith(u'-') && argument.size() > 1) {
            const QStringView name = QStringView(argument).mid(1);
            if (among(launchKeys, name) || among(qtValueOptions, name)) {
                if (i + 1 >= arguments.size() || arguments[i + 1].startsWith(u'-'))
                    return error(u"%1 needs a value"_s.arg(argument));
                ++i;
            } else if (!among(qtFlagOptions, name)) {
                return error(u"unknown option %1"_s.arg(argument));
            }
        }
        // anything else is a link from the browser (or nothing Tavlo reads)
    }
    return {};
}

QString CommandLine::usage() {
    return uR"(Usage: tavlo [options] [tavlo:link]

Tavlo, a dictation assistant: hold the dictation key, speak, let go; highlight text, press a
shortcut, and a rewrite replaces it. It lives in the tray; starting it again shows its window.

Options:
  --desktop=x11|sim      the X11 session (the default), or the simulated desktop (no display needed)
  --help                 prints this text
  --version              prints the version
  tavlo:link             a sign-in link from the browser, handed to the running Tavlo

Previews (a window or an indicator state staged for a look; nothing is saved):
  -section home|dictionary|style|transforms|settings
  -edit ID               with -section transforms: the editor of that transform
  -previewWelcome welcome|account|permissions|tryIt
  -previewWords 1        sample replacements and snippets on the Dictionary page
  -previewChanges 1      the changes panel with a sample change
  -previewPill STATE     listening, writing, transforming, translit, translate, done, ending,
                         nothing, transform, changes, peek or quick
  -previewHover TONE     with -section style: the pointer over that tone's card
  -appearance light|dark draws in that appearance whatever the desktop's

Environment:
  DISPLAY                the X11 display
  TAVLO_FN_KEY           the key that plays fn for this run, by its X keysym name (Super_R)
  TAVLO_NOTCH            a notch of that size, such as 185x32 (while a compositor runs)
  TAVLO_GEMINI_DEBUG=1   traces the live transcription to standard error, secrets included
)"_s;
}

QString CommandLine::versionLine(const QString &version) { return u"Tavlo "_s + version; }
