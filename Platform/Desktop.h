#pragma once

#include "Base/Clock.h"
#include "Base/EnumTable.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QString>
#include <QUrl>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

class AccessibilityStatus;
class QWindow;
struct ServiceState;

// The desktop boundary. The services of this folder (FnKeyMonitor, SyntheticInput, ClipboardSwap,
// and the ones built on them) hold the logic and talk to the desktop only through these few
// interfaces. Platform/Sim implements all of them in memory for tests and previews; the X11
// backend implements them for a real session. Everything here runs on the main thread unless a
// comment says otherwise.
//
// Vocabulary: key codes are the stored key codes (the numbers of Shortcut and the recorder; see
// Platform/KeyCodes.h), modifier flags are the ModifierFlag bits below, screen geometry is in
// points with the origin at the lower left of the primary screen and y growing upwards.

// ---------------------------------------------------------------------------------------------
// Key and mouse events

// Modifier state carried by key and mouse events. The backend sets `fn` for whichever physical
// key plays fn on this keyboard.
using ModifierFlags = std::uint64_t;
namespace ModifierFlag {
inline constexpr ModifierFlags capsLock = 0x10000;
inline constexpr ModifierFlags shift = 0x20000;
inline constexpr ModifierFlags control = 0x40000;
inline constexpr ModifierFlags option = 0x80000;
inline constexpr ModifierFlags command = 0x100000;
inline constexpr ModifierFlags numericPad = 0x200000;
inline constexpr ModifierFlags fn = 0x800000;
} // namespace ModifierFlag

// The kinds of event a listen tap sees. The numbers double as bit positions of InputEventMask;
// the disable notices lie beyond it, so no mask can leave them out.
enum class InputEventType : std::uint32_t {
    leftMouseDown = 1,
    rightMouseDown = 3,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    // Notices: the system stopped delivering to the tap (it was too slow, or user input turned it
    // off). The tap stays disabled until its owner enables it again.
    tapDisabledByTimeout = 0xFFFFFFFE,
    tapDisabledByUserInput = 0xFFFFFFFF,
};

template <> struct EnumTable<InputEventType> {
    static constexpr std::array cases{
        std::pair{InputEventType::leftMouseDown, u"leftMouseDown"},
        std::pair{InputEventType::rightMouseDown, u"rightMouseDown"},
        std::pair{InputEventType::keyDown, u"keyDown"},
        std::pair{InputEventType::keyUp, u"keyUp"},
        std::pair{InputEventType::flagsChanged, u"flagsChanged"},
        std::pair{InputEventType::tapDisabledByTimeout, u"tapDisabledByTimeout"},
        std::pair{InputEventType::tapDisabledByUserInput, u"tapDisabledByUserInput"},
    };
};

// Which event types a tap asks for (the disable notices always come).
using InputEventMask = std::uint64_t;
constexpr InputEventMask eventMaskOf(InputEventType type) {
    return static_cast<std::uint32_t>(type) < 64 ? InputEventMask{1} << static_cast<std::uint32_t>(type) : 0;
}

// One event as a listen tap sees it. `userData` is SyntheticInput::tag for every event this
// process posted and 0 for every other source: the user's keyboard, and also any other program
// that injects keys (xdotool and the like count as the user). A backend that can't carry a
// marker in the event itself keeps a ledger of what it posted and sets the field from that.
struct InputEvent {
    InputEventType type = InputEventType::keyDown;
    std::int64_t keyCode = 0;
    ModifierFlags flags = 0;
    std::int64_t userData = 0;

    bool operator==(const InputEvent &) const = default;
};

// What a posted chord asks the focused application to do. Services ask for the action, and the
// backend picks the chord this application answers (Ctrl+V in an editor, Ctrl+Shift+V in a
// terminal).
enum class EditAction { copy, paste, undo };

template <> struct EnumTable<EditAction> {
    static constexpr std::array cases{
        std::pair{EditAction::copy, u"copy"},
        std::pair{EditAction::paste, u"paste"},
        std::pair{EditAction::undo, u"undo"},
    };
};

