#pragma once

#include "Base/Clock.h"
#include "Platform/AccessibilityStatus.h"
#include "Platform/Desktop.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimOwnText.h"
#include "Platform/TextEditing.h"

#include <QList>
#include <QSet>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// The simulated desktop: one in-memory session with applications, their focused fields, a
// clipboard, a keyboard, hot keys, permissions and screens, implementing every interface of
// Desktop.h. Tests and previews drive it through the controls below; the services see only the
// interfaces. Everything runs on the main thread, and time goes through the Clock it is given
// (application reactions are timers on it).
//
// How the pieces act together:
// - Key events, the user's (pressKey, pressModifier ...) and posted ones (postEditChord,
//   postKeyEvent) alike, go first to the listen taps, then to a matching hot key of ours (which
//   takes the key), else to the frontmost application. The edit chords are Command-C, Command-V
//   and Command-Z; an application reacts to exactly these (no other modifier) after its latency:
//   copy writes its selection to the clipboard, paste inserts the clipboard's text into its
//   focused field, undo reverts the field's last edit.
// - As on a real session, the modifiers the user holds join posted keys.
// - While secure input is on, key events reach neither taps nor hot keys.
// - Without Accessibility trust every accessibility call fails with apiDisabled; without Input
//   Monitoring no listen tap can be made.

// A key event posted into the simulated session as if typed, by this process (userData
// SyntheticInput::tag) or by any other (0).
struct KeyEventPost {
    std::uint16_t keyCode = 0;
    bool down = true;
    ModifierFlags flags = 0; // the modifiers the user holds join these (heldModifiersJoinPostedKeys)
    std::int64_t userData = 0;

    bool operator==(const KeyEventPost &) const = default;
};

// The simulated primary selection: a highlight of one application's, or what we put there.
class SimPrimarySelection final : public Pasteboard {
public:
    explicit SimPrimarySelection(std::function<std::optional<std::int32_t>()> frontmostPID)
        : m_frontmostPID(std::move(frontmostPID)) {}

    QList<PasteboardItem> items() const override { return m_items; }
    std::int64_t changeCount() const override { return m_changeCount; }
    // Ours from now on: no application's highlight.
    std::int64_t write(const QList<PasteboardItem> &items, Transient transient) override;
    using Pasteboard::write;
    std::optional<std::int64_t> fetchCount() const override { return m_fetches; }
    // Answers at once.
    QCoro::Task<bool> isHeldByFocusedWindow() override;

    // Controls: the user highlights `text` in the application of `pid`, which then holds it.
    void highlight(std::int32_t pid, const QString &text);
    // A paste that takes the contents (a middle click, Shift+Insert).
    std::optional<QString> fetch();
    std::optional<std::int32_t> owner() const { return m_owner; }

private:
    std::function<std::optional<std::int32_t>()> m_frontmostPID;
    QList<PasteboardItem> m_items;
    std::optional<std::int32_t> m_owner;
    std::int64_t m_changeCount = 0;
    std::int64_t m_fetches = 0;
};

