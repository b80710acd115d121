// The tavlo program: picks the desktop, makes the real pieces, hands them to the application
// delegate and runs the event loop until the user quits or the session ends the process.
#include "Base/Clock.h"
#include "Base/FrameTicker.h"
#include "EngineKit/GeminiLive.h"
#include "EngineKit/GeminiLiveWire.h"
#include "EngineKit/Keychain.h"
#include "Indicators/CursorStack.h"
#include "LumettesKit/Lumette.h"
#include "Platform/KeyCodes.h"
#include "Platform/X11/X11Appearance.h"
#include "Platform/X11/X11Desktop.h"
#include "Tavlo/BuildConfig.h"
#include "Tavlo/Decoders/CommandLine.h"
#include "Tavlo/Decoders/LaunchArgs.h"
#include "Tavlo/Desktop/DesktopFactory.h"
#include "Tavlo/Models/DictationKeySetting.h"
#include "Tavlo/Models/Notifications.h"
#include "Tavlo/Store/UserDefaults.h"
#include "Tavlo/System/CallbackForwarder.h"
#include "Tavlo/System/Log.h"
#include "Tavlo/System/QtSoundPlayer.h"
#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/UiContext.h"
#include "Tavlo/UI/Onboarding/OnboardingView.h"
#include "Tavlo/UI/Pages/MainPages.h"
#include "Tavlo/UI/Shell/AppDelegate.h"
#include "Tavlo/UI/Shell/MainView.h"
#include "Tavlo/UI/Shell/MessageBoxAlerts.h"
#include "Tavlo/UI/Shell/SignInWindow.h"
#include "Tavlo/UI/Shell/TrayIcon.h"
#include "Tavlo/UI/Shell/WidgetDialogs.h"
#include "Tavlo/UI/Shell/WidgetTextFocus.h"
#include "Tavlo/UI/Surfaces/DiffPanel.h"
#include "Tavlo/UI/Surfaces/Pill.h"
#include "Tavlo/UI/Surfaces/QuickSettingsView.h"

#include <QApplication>
#include <QMainWindow>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int exitNoDisplay = 1;
constexpr int exitFailed = 2;

int signalPipe[2] = {-1, -1};
// What a signal asks for: the delegate's quit once there is one.
std::function<void()> quitAsked = [] { QCoreApplication::quit(); };