// What kind of application has the keyboard focus, as far as posted chords go. A terminal takes
// the clipboard with chords of its own (Ctrl+C and Ctrl+Z belong to the program it runs) and runs
// every line break it is given; the xterm family pastes only the primary selection (Shift+Insert)
// and copies nothing on a chord: its highlight already is the primary selection.
enum class ChordTarget { application, terminal, selectionTerminal };

template <> struct EnumTable<ChordTarget> {
    static constexpr std::array cases{
        std::pair{ChordTarget::application, u"application"},
        std::pair{ChordTarget::terminal, u"terminal"},
        std::pair{ChordTarget::selectionTerminal, u"selectionTerminal"},
    };
};

// A listen-only tap on the session's input. It never changes, delays or swallows an event.
// Destroying it removes it, also from inside its own handler.
class EventTap {
public:
    virtual ~EventTap() = default;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
};

class InputEvents {
public:
    using Handler = std::function<void(const InputEvent &event)>;

    virtual ~InputEvents() = default;

    // A session-wide listen tap for the types in `mask`, created disabled. The handler runs on
    // the main thread, synchronously inside delivery. Nothing when the system refuses (Input
    // Monitoring not granted).
    virtual std::unique_ptr<EventTap> createListenTap(InputEventMask mask, Handler handler) = 0;

    // Posts the key-down and key-up of the chord that performs `action` in the frontmost
    // application; listen taps see both with our userData. False when nothing was posted: the
    // backend knows no such chord for that application, or one that would do harm there (the
    // caller then treats the action as one the application ignored).
    //
    // As on any real desktop, the modifiers the user holds at that moment join the posted keys
    // (a paste posted while Alt is down arrives as Alt plus the paste chord, which applications
    // take for something else). Callers wait for them to be released first (HeldModifiers).
    virtual bool postEditChord(EditAction action) = 0;
    // The kind of the frontmost application, as postEditChord would judge it now.
    virtual ChordTarget frontmostChordTarget() const { return ChordTarget::application; }
    // Whether the keyboard focus is in the frontmost application's window, asked of the window
    // system just before a chord: a prompt that took the focus a moment ago (a keyring's, a polkit
    // agent's) may not be known yet as frontmost, and the chord goes wherever the focus is. Asked
    // without blocking, within a deadline; false when the focus is elsewhere, the frontmost window
    // changed meanwhile, or no answer came in time. True where it can't be told. The default
    // answers true at once.
    virtual QCoro::Task<bool> focusIsInFrontmost();

    // The ModifierFlag bits of the modifier keys the user physically holds now; posted events
    // don't count.
    virtual ModifierFlags heldModifierFlags() const = 0;

    // The character the key `keyCode` types without modifiers in the current layout (the key cap
    // a shortcut shows); none for a key that types no character there, such as a dead key or
    // Return, or one this keyboard lacks.
    virtual std::optional<QString> keyCharacter(std::uint16_t keyCode) const = 0;
};

// ---------------------------------------------------------------------------------------------
// Global hot keys

// Modifier bits of a hot-key combination (the masks Shortcut stores).
namespace HotKeyModifier {
inline constexpr std::uint32_t command = 256;
inline constexpr std::uint32_t shift = 512;
inline constexpr std::uint32_t option = 2048;
inline constexpr std::uint32_t control = 4096;
} // namespace HotKeyModifier

// The identity a registration carries back in its presses: a four-character signature and a number.
struct HotKeyID {
    std::uint32_t signature = 0;
    std::uint32_t id = 0;

    bool operator==(const HotKeyID &) const = default;
};

class HotKeys {
public:
    using Ref = std::uint64_t;
    using Handler = std::function<void(HotKeyID id)>;

    virtual ~HotKeys() = default;