class SimDesktop final : public Desktop,
                         public InputEvents,
                         public HotKeys,
                         public Pasteboard,
                         public Accessibility,
                         public AccessibilityStatus,
                         public Workspace,
                         public SystemState,
                         public Screens,
                         public Overlays,
                         public TextEditing {
public:
    explicit SimDesktop(Clock &clock);
    ~SimDesktop() override;
    SimDesktop(const SimDesktop &) = delete;
    SimDesktop &operator=(const SimDesktop &) = delete;

    // Desktop
    InputEvents &inputEvents() override { return *this; }
    HotKeys &hotKeys() override { return *this; }
    Pasteboard &pasteboard() override { return *this; }
    Pasteboard *primarySelection() override { return &m_primary; }
    Accessibility &accessibility() override { return *this; }
    Workspace &workspace() override { return *this; }
    SystemState &system() override { return *this; }
    Screens &screens() override { return *this; }
    Overlays &overlays() override { return *this; }
    AccessibilityStatus *accessibilityStatus() override { return this; }

    TextEditing *textEditing() override { return this; }

    // InputEvents
    std::unique_ptr<EventTap> createListenTap(InputEventMask mask, InputEvents::Handler handler) override;
    bool postEditChord(EditAction action) override;
    ChordTarget frontmostChordTarget() const override;
    QCoro::Task<bool> focusIsInFrontmost() override;

    // HotKeys
    bool installHotKeyHandler(HotKeys::Handler handler) override;
    std::optional<Ref> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotKeyID id) override;
    void unregisterHotKey(Ref ref) override;

    // Pasteboard
    QList<PasteboardItem> items() const override;
    std::int64_t changeCount() const override { return m_changeCount; }
    std::int64_t write(const QList<PasteboardItem> &items, Transient transient) override;
    using Pasteboard::write;
    QCoro::Task<bool> landed(std::int64_t changeCount) override;
    // The simulated applications' reads: each paste they handle fetches the contents.
    std::optional<std::int64_t> fetchCount() const override { return m_fetches; }

    // Accessibility
    bool isProcessTrusted(bool prompt) override;
    AXElementRef applicationElement(std::int32_t pid) override;
    AXElementRef systemWideElement() override;
    // Counts the leases held (focusFollowers()); the focus itself isn't followed (no count of
    // its changes), so every look at it asks the applications.
    std::shared_ptr<void> followFocus() override;
    int focusFollowers() const { return *m_focusFollowers; }

    // AccessibilityStatus: on while trusted, else the state set below; switching on counts as a
    // prompt and ends as setSwitchOnOutcome says (unchanged by default).
    AccessibilityState state() const override { return m_trusted ? AccessibilityState::on : m_offState; }
    QCoro::Task<AccessibilityState> switchOn() override;
    QList<std::int32_t> unseenApplications() const override { return m_unseen; }

    // TextEditing: a simulated field counts in UTF-16 units, and answers at once.
    QCoro::Task<std::shared_ptr<EditableField>> field(AXElementRef element) override;

    // Workspace
    std::optional<RunningApplication> frontmostApplication() const override;
    QList<RunningApplication> runningApplications() const override;
    bool openURL(const QUrl &url) override;
    bool openSettings(SettingsPane pane) override;
    void requestQuit(std::int32_t pid) override { m_quitRequests.append(pid); }
    void activateFirmly(std::uint64_t windowId) override;

    // SystemState
    bool listenEventAccess() const override { return m_listenEventAccess; }
    void requestListenEventAccess() override { ++m_listenEventRequests; }
    MicrophoneAuthorization microphoneAuthorization() const override { return m_microphone; }
    void requestMicrophoneAccess(std::function<void(bool granted)> completion) override;
    std::optional<int> fnKeyUsage() const override { return m_fnKeyUsage; }
    bool secureEventInputIsOn() const override { return m_secureInput; }
    std::optional<bool> screenIsLocked() const override { return m_screenLocked; }
    std::optional<std::int32_t> secureInputOwnerPID() const override { return m_secureInputOwner; }
    bool prefersReducedMotion() const override { return m_reducedMotion; }
    // Told at each setPrefersReducedMotion.
    std::unique_ptr<Monitor> monitorReducedMotion(std::function<void()> handler) override;

    // Screens
    QList<Screen> list() const override { return m_screens; }
    std::optional<Screen> mainScreen() const override;
    QPointF pointerLocation() const override { return m_pointer; }
    bool isMouseButtonDown() const override { return m_mouseDown; }
    std::unique_ptr<Monitor> monitorPointer(std::function<void(const PointerEvent &event)> handler) override;
    std::unique_ptr<Monitor> monitorScreenChanges(std::function<void()> handler) override;

    // Overlays
    void prepare(QWindow &window) override;
    void setInputRegion(QWindow &window, const QRegion &region) override;
    bool isCompositing() const override { return m_compositing; }
    void takeFocus(QWindow &window) override;
    void returnFocus(QWindow &window) override;
    // The simulated display has a shown window where it was last moved, or where moveOverlay
    // put it since.
    void moving(QWindow &window, QPoint topLeft) override;
    std::optional<QPoint> placeOf(const QWindow &window) const override;

    // --- Controls: applications ------------------------------------------------------------

    // Launches an application (running, not frontmost). The reference stays valid for the life
    // of the desktop, also after quit().
    SimApp &launch(std::optional<QString> bundleID, std::optional<QString> name = std::nullopt);
    // Makes it the frontmost application; nothing: no application is frontmost.
    void activate(SimApp *app);
    void quit(SimApp &app);
    SimApp *frontmost() const;
    SimApp *app(std::int32_t pid) const;

    // The system-wide element's focus read when the frontmost application's focus isn't
    // reachable (or nothing is frontmost).
    AXError systemWideFocusError = AXError::noValue;
    // Where the system-wide element finds the focus instead of the frontmost application: a
    // panel of another process that has the keyboard while the workspace names no frontmost
    // application, or a different one.
    SimApp *systemWideFocusApp = nullptr;
    std::optional<Clock::Duration> systemWideMessagingTimeout;

    // Our own windows and their focused text control (set as the desktop's ownTextFocus until
    // something else is set there).
    SimOwnText &ownText() { return m_ownText; }

    // --- Controls: keyboard and mouse -------------------------------------------------------

    // A key pressed and released by the user, with the modifiers held now.
    void pressKey(std::uint16_t keyCode);
    void keyDown(std::uint16_t keyCode);
    void keyUp(std::uint16_t keyCode);
    // A modifier key (shift, option, fn ...) going down or up: one flags-changed event.
    void pressModifier(std::uint16_t keyCode);
    void releaseModifier(std::uint16_t keyCode);
    // Sets every held modifier at once: one flags-changed event carrying `flags`.
    void setModifierFlags(ModifierFlags flags, std::uint16_t keyCode = 0);
    ModifierFlags heldModifiers() const { return m_held; }
    void click(PointerEvent::Kind kind = PointerEvent::Kind::leftDown);
    void movePointer(QPointF location);
    void setMouseButtonDown(bool down) { m_mouseDown = down; }
    // The pointer monitors registered now.
    int pointerMonitorCount() const { return int(m_pointerMonitors.size()); }

    // The system turns off every enabled tap and tells each with a notice of `reason`.
    void disableTaps(InputEventType reason = InputEventType::tapDisabledByTimeout);
    int tapCount() const { return int(m_taps.size()); }
    int enabledTapCount() const;

    // A key event posted by some process: by us when its userData is SyntheticInput::tag, by
    // another program (xdotool, say) when 0. False, and nothing posted, for a key code this
    // keyboard has no key for.
    bool postKeyEvent(const KeyEventPost &event);
    // Every key event posted so far, in order (the chords' keys included), with the flags asked for.
    const QList<KeyEventPost> &postedKeyEvents() const { return m_posted; }
    // Edit chords the desktop has no chord for: postEditChord posts nothing and answers false.
    std::set<EditAction> refusedEditChords;
    // The keyboard focus is in no application's window (a panel that had it is still handing it
    // back): keys reach no application, and focusIsInFrontmost answers false.
    bool keyboardFocusAway = false;

    // InputEvents: the modifiers held now.
    ModifierFlags heldModifierFlags() const override { return m_held; }
    // InputEvents: the key's character on a US keyboard.
    std::optional<QString> keyCharacter(std::uint16_t keyCode) const override;
    // As on a real session, the modifier keys the user holds join the flags of posted key
    // events on their way to taps, hot keys and applications: a Command-C posted while Option is
    // down arrives as Option-Command-C. Off: posted events arrive with exactly their own flags.
    bool heldModifiersJoinPostedKeys = true;

    // --- Controls: hot keys -----------------------------------------------------------------

    // Another application holds this combination.
    void takeHotKey(std::uint32_t keyCode, std::uint32_t modifiers);
    struct HotKeyRegistration {
        std::uint32_t keyCode = 0;
        std::uint32_t modifiers = 0;
        HotKeyID id;
        bool operator==(const HotKeyRegistration &) const = default;
    };
    QList<HotKeyRegistration> registeredHotKeys() const;
    // The system refuses to install a hot-key handler (the previous one, if any, stays).
    bool refusesHotKeyHandler = false;
    // How many handlers were installed so far.
    int hotKeyHandlerInstalls() const { return m_hotKeyHandlerInstalls; }

    // --- Controls: clipboard ----------------------------------------------------------------

    // Representations that can't be read (left out of items()).
    QSet<QString> unreadableTypes;
    // Another application's copy that comes right before the next write and wins over it (as an
    // X server ignores a claim older than the owner's): that write never lands, the copy stays.
    std::optional<QList<PasteboardItem>> copyOvertakingNextWrite;
    SimPrimarySelection &primary() { return m_primary; }
    // The representation a transient write adds to every item, with empty data.
    static inline const QString transientType = QStringLiteral("org.nspasteboard.TransientType");

    // --- Controls: permissions and system state ----------------------------------------------

    // Each of these tells onChange, as the session's own signals would.
    void setAccessibilityTrusted(bool trusted) {
        m_trusted = trusted;
        onChange();
    }
    // Trusted exactly when `state` is on; otherwise why not.
    void setAccessibilityState(AccessibilityState state) {
        m_trusted = state == AccessibilityState::on;
        if (!m_trusted)
            m_offState = state;
        onChange();
    }
    // What the next switchOn leads to; none leaves the state as it is.
    void setSwitchOnOutcome(std::optional<AccessibilityState> outcome) { m_switchOutcome = outcome; }
    // As the session reports them; the first non-empty set tells onUnseen, once.
    void setUnseenApplications(QList<std::int32_t> pids) {
        m_unseen = std::move(pids);
        if (!m_unseen.isEmpty() && !std::exchange(m_toldUnseen, true))
            onUnseen();
        onChange();
    }
    int accessibilityPrompts() const { return m_accessibilityPrompts; }
    void setListenEventAccess(bool granted) { m_listenEventAccess = granted; }
    int listenEventRequests() const { return m_listenEventRequests; }
    void setMicrophoneAuthorization(MicrophoneAuthorization status) { m_microphone = status; }
    // Answers the pending microphone requests (and sets the status to match).
    void answerMicrophoneRequests(bool granted);
    int pendingMicrophoneRequests() const { return int(m_microphoneRequests.size()); }
    // The fn-key setting's raw value; nothing: the desktop has no such setting.
    void setFnKeyUsage(std::optional<int> value) { m_fnKeyUsage = value; }

    void setSecureEventInput(bool on) { m_secureInput = on; }
    // Secure input held by `pid`, as the session reports it; nothing: released.
    void holdSecureInput(std::optional<std::int32_t> pid);
    // The holder the session reports, leaving whether secure input is on alone.
    void setSecureInputOwnerPID(std::optional<std::int32_t> pid) { m_secureInputOwner = pid; }
    // Nothing: the session can't tell.
    void setScreenLocked(std::optional<bool> locked) { m_screenLocked = locked; }
    void setPrefersReducedMotion(bool reduce);

    // --- Controls: workspace and screens -----------------------------------------------------

    const QList<QUrl> &openedURLs() const { return m_openedURLs; }
    bool opensURLs = true;
    // The settings opened so far, in order; a missing pane opens nothing.
    const QList<SettingsPane> &openedSettings() const { return m_openedSettings; }
    std::set<SettingsPane> missingSettingsPanes;
    // The processes asked to quit so far, in order; nothing quits by itself.
    const QList<std::int32_t> &quitRequests() const { return m_quitRequests; }
    // The firm activations asked for so far, in order, each at the clock's time of the request.
    struct FirmActivation {
        std::uint64_t windowId = 0;
        Clock::Duration at{0};
        bool operator==(const FirmActivation &) const = default;
    };
    const QList<FirmActivation> &firmActivations() const { return m_firmActivations; }

    void setScreens(QList<Screen> screens);
    // A 1512 x 982 point display whose camera housing (185 x 32) cuts into the top edge.
    static Screen notchedScreen(QPointF origin = {});
    // A 1920 x 1080 point display without one.
    static Screen plainScreen(QPointF origin = {});

    // --- Controls: overlays ------------------------------------------------------------------

    void setCompositing(bool on) { m_compositing = on; }
    // The windows prepared as overlays, in order (a window prepared twice is listed once).
    const QList<const QWindow *> &preparedOverlays() const { return m_preparedOverlays; }
    // The window's input region as last sent; nothing: none was ever set (it takes every click).
    std::optional<QRegion> inputRegion(const QWindow &window) const;
    // How many input regions reached the desktop (the repeats that were not sent don't count).
    int inputRegionsSent() const { return m_inputRegionsSent; }
    // The overlay with the keyboard focus; nothing: the user's own window has it.
    const QWindow *focusOwner() const { return m_focusOwner; }
    // Some other window takes the focus (the user clicks elsewhere): no overlay has it any more.
    void focusElsewhere() { m_focusOwner = nullptr; }
    // The window manager moves the window on its own (the user dragged it with the manager's
    // key), and Qt never hears of it.
    void moveOverlay(const QWindow &window, QPoint topLeft) { m_overlayPlaces[&window] = topLeft; }