void onSignal(int) {
    const char byte = 1;
    // Nothing else is safe here; a full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM (the session ending) and SIGINT (Ctrl+C in a terminal) end the event loop like Quit, so
// the settings are written on the way out. The handler only wakes the loop through a pipe.
bool quitOnSignals(QCoreApplication &app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        return false;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char buffer[16];
        while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        quitAsked();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

void printLine(const QString &line) { std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData()); }
void printOut(const QString &text) { std::fputs(text.toLocal8Bit().constData(), stdout); }

QStringList argumentsOf(int argc, char **argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// The live speech origin: the service's own, unless a test points it at a server on this
// computer. Nothing else may redirect the audio.
QString liveEndpoint() {
    const QString wanted = qEnvironmentVariable("TAVLO_LIVE_ORIGIN");
    if (wanted.isEmpty())
        return QString::fromUtf16(GeminiLiveOptions::defaultEndpoint);
    const std::optional<QString> origin = GeminiLiveWire::endpointOrigin(wanted);
    if (origin && origin->startsWith(u"ws://"_s)) {
        Log::write(u"live endpoint override: "_s + *origin);
        return *origin;
    }
    Log::write(u"live endpoint override ignored: only ws:// to this computer"_s);
    return QString::fromUtf16(GeminiLiveOptions::defaultEndpoint);
}

// The appearance: the one the launch arguments name (previews and screenshots), else the
// desktop's (on X11 as its settings portal or GTK theme tell it), else light. The palette follows
// each change.
std::unique_ptr<X11Appearance> followAppearance(Appearance &palette, std::unique_ptr<X11Appearance> source,
                                                const LaunchArgs &launchArgs) {
    const std::optional<QString> wanted = launchArgs.value(u"appearance"_s);
    if (wanted == u"dark"_s || wanted == u"light"_s) {
        palette.followDesktop(*wanted == u"dark"_s);
        Log::write(u"appearance: "_s + *wanted + u" (launch argument)"_s);
        return nullptr;
    }
    if (!source)
        return nullptr;
    X11Appearance *appearance = source.get();
    const auto apply = [&palette, appearance] {
        const bool dark = appearance->isDark();
        palette.followDesktop(dark);
        const QString from = appearance->source() == X11Appearance::Source::portal     ? u"settings portal"_s
                             : appearance->source() == X11Appearance::Source::gtkTheme ? u"GTK theme"_s
                                                                                       : u"default"_s;
        Log::write(u"appearance: "_s + (dark ? u"dark"_s : u"light"_s) + u" ("_s + from + u")"_s);
    };
    QObject::connect(appearance, &X11Appearance::changed, appearance, apply);
    appearance->start();
    apply();
    return source;
}

} // namespace

int main(int argc, char **argv) {
    const QStringList arguments = argumentsOf(argc, argv);
    // Answered before any display, desktop or running instance is looked for.
    const CommandLine commandLine = CommandLine::parse(arguments);
    switch (commandLine.action) {
    case CommandLine::Action::help:
        printOut(CommandLine::usage());
        return 0;
    case CommandLine::Action::version:
        printOut(CommandLine::versionLine(QString::fromUtf8(BuildConfig::version)) + u'\n');
        return 0;
    case CommandLine::Action::error:
        printLine(u"tavlo: "_s + commandLine.message);
        std::fputs(CommandLine::usage().toLocal8Bit().constData(), stderr);
        return exitFailed;
    case CommandLine::Action::run:
        break;
    }
    QString error;
    const std::optional<DesktopKind> kind = desktopKind(arguments, &error);
    if (!kind) {
        printLine(u"tavlo: "_s + error);
        return exitFailed;
    }
    // The display is tried before Qt is: Qt would abort on its own without one.
    if (*kind == DesktopKind::x11) {
        if (X11Desktop::connectionProblem()) {
            printLine(u"Tavlo needs an X11 session (or XWayland with DISPLAY set)."_s);
            return exitNoDisplay;
        }
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "xcb");
    }
    // With shared memory Qt's xcb platform waits for the X server after every flush (a
    // GetInputFocus round trip on the main thread) and its event thread wakes for each completion:
    // two waits a frame while the indicator animates. Without it a frame is one PutImage over the
    // socket: nothing to wait for, and for the indicator's small frames no dearer.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(u"Tavlo"_s);
    QCoreApplication::setApplicationName(u"Tavlo"_s);
    QCoreApplication::setApplicationVersion(QString::fromUtf8(BuildConfig::version));
    QGuiApplication::setDesktopFileName(u"tavlo"_s);
    // The process lives in the tray: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    Log::installDiagnosticsSink();

    const QStringList appArguments = QCoreApplication::arguments();
    Clock &clock = Clock::system();
    // A second launch hands its callback (or a request to show the running one) over and ends.
    CallbackForwarder forwarder(CallbackForwarder::defaultSocketPath(), clock);
    if (forwarder.start(appArguments) == CallbackForwarder::Start::forwarded)
        return 0;

    MadeDesktop made = makeDesktop(*kind, clock);
    if (!made.desktop) {
        printLine(u"tavlo: "_s + made.error);
        return exitFailed;
    }
    Desktop &desktop = *made.desktop;
    // Text for our own windows goes straight into their focused field, never through a paste.
    WidgetTextFocus ownText(desktop);
    UserDefaults defaults;
    // The key playing fn on X11: the one chosen in Settings, unless $TAVLO_FN_KEY names another.
    DictationKeySetting dictationKey(defaults, DictationKeySetting::environmentValue());
    // Every text naming the key follows this one name; the simulated desktop keeps "fn".
    const KeyName fnKey(u"fn"_s);
    // Settings -> Shortcuts records it where a key plays fn.
    DictationKeySetting *chosenKey = nullptr;
    if (const auto setKey = made.setDictationKey) {
        chosenKey = &dictationKey;
        Log::write(dictationKey.startLine());
        setKey(dictationKey.keysym());
        fnKey.set(dictationKey.keyName());
        QObject::connect(&dictationKey, &DictationKeySetting::changed, &app, [setKey, &dictationKey, fnKey] {
            setKey(dictationKey.keysym());
            fnKey.set(dictationKey.keyName());
        });
    }

    // The orbs follow the desktop's animation preference, as it was when Tavlo started: the
    // desktop may learn it only after start-up, and tells when it does.
    Lumette::setReduceMotion(desktop.system().prefersReducedMotion());
    const std::unique_ptr<Monitor> reducedMotion = desktop.system().monitorReducedMotion(
        [&desktop] { Lumette::setReduceMotion(desktop.system().prefersReducedMotion()); });

    if (!quitOnSignals(app))
        Log::write(u"start-up: SIGTERM and SIGINT are not handled; the settings are saved only on Quit"_s);

    const QString endpoint = liveEndpoint();
    const LaunchArgs launchArgs(appArguments);
    // The one frame source, the app-wide requests (open Settings, edit a transform, pause the hot
    // keys), the palette's watcher and the indicators' cursors: made before every view and
    // controller they are handed to.
    FrameTicker ticker(clock);
    Notifications notifications;
    Appearance appearance(app);
    OverrideCursorBackend cursorBackend;
    CursorStack cursors(cursorBackend);
    const std::unique_ptr<X11Appearance> desktopAppearance =
        followAppearance(appearance, std::move(made.appearance), launchArgs);

    // The notch (the pill's) outlives the changes panel that shows cards in it: members and locals
    // go in reverse order.
    Pill pill(desktop, clock, ticker, notifications, cursors);
    DiffPanel changes(desktop);
    changes.notch = &pill.notch();
    QtSoundPlayer sounds;
    TrayIcon trayIcon;
    MessageBoxAlerts alerts(desktop.workspace());
    SignInWindowPresenter signIn;
    WidgetDialogs dialogs(nullptr);
    // The views are destroyed with the windows, inside the delegate: what they are handed goes after.
    const UiContext ui{desktop, clock, ticker, dialogs, appearance, notifications, fnKey, launchArgs, chosenKey};

    AppDelegate::Environment environment{
        .desktop = desktop,
        .clock = clock,
        .audioInput = made.audioInput,
        .liveSession =
            [&clock, endpoint](GeminiLiveCredential credential, GeminiLiveOptions options) {
                options.endpoint = endpoint;
                return std::make_unique<GeminiLiveSession>(std::move(credential), std::move(options), clock);
            },
        .keychain = KeychainSecret::system(),
        .pill = pill,
        .changes = changes,
        .sounds = sounds,
        .statusItem = trayIcon,
        .alerts = alerts,
        .signIn = signIn,
        .defaults = defaults,
        .notifications = notifications,
        .appearance = appearance,
        .mainContent = {},
        .welcomeContent = {},
        .makeQuickSettings = {},
        .buildApiURL = QString::fromUtf8(BuildConfig::apiUrl),
        .fnKey = fnKey,
        .arguments = appArguments,
        .trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); },
    };
    AppDelegate delegate(std::move(environment));

    AppWindows &windows = delegate.windows();
    windows.mainContent = [&] {
        dialogs.setWindow(windows.mainWindow());
        return new MainView(delegate.navigation(), delegate.settings(), ui,
                            MainPages::factories(delegate.navigation(), delegate.store(), delegate.settings(),
                                                 delegate.transforms(), ui));
    };
    SettingsModel &settings = delegate.settings();
    windows.welcomeContent = [&settings, &ui](OnboardingStep step, std::function<void()> finish) {
        return new OnboardingView(settings, std::move(finish), step, ui);
    };
    pill.notch().makeQuickSettings = QuickSettingsView::factory(delegate.store(), desktop, ticker);

    forwarder.onCallback = [&settings](const QUrl &url) { settings.sheet().deliver(url); };
    forwarder.onReopen = [&delegate] { delegate.reopen(); };
    quitAsked = [&delegate] { delegate.quit(); };
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] {
        quitAsked = [] { QCoreApplication::quit(); };
        delegate.terminate();
    });
    QTimer::singleShot(0, &delegate, [&delegate] { delegate.launch(); });

    return QApplication::exec();
}