    // The process's one handler for presses of registered combinations (a later call replaces it).
    // False when the system refuses it; no presses reach this process then.
    virtual bool installHotKeyHandler(Handler handler) = 0;
    // Registers a combination system-wide. Nothing when it is already taken (by another
    // application, or by this process under another registration).
    virtual std::optional<Ref> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotKeyID id) = 0;
    // Drops a registration; unknown refs are ignored.
    virtual void unregisterHotKey(Ref ref) = 0;
};

// ---------------------------------------------------------------------------------------------
// Pasteboard (the clipboard)

// One pasteboard item: its representations by type, in the item's order.
struct PasteboardItem {
    QList<std::pair<QString, QByteArray>> data;

    std::optional<QByteArray> value(const QString &type) const;
    // Replaces the data of `type`, or appends it when the item has none.
    void set(const QString &type, const QByteArray &bytes);
    // An item with one plain-text representation.
    static PasteboardItem text(const QString &text);

    bool operator==(const PasteboardItem &) const = default;
};

class Pasteboard {
public:
    // Plain text, UTF-8.
    static inline const QString plainTextType = QStringLiteral("text/plain");

    // Whether written contents are temporary: the backend marks them its own way (on X11 the
    // hint clipboard managers honour for passwords), so they stay out of clipboard histories.
    enum class Transient { no, yes };

    virtual ~Pasteboard() = default;

    // The contents a snapshot takes: the items, and whether they are all of it. `complete` is
    // false when something offered was left out because its owner didn't hand it over in time
    // or it was over the size cap (a representation the owner refused is simply absent).
    struct Contents {
        QList<PasteboardItem> items;
        bool complete = true;
    };

    // The contents readable at once, item by item; representations that can't be read are left
    // out. On a real desktop that is only what we put there ourselves: another program's
    // contents come through contents() and readText().
    virtual QList<PasteboardItem> items() const = 0;
    // The contents, read without ever blocking the main loop: another program owns them and may
    // be slow, hung or gone; each request has a deadline. The default reads items().
    virtual QCoro::Task<Contents> contents();
    // text(), read the same way. The default reads text().
    virtual QCoro::Task<std::optional<QString>> readText();
    // Grows by one with every change of the contents, by anyone.
    virtual std::int64_t changeCount() const = 0;
    // Replaces the whole contents with `items` (none: clears it). Returns the change count this
    // write produced.
    virtual std::int64_t write(const QList<PasteboardItem> &items, Transient transient) = 0;
    std::int64_t write(const QList<PasteboardItem> &items) { return write(items, Transient::no); }
    // Whether the write that answered `changeCount` put its contents there: true once they are
    // known to be the pasteboard's and still are (for a write of nothing: while nobody wrote
    // since). Waits without blocking until that is known, never past the write's own deadline: on
    // some desktops a write takes hold only a moment later, from the event loop, and a copy that
    // another program makes meanwhile stays in its place (the change count then moves on, and the
    // write is not written again). False when the contents never got there, were replaced since,
    // or were not known to be there by the deadline, and when the pasteboard goes meanwhile. The
    // default answers at once, from the change count.
    virtual QCoro::Task<bool> landed(std::int64_t changeCount);

    // How often the application with the focus (the one a paste goes to) fetched the current
    // contents since they were written (it starts again at zero with every change); another
    // program's fetch, such as a clipboard manager's, doesn't count. Nothing when this pasteboard
    // can't tell.
    virtual std::optional<std::int64_t> fetchCount() const { return std::nullopt; }

    // The plain text of the first item that has one; nothing when none has, or it isn't UTF-8.
    // Readable at once as items() is (the default goes through items()).
    virtual std::optional<QString> text() const;

    // Before quitting, while the main loop still runs: lets a write still claiming the contents
    // settle, then hands what is ours to a running clipboard manager, so that it outlives this
    // process (on X11 our contents go with our connection). Ends within `timeout` on the clock.
    // True when a manager took the contents. The default answers false at once.
    virtual QCoro::Task<bool> handOverAtQuit(Clock::Duration timeout);

