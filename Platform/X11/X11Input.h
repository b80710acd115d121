#pragma once

#include "Base/Clock.h"
#include "Platform/Desktop.h"

#include <QString>

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class X11Connection;

// The session's keyboard and mouse as listen taps see them, and the edit chords posted into it,
// on the backend's X11 connection.
//
// Taps stand on XInput 2.1 raw events, which arrive whatever grabs other clients hold but carry no
// modifier state: the set of held keys is kept here (seeded from the server's keymap). While one
// of our own passive key grabs (the hot keys) holds the keyboard, the server sends us no raw key
// events but the core ones through the grab: those stand in for them then. Events we post through
// XTest are entered in a ledger, since an X event can't carry a marker; a raw event of the XTest
// device matching the ledger's oldest entry is ours. Nothing of what the tap sees is
// kept beyond the held set, and nothing of it is logged.
class X11ActiveWindow;

class X11Input final : public InputEvents {
public:
    X11Input(X11Connection &connection, Clock &clock);
    ~X11Input() override;
    X11Input(const X11Input &) = delete;
    X11Input &operator=(const X11Input &) = delete;

    std::unique_ptr<EventTap> createListenTap(InputEventMask mask, Handler handler) override;
    // Terminals by WM_CLASS: the xterm family gets Shift+Insert for a paste and no copy chord,
    // the others Ctrl+Shift+C/V; no terminal gets an undo chord.
    bool postEditChord(EditAction action) override;
    ChordTarget frontmostChordTarget() const override;
    // The input focus is the active window or inside it (toolkits may focus a child window), both
    // read from the server in one round trip, within focusTimeout; the active window as followed
    // must be the server's too. None active is a focus elsewhere (on a window the window manager
    // doesn't manage); no window manager naming one, or a focus on the pointer's root, can't be told.
    QCoro::Task<bool> focusIsInFrontmost() override;
    static constexpr Clock::Duration focusTimeout = Clock::milliseconds(250);
    // While raw key events are followed (a tap or a watcher is on), the keys they say the user
    // holds, asking nobody: a round trip to a loaded X server held the main loop for several
    // milliseconds on every paste. Otherwise the server's keymap.
    ModifierFlags heldModifierFlags() const override;
    // Alt or Super pressed and released with no other key between means something of its own to
    // many applications (KDE's and Firefox's menu, a desktop's launcher). Where one of our keys
    // takes the key that made the press a chord (a hot key's grab), or the press is the dictation
    // key's, a Ctrl press and release posted while it is held keeps it a chord in the
    // application's eyes. False when nothing could be posted.
    bool maskLoneModifier();
    // Read through xkbcommon from the server's keymap as it is when asked, so a change of layout
    // counts at once.
    std::optional<QString> keyCharacter(std::uint16_t keyCode) const override;

    // The keysym of the key that plays fn (Control_R until set: the setting, or $TAVLO_FN_KEY, is the
    // application's to read).
    std::uint32_t fnKeysym() const { return m_fnKeysym; }
    // Another key plays fn from the next event on.
    void setFnKeysym(std::uint32_t keysym);

    // The keycode carrying `keysym` in the current mapping (group 1, then group 2).
    std::optional<std::uint8_t> keycodeOf(std::uint32_t keysym) const;
    // The keysym a keycode carries unshifted in group 1 (0: none).
    std::uint32_t keysymOf(std::uint8_t keycode) const { return keysymAt(keycode, 0); }

    // X modifier masks of the current modifier map (0 when no modifier holds such a key).
    std::uint16_t optionMask() const { return m_optionMask; }
    std::uint16_t commandMask() const { return m_commandMask; }
    std::uint16_t numLockMask() const { return m_numLockMask; }

    // Raw key presses and releases of every source, for the hot keys (which need a key's real
    // release, auto-repeat aside). Raw events are selected while a watcher or an enabled tap
    // exists.
    using RawKeyWatcher = std::function<void(std::uint8_t keycode, bool down)>;
    std::uint64_t watchRawKeys(RawKeyWatcher watcher);
    void unwatchRawKeys(std::uint64_t id);

    // Whether raw events can be had at all (XInput 2.1).
    bool hasRawEvents() const;

    // The chord target's WM_CLASS then comes from what `followed` knows, without asking the
    // server, whenever it knows it. It outlives this.
    void setFollowed(const X11ActiveWindow *followed) { m_followed = followed; }

private:
    struct TapState;
    class Tap;
    struct Posted {
        std::uint8_t keycode = 0;
        bool down = false;
        Clock::Duration at{};
    };

    void readMapping();
    void findXTestDevices();
    void updateSelection();
    void onXInput(const void *event);
    void onCoreKey(std::uint8_t keycode, bool down);
    void onKey(std::uint8_t keycode, bool down, bool maybeOwn);
    void setUpXkb();
    void deliver(const InputEvent &event);
    ModifierFlags flagsOf(const std::bitset<256> &keys) const;
    std::bitset<256> queryKeymap() const;
    std::uint32_t keysymAt(std::uint8_t keycode, int column) const;
    bool frontmostClass(QString *instance, QString *className) const;
    void post(std::uint8_t keycode, bool down);

    X11Connection &m_connection;
    const X11ActiveWindow *m_followed = nullptr;
    // the XKB extension set up on the connection for keymap reads
    mutable bool m_xkbReady = false;
    Clock &m_clock;
    std::uint32_t m_fnKeysym = 0;
    bool m_fnMissingLogged = false;

    // The keyboard mapping, from the server's minimum keycode on.
    std::uint8_t m_minKeycode = 8;
    int m_keysymsPerKeycode = 0;
    std::vector<std::uint32_t> m_keysyms;
    std::array<ModifierFlags, 256> m_keyFlags{};
    std::uint16_t m_optionMask = 0;
    std::uint16_t m_commandMask = 0;
    std::uint16_t m_numLockMask = 0;

    std::set<std::uint16_t> m_xtestDevices;
    std::deque<Posted> m_ledger;
    std::bitset<256> m_held;    // the user's
    std::bitset<256> m_ownHeld; // ours, while a chord is on its way
    bool m_selected = false;
    std::optional<std::uint64_t> m_share; // our part of the root's XInput selection

    std::vector<std::shared_ptr<TapState>> m_taps;
    std::uint64_t m_nextWatcher = 1;
    std::map<std::uint64_t, RawKeyWatcher> m_watchers;
    std::uint64_t m_xinputListener = 0;
    std::uint64_t m_mappingListener = 0;
    std::uint64_t m_coreListener = 0;
    std::uint8_t m_xkbFirstEvent = 0;
    // XKB's detectable auto-repeat: no made-up release before each repeated press on this connection.
    bool m_detectableRepeat = false;
};