private:
    class Tap;
    class Element;
    class EditableSimField;
    class Observer;
    struct TapEntry {
        InputEventMask mask = 0;
        InputEvents::Handler handler;
        bool enabled = false;
    };

    void deliverKey(const InputEvent &event, bool toApplications);
    void deliverToTaps(const InputEvent &event);
    void notifyPointerMonitors(const PointerEvent &event);
    static void notify(const std::map<std::uint64_t, std::function<void()>> &monitors);
    // Registers `handler` in `monitors` until the returned monitor goes.
    template <typename Callback>
    std::unique_ptr<Monitor> addMonitor(std::map<std::uint64_t, Callback> SimDesktop::*monitors, Callback handler);
    void react(SimApp &app, std::uint16_t keyCode);
    bool trusted() const { return m_trusted; }

    Clock &m_clock;
    std::shared_ptr<SimDesktop *> m_alive;
    std::shared_ptr<int> m_focusFollowers = std::make_shared<int>(0);
    // The answers of fields that take their time (SimField::answerDelays).
    HeldWaits m_waits{m_clock};
    std::set<Clock::TimerId> m_reactions;

    std::vector<std::unique_ptr<SimApp>> m_apps;
    std::int32_t m_nextPid = 501;
    SimApp *m_frontmost = nullptr;

    std::uint64_t m_nextObserverId = 1;
    std::map<std::uint64_t, TapEntry> m_taps;
    std::map<std::uint64_t, std::function<void(const PointerEvent &)>> m_pointerMonitors;
    std::map<std::uint64_t, std::function<void()>> m_screenMonitors;
    std::map<std::uint64_t, std::function<void()>> m_reducedMotionMonitors;
    ModifierFlags m_held = 0;
    QList<KeyEventPost> m_posted;

    HotKeys::Handler m_hotKeyHandler;
    int m_hotKeyHandlerInstalls = 0;
    Ref m_nextHotKeyRef = 1;
    std::map<Ref, HotKeyRegistration> m_hotKeys;
    QSet<QPair<std::uint32_t, std::uint32_t>> m_takenHotKeys;

    QList<PasteboardItem> m_items;
    SimPrimarySelection m_primary;
    SimOwnText m_ownText;
    std::int64_t m_fetches = 0;
    std::int64_t m_changeCount = 0;
    std::int64_t m_overtakenWrite = -1; // the change count a write answered and never got

    bool m_trusted = true;
    int m_accessibilityPrompts = 0;
    AccessibilityState m_offState = AccessibilityState::off;
    std::optional<AccessibilityState> m_switchOutcome;
    QList<std::int32_t> m_unseen;
    bool m_toldUnseen = false;
    bool m_listenEventAccess = true;
    int m_listenEventRequests = 0;
    MicrophoneAuthorization m_microphone = MicrophoneAuthorization::authorized;
    std::vector<std::function<void(bool)>> m_microphoneRequests;
    std::optional<int> m_fnKeyUsage;
    bool m_secureInput = false;
    std::optional<std::int32_t> m_secureInputOwner;
    std::optional<bool> m_screenLocked = false;
    bool m_reducedMotion = false;
    bool m_compositing = true;
    QList<const QWindow *> m_preparedOverlays;
    std::map<const QWindow *, QRegion> m_inputRegions;
    int m_inputRegionsSent = 0;
    std::map<const QWindow *, QPoint> m_overlayPlaces;
    const QWindow *m_focusOwner = nullptr;
    const QWindow *m_focusBefore = nullptr;

    QList<QUrl> m_openedURLs;
    QList<std::int32_t> m_quitRequests;
    QList<SettingsPane> m_openedSettings;
    QList<FirmActivation> m_firmActivations;
    QList<Screen> m_screens;
    QPointF m_pointer;
    bool m_mouseDown = false;
};