    // Whether the contents belong to the window that has the keyboard focus (a highlight in the
    // window the user works in, not one left behind elsewhere), asked without blocking. False when
    // this can't be told, also when the desktop didn't answer within its deadline. The default
    // answers false at once.
    virtual QCoro::Task<bool> isHeldByFocusedWindow();
};

// ---------------------------------------------------------------------------------------------
// Accessibility: the focused element and its attributes

// Outcome of an accessibility call; the numbers are the ones written to the log.
enum class AXError : int {
    success = 0,
    failure = -25200,
    illegalArgument = -25201,
    invalidElement = -25202,
    cannotComplete = -25204, // the application did not answer in time
    attributeUnsupported = -25205,
    notImplemented = -25208,
    apiDisabled = -25211, // this process is not trusted for accessibility
    noValue = -25212,
};

// Attribute names and the values the services compare against.
namespace AXName {
inline const QString role = QStringLiteral("AXRole");
inline const QString subrole = QStringLiteral("AXSubrole");
// The role in the desktop's own words, for the log (AT-SPI's role name on Linux: "entry",
// "password text", "paragraph").
inline const QString roleDescription = QStringLiteral("AXRoleDescription");
inline const QString value = QStringLiteral("AXValue");
inline const QString selectedText = QStringLiteral("AXSelectedText");
inline const QString selectedTextRange = QStringLiteral("AXSelectedTextRange");
// The length of the value, in the element's offsets.
inline const QString numberOfCharacters = QStringLiteral("AXNumberOfCharacters");
// With a TextRange: the part of the value in that range (clamped to the value).
inline const QString stringForRange = QStringLiteral("AXStringForRange");
inline const QString focusedUIElement = QStringLiteral("AXFocusedUIElement");
inline const QString focusedWindow = QStringLiteral("AXFocusedWindow");
inline const QString title = QStringLiteral("AXTitle");
inline const QString manualAccessibility = QStringLiteral("AXManualAccessibility");
inline const QString secureTextField = QStringLiteral("AXSecureTextField");
inline const QString textField = QStringLiteral("AXTextField");
inline const QString textArea = QStringLiteral("AXTextArea");
} // namespace AXName

// A range of text in the element's own offsets: UTF-16 units on the simulated desktop and in
// Qt, code points in GTK. Only texts are converted, never offsets, so reading around the caret
// of a long document costs what it does in a short one.
struct TextRange {
    std::int64_t location = 0;
    std::int64_t length = 0;

    bool operator==(const TextRange &) const = default;
};

class AXElement;
using AXElementRef = std::shared_ptr<AXElement>;

// An attribute's value: none, text, flag, number, range, or another element.
using AXValue = std::variant<std::monostate, QString, bool, std::int64_t, TextRange, AXElementRef>;

struct AXResult {
    AXError error = AXError::success;
    AXValue value;
};

// A live user-interface element of some application. Reads go to the application each time and
// are awaited: another program answers them, and the main loop runs on meanwhile. Each call
// ends within the element's messaging timeout (cannotComplete when the application didn't
// answer). The caller keeps the element until the call has ended.
class AXElement {
public:
    virtual ~AXElement() = default;

    // The process that owns the element.
    virtual std::int32_t pid() const = 0;
    virtual QCoro::Task<AXResult> copyAttribute(const QString &name) const = 0;
    // A read that takes a parameter (AXName::stringForRange with a TextRange); by default none
    // is supported.
    virtual QCoro::Task<AXResult> copyParameterizedAttribute(const QString &name, const AXValue &parameter) const;
    // Whether the element says the attribute can be written (false on any error).
    virtual QCoro::Task<bool> isAttributeSettable(const QString &name) const = 0;
    virtual QCoro::Task<AXError> setAttribute(const QString &name, const AXValue &value) = 0;
    // How long calls on this element wait for its application before giving up.
    virtual void setMessagingTimeout(Clock::Duration timeout) = 0;
    // Whether `other` stands for this same element (two lookups of one field answer two
    // objects); nothing when this desktop can't tell. Asks nobody.
    virtual std::optional<bool> isSame(const AXElement &other) const {
        (void)other;
        return std::nullopt;
    }
};

class Accessibility {
public:
    virtual ~Accessibility() = default;

    // Whether this process may use accessibility; with `prompt` the system asks the user when not.
    // Answers at once, from what the desktop knows now.
    virtual bool isProcessTrusted(bool prompt) = 0;
    // The same, awaited: where the answer rests on other programs not yet heard from (just after
    // start-up), it waits for them within their deadlines instead of answering false.
    virtual QCoro::Task<bool> checkTrusted(bool prompt) { co_return isProcessTrusted(prompt); }
    // The element of an application's process.
    virtual AXElementRef applicationElement(std::int32_t pid) = 0;
    // The element that stands for the whole session (its focused element is wherever the focus is).
    virtual AXElementRef systemWideElement() = 0;
    // How many times the focus has moved as far as the desktop follows it (a count that only
    // grows, so an unchanged count means the focus stayed); none where it isn't followed. Asks
    // nobody.
    virtual std::optional<std::uint64_t> focusChanges() const { return std::nullopt; }
    // Keeps the desktop following the focus (focusChanges() counting, the focused element known
    // without a search) for as long as the answer is held. Following can cost every other
    // application (on X11 each accessible application then reports to the registry on every
    // key), so it is held only while a dictation needs it: from the key's press until its
    // insertion is prepared. Nothing where it costs nothing.
    virtual std::shared_ptr<void> followFocus() { return nullptr; }
};

// ---------------------------------------------------------------------------------------------
// Workspace: applications and URLs

struct RunningApplication {
    std::int32_t pid = 0;
    std::optional<QString> bundleID; // the application's stable identifier (desktop-file id on Linux)
    std::optional<QString> localizedName;
    // An application with ordinary windows, the kind the user switches between (not a panel,
    // a dock or a background helper).
    bool isRegular = true;

    bool operator==(const RunningApplication &) const = default;
};

// The desktop settings the application sends the user to: the microphone's privacy, who may
// listen to the keyboard, accessibility, and the keyboard itself (what the fn key does).
enum class SettingsPane { microphone, listenEvents, accessibility, keyboard };

template <> struct EnumTable<SettingsPane> {
    static constexpr std::array cases{
        std::pair{SettingsPane::microphone, u"microphone"},
        std::pair{SettingsPane::listenEvents, u"listenEvents"},
        std::pair{SettingsPane::accessibility, u"accessibility"},
        std::pair{SettingsPane::keyboard, u"keyboard"},
    };
};

class Workspace {
public:
    virtual ~Workspace() = default;

    // The application that has the keyboard focus; nothing when none has.
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    // The applications running now (a terminated one is no longer listed).
    virtual QList<RunningApplication> runningApplications() const = 0;
    // Opens a web link with its default handler; false when nothing could open it.
    virtual bool openURL(const QUrl &url) = 0;
    // Opens the desktop's settings where the user changes `pane`; false when this desktop has
    // no such settings (nothing is opened then).
    virtual bool openSettings(SettingsPane pane) = 0;
    // Asks the application of process `pid` to quit, as the user closing its windows would; the
    // application may refuse or take its time. Never a signal.
    virtual void requestQuit(std::int32_t pid) = 0;
    // Puts one of this process's windows (its native id) in front and gives it the keyboard, also
    // while another application is active: the request the desktop grants like the user's own
    // switch, not the polite one it may turn down to keep the user's focus.
    virtual void activateFirmly(std::uint64_t windowId) = 0;
    // Which of `windows` (native ids of this process's windows) has the keyboard focus as the
    // display has it now, the focus being on it or on a window inside it: its id, or 0 when none
    // has. Nothing where the desktop can't tell (the toolkit's own focus is all there is then).
    virtual std::optional<std::uint64_t> focusedWindowAmong(const QList<std::uint64_t> &windows) const {
        (void)windows;
        return std::nullopt;
    }

    std::optional<RunningApplication> runningApplication(std::int32_t pid) const;
};

// ---------------------------------------------------------------------------------------------
// System state: permissions, preferences, secure input, the session

// Capture authorization for audio, from never asked to granted.
enum class MicrophoneAuthorization : int { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

template <> struct EnumTable<MicrophoneAuthorization> {
    static constexpr std::array cases{
        std::pair{MicrophoneAuthorization::notDetermined, u"notDetermined"},
        std::pair{MicrophoneAuthorization::restricted, u"restricted"},
        std::pair{MicrophoneAuthorization::denied, u"denied"},
        std::pair{MicrophoneAuthorization::authorized, u"authorized"},
    };
};

// A registered observer; destroying it removes it.
class Monitor {
public:
    virtual ~Monitor() = default;
};

class SystemState {
public:
    virtual ~SystemState() = default;

    // Input Monitoring: whether listen taps may be created. Read without prompting.
    virtual bool listenEventAccess() const = 0;
    // Asks the system to prompt for Input Monitoring; the answer comes later through listenEventAccess().
    virtual void requestListenEventAccess() = 0;

    virtual MicrophoneAuthorization microphoneAuthorization() const = 0;
    // Asks for audio capture; `completion` runs once with the answer, possibly on another thread.
    virtual void requestMicrophoneAccess(std::function<void(bool granted)> completion) = 0;

    // The desktop's setting of what the fn key does, as its raw number (0: nothing, 1: switch
    // input source, 2: emoji picker, 3: dictation); nothing when the desktop has no such setting
    // or it can't be read.
    virtual std::optional<int> fnKeyUsage() const = 0;

    // Whether some application holds secure keyboard entry, which hides keys from listeners.
    virtual bool secureEventInputIsOn() const = 0;
    // Whether the session's screen is locked; nothing when the desktop can't tell.
    virtual std::optional<bool> screenIsLocked() const = 0;
    // The process holding secure keyboard entry; nothing when none does or the holder is unknown.
    // Callers still check it names a running application.
    virtual std::optional<std::int32_t> secureInputOwnerPID() const = 0;
    // Whether the user asked the desktop for less motion; false when it can't tell.
    virtual bool prefersReducedMotion() const = 0;
    // Runs `handler` when prefersReducedMotion() has learnt its answer or it changed: a desktop may
    // learn it only after start-up (X11 asks the settings service once, on the side).
    virtual std::unique_ptr<Monitor> monitorReducedMotion(std::function<void()> handler) = 0;
};

// ---------------------------------------------------------------------------------------------
// Screens and the pointer

struct Screen {
    QRectF frame;
    QRectF visibleFrame;                        // without menu bars and docks
    double topSafeAreaInset = 0;                // height of a camera housing cutting into the top edge; 0 without
    std::optional<QRectF> auxiliaryTopLeftArea; // the usable strips beside the housing
    std::optional<QRectF> auxiliaryTopRightArea;

    bool operator==(const Screen &) const = default;
};

struct PointerEvent {
    enum class Kind { moved, leftDown, rightDown };
    Kind kind = Kind::moved;
    QPointF location;

    bool operator==(const PointerEvent &) const = default;
};

class Screens {
public:
    virtual ~Screens() = default;

    // In the system's order; the first is the primary screen.
    virtual QList<Screen> list() const = 0;
    // The screen with the active window; nothing when there is no screen.
    virtual std::optional<Screen> mainScreen() const = 0;
    virtual QPointF pointerLocation() const = 0;
    virtual bool isMouseButtonDown() const = 0;

    // Pointer moves and presses anywhere in the session, also over other applications.
    virtual std::unique_ptr<Monitor> monitorPointer(std::function<void(const PointerEvent &event)> handler) = 0;
    // Screens added, removed or rearranged.
    virtual std::unique_ptr<Monitor> monitorScreenChanges(std::function<void()> handler) = 0;
};

// ---------------------------------------------------------------------------------------------
// Overlays: the indicator windows

// Top-level windows that float above every window on every workspace without ever taking the
// keyboard focus from the user's field, and let clicks through outside their live part.
class Overlays {
public:
    virtual ~Overlays() = default;

    // Marks the window as an overlay: above the others, on every workspace, out of the task bar
    // and the pager, never given the focus by the window manager. Call before its first show.
    virtual void prepare(QWindow &window) = 0;
    // The part of the window that takes clicks, in window coordinates (y down); empty lets every
    // click through to what is below. A region equal to the last one sent is not sent again.
    virtual void setInputRegion(QWindow &window, const QRegion &region) = 0;
    // Whether a compositor draws the session, so translucent windows look translucent. Answered
    // from a cache, without asking the display.
    virtual bool isCompositing() const = 0;
    // Gives the window the keyboard focus (a card that needs keys), remembering which window had
    // it; returnFocus hands it back to that one.
    virtual void takeFocus(QWindow &window) = 0;
    virtual void returnFocus(QWindow &window) = 0;
    // Where the window's top-left is on screen (Qt's pixels, y down) as the display has it, kept
    // from the display's notices without asking it. The window's owner tells each move it asks
    // for (moving, also the place it shows at), and until the display has the window there, that
    // place is the answer: never one the window is leaving or passing. After that, or once the
    // display has it somewhere no move asked for (the window manager moved it on its own),
    // wherever the display has it. Qt's own idea of a window's place can lag the display's for
    // seconds: a window manager that frames a window where it asked to be need not tell it. None
    // while the window is off screen or the display hasn't told yet.
    virtual void moving(QWindow &window, QPoint topLeft) = 0;
    virtual std::optional<QPoint> placeOf(const QWindow &window) const = 0;
};

// ---------------------------------------------------------------------------------------------

class OwnTextFocus;
class TextEditing;

// The whole desktop, one object per process (the X11 session or a simulated one). Microphone
// capture has its own interface (Platform/AudioInput.h).
class Desktop {
public:
    Desktop();
    virtual ~Desktop();
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;

    // What the services remember about this desktop between calls (Platform/ServiceState.h). It
    // belongs to the desktop, not to a backend: every desktop has its own, made empty with it.
    ServiceState &serviceState() { return *m_serviceState; }
    const ServiceState &serviceState() const { return *m_serviceState; }

    virtual InputEvents &inputEvents() = 0;
    virtual HotKeys &hotKeys() = 0;
    virtual Pasteboard &pasteboard() = 0;
    // The primary selection (what a highlight holds, pasted by a middle click or Shift+Insert);
    // nothing where the desktop has none.
    virtual Pasteboard *primarySelection() { return nullptr; }
    virtual Accessibility &accessibility() = 0;
    virtual Workspace &workspace() = 0;
    virtual SystemState &system() = 0;
    virtual Screens &screens() = 0;
    virtual Overlays &overlays() = 0;
    // The session's accessibility switch and why it is off; none where the desktop can't tell
    // (accessibility() then says only whether we are trusted).
    virtual AccessibilityStatus *accessibilityStatus() { return nullptr; }
    // Direct edits of other applications' fields (Platform/TextEditing.h); nothing where the
    // desktop has none.
    virtual TextEditing *textEditing() { return nullptr; }
    // The text controls of this process's own windows (Platform/OwnText.h). The composition root,
    // which has the widgets, sets it and takes it away before it goes; nothing until then.
    OwnTextFocus *ownTextFocus() const { return m_ownTextFocus; }
    void setOwnTextFocus(OwnTextFocus *focus) { m_ownTextFocus = focus; }

private:
    std::unique_ptr<ServiceState> m_serviceState;
    OwnTextFocus *m_ownTextFocus = nullptr;
};
