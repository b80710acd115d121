#include "Platform/X11/X11Input.h"

#include "Base/Diagnostics.h"
#include "Platform/KeyCodes.h"
#include "Platform/SyntheticInput.h"
#include "Platform/X11/X11ActiveWindow.h"
#include "Platform/X11/X11Connection.h"

#include <QStringList>
#include <QtGlobal>

#include <xcb/xinput.h>
#include <xcb/xtest.h>
// xkb.h names a member `explicit`, a keyword in C++.
#define explicit xkbExplicit
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <chrono>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

constexpr std::uint32_t keysymShiftL = 0xffe1;
constexpr std::uint32_t keysymControlL = 0xffe3;
constexpr std::uint32_t keysymAltL = 0xffe9;
constexpr std::uint32_t keysymAltR = 0xffea;
constexpr std::uint32_t keysymSuperL = 0xffeb;
constexpr std::uint32_t keysymSuperR = 0xffec;
constexpr std::uint32_t keysymNumLock = 0xff7f;
constexpr std::uint32_t keysymMetaL = 0xffe7;
constexpr std::uint32_t keysymMetaR = 0xffe8;
constexpr std::uint32_t keysymEscape = 0xff1b;
constexpr std::uint32_t keysymInsert = 0xff63;

// Modifiers that applications act on when pressed and released alone.
bool actsAlone(std::uint32_t keysym) {
    return keysym == keysymAltL || keysym == keysymAltR || keysym == keysymMetaL || keysym == keysymMetaR ||
           keysym == keysymSuperL || keysym == keysymSuperR;
}

// Entries of the ledger the server never echoed (another client's grab, a lost event) stop
// counting after this long.
constexpr auto ledgerLifetime = std::chrono::seconds(1);

// Terminals that take Ctrl+Shift+C and Ctrl+Shift+V for the clipboard (Ctrl+C and Ctrl+V go to
// the program running in them), by WM_CLASS instance or class.
const QStringList &clipboardTerminals() {
    static const QStringList classes{
        u"gnome-terminal"_s,
        u"gnome-terminal-server"_s,
        u"konsole"_s,
        u"xfce4-terminal"_s,
        u"tilix"_s,
        u"terminator"_s,
        u"kitty"_s,
        u"alacritty"_s,
        u"org.wezfurlong.wezterm"_s,
        u"lxterminal"_s,
        u"mate-terminal"_s,
        u"qterminal"_s,
        u"sakura"_s,
        u"guake"_s,
        u"tilda"_s,
        u"terminology"_s,
        u"st"_s,
        u"st-256color"_s,
        u"foot"_s,
    };
    return classes;
}

// The xterm family: no clipboard chord out of the box (Ctrl+Shift+V types ^V, Ctrl+Shift+C sends
// an interrupt in xterm and starts code-point entry in urxvt); Shift+Insert pastes the primary
// selection, and a highlight there is the primary selection.
const QStringList &selectionTerminals() {
    static const QStringList classes{u"xterm"_s, u"uxterm"_s, u"urxvt"_s, u"urxvtc"_s, u"rxvt-unicode"_s};
    return classes;
}

bool classIn(const QStringList &list, const QString &instance, const QString &className) {
    return list.contains(instance, Qt::CaseInsensitive) || list.contains(className, Qt::CaseInsensitive);
}

} // namespace

struct X11Input::TapState {
    InputEventMask mask = 0;
    Handler handler;
    bool enabled = false;
    bool removed = false;
};

class X11Input::Tap final : public EventTap {
public:
    Tap(X11Input &owner, std::shared_ptr<TapState> state) : m_owner(owner), m_state(std::move(state)) {}
    ~Tap() override {
        m_state->removed = true;
        std::erase(m_owner.m_taps, m_state);
        m_owner.updateSelection();
    }
    void setEnabled(bool enabled) override {
        m_state->enabled = enabled;
        m_owner.updateSelection();
    }
    bool isEnabled() const override { return m_state->enabled; }

private:
    X11Input &m_owner;
    std::shared_ptr<TapState> m_state;
};

X11Input::X11Input(X11Connection &connection, Clock &clock)
    : m_connection(connection), m_clock(clock), m_fnKeysym(KeyCodes::defaultFnKeysym) {
    m_minKeycode = m_connection.isBroken() ? 8 : xcb_get_setup(m_connection.xcb())->min_keycode;
    readMapping();
    findXTestDevices();
    m_mappingListener = m_connection.addListener(X11Connection::EventKind::mapping,
                                                 [this](const xcb_generic_event_t &) { readMapping(); });
    m_xinputListener = m_connection.addListener(X11Connection::EventKind::xinput,
                                                [this](const xcb_generic_event_t &event) { onXInput(&event); });
    m_coreListener = m_connection.addListener(X11Connection::EventKind::core, [this](const xcb_generic_event_t &event) {
        const std::uint8_t type = event.response_type & 0x7f;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE)
            onCoreKey(reinterpret_cast<const xcb_key_press_event_t &>(event).detail, type == XCB_KEY_PRESS);
        else if (m_xkbFirstEvent != 0 && type == m_xkbFirstEvent &&
                 reinterpret_cast<const xcb_xkb_new_keyboard_notify_event_t &>(event).xkbType ==
                     XCB_XKB_NEW_KEYBOARD_NOTIFY)
            readMapping();
    });
    setUpXkb();
}

X11Input::~X11Input() {
    m_connection.removeListener(m_mappingListener);
    m_connection.removeListener(m_xinputListener);
    m_connection.removeListener(m_coreListener);
    for (const auto &tap : m_taps)
        tap->removed = true;
    m_taps.clear();
    m_watchers.clear();
    if (m_share)
        m_connection.removeRootXInputShare(*m_share);
}

void X11Input::setUpXkb() {
    if (m_connection.isBroken())
        return;
    xcb_connection_t *xcb = m_connection.xcb();
    std::uint16_t major = 0, minor = 0;
    std::uint8_t event = 0, error = 0;
    if (!xkb_x11_setup_xkb_extension(xcb, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, &major, &minor, &event, &error))
        return;
    m_xkbReady = true;
    m_xkbFirstEvent = event;
    // A client that took up XKB gets no core MappingNotify for a new keymap (a change of layout),
    // and for a change of the map only while it asks for XKB's map notices: ask for both.
    constexpr std::uint16_t notices = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    constexpr std::uint16_t allParts = 0xff;
    const xcb_xkb_select_events_details_t noDetails{};
    xcb_xkb_select_events_aux(xcb, XCB_XKB_ID_USE_CORE_KBD, notices, 0, notices, allParts, allParts, &noDetails);
    // Otherwise the server sends a release before each repeated press, and the core releases that
    // stand in for raw ones through our grab would end a held chord. Without it they are not used.
    constexpr std::uint32_t detectable = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    const auto flags =
        m_connection.reply(xcb_xkb_per_client_flags_reply,
                           xcb_xkb_per_client_flags(xcb, XCB_XKB_ID_USE_CORE_KBD, detectable, detectable, 0, 0, 0));
    m_detectableRepeat = flags && (flags->supported & detectable) && (flags->value & detectable);
}

void X11Input::setFnKeysym(std::uint32_t keysym) {
    if (keysym == m_fnKeysym)
        return;
    m_fnKeysym = keysym;
    m_fnMissingLogged = false;
    readMapping();
}

bool X11Input::hasRawEvents() const { return !m_connection.isBroken() && m_connection.extensions().xinput; }

std::unique_ptr<EventTap> X11Input::createListenTap(InputEventMask mask, Handler handler) {
    if (!hasRawEvents())
        return nullptr;
    auto state = std::make_shared<TapState>();
    state->mask = mask;
    state->handler = std::move(handler);
    m_taps.push_back(state);
    return std::make_unique<Tap>(*this, state);
}

std::uint64_t X11Input::watchRawKeys(RawKeyWatcher watcher) {
    const std::uint64_t id = m_nextWatcher++;
    m_watchers.emplace(id, std::move(watcher));
    updateSelection();
    return id;
}

void X11Input::unwatchRawKeys(std::uint64_t id) {
    m_watchers.erase(id);
    updateSelection();
}

void X11Input::updateSelection() {
    if (!hasRawEvents())
        return;
    const bool wanted =
        !m_watchers.empty() || std::any_of(m_taps.begin(), m_taps.end(), [](const auto &t) { return t->enabled; });
    if (wanted == m_selected)
        return;
    // the root's selection is shared with the pointer watch: ask for our bits through the connection
    const std::uint32_t bits =
        wanted ? std::uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
                               XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS)
               : 0u;
    if (!m_share)
        m_share = m_connection.addRootXInputShare(0);
    if (!m_connection.setRootXInputShare(*m_share, bits))
        return;
    m_selected = wanted;
    if (wanted) {
        // Raw events carry no state: start from the keys held now.
        m_held = queryKeymap();
        m_ownHeld.reset();
        m_ledger.clear();
    }
}

void X11Input::readMapping() {
    m_keysyms.clear();
    m_keysymsPerKeycode = 0;
    m_keyFlags.fill(0);
    m_optionMask = m_commandMask = m_numLockMask = 0;
    if (m_connection.isBroken())
        return;
    const xcb_setup_t *setup = xcb_get_setup(m_connection.xcb());
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto mapping = m_connection.reply(xcb_get_keyboard_mapping_reply,
                                      xcb_get_keyboard_mapping(m_connection.xcb(), setup->min_keycode, count));
    if (mapping) {
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
        m_keysymsPerKeycode = mapping->keysyms_per_keycode;
        m_keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(mapping.get()));
    }
    std::bitset<256> fnKeys;
    for (int kc = m_minKeycode; kc < 256; ++kc) {
        for (int column = 0; column < std::min(m_keysymsPerKeycode, 4); ++column) {
            if (keysymAt(std::uint8_t(kc), column) == m_fnKeysym)
                fnKeys.set(std::size_t(kc));
        }
    }
    if (fnKeys.none() && !m_fnMissingLogged && mapping) {
        m_fnMissingLogged = true;
        char name[64] = {};
        xkb_keysym_get_name(m_fnKeysym, name, sizeof name);
        Diagnostics::write(u"The key playing fn (%1) is not on this keyboard"_s.arg(QString::fromLatin1(name)));
    }

    auto modmap = m_connection.reply(xcb_get_modifier_mapping_reply, xcb_get_modifier_mapping(m_connection.xcb()));
    if (modmap) {
        const int perModifier = modmap->keycodes_per_modifier;
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(modmap.get());
        for (int index = 0; index < 8; ++index) {
            bool alt = false, super = false, numLock = false;
            for (int i = 0; i < perModifier; ++i) {
                const std::uint8_t kc = codes[index * perModifier + i];
                if (kc == 0)
                    continue;
                for (int column = 0; column < std::min(m_keysymsPerKeycode, 4); ++column) {
                    const std::uint32_t sym = keysymAt(kc, column);
                    alt = alt || sym == keysymAltL || sym == keysymAltR;
                    super = super || sym == keysymSuperL || sym == keysymSuperR;
                    numLock = numLock || sym == keysymNumLock;
                }
            }
            const std::uint16_t bit = std::uint16_t(1u << index);
            ModifierFlags flag = 0;
            if (index == 0)
                flag = ModifierFlag::shift;
            else if (index == 2)
                flag = ModifierFlag::control;
            else if (index > 2 && alt) {
                flag = ModifierFlag::option;
                if (!m_optionMask)
                    m_optionMask = bit;
            } else if (index > 2 && super) {
                flag = ModifierFlag::command;
                if (!m_commandMask)
                    m_commandMask = bit;
            }
            if (index > 2 && numLock && !m_numLockMask)
                m_numLockMask = bit;
            for (int i = 0; i < perModifier; ++i) {
                const std::uint8_t kc = codes[index * perModifier + i];
                if (kc != 0)
                    m_keyFlags[kc] |= flag;
            }
        }
    }
    // The stand-in plays fn and nothing else, whatever modifier it is.
    for (std::size_t kc = 0; kc < 256; ++kc) {
        if (fnKeys.test(kc))
            m_keyFlags[kc] = ModifierFlag::fn;
    }
}

std::uint32_t X11Input::keysymAt(std::uint8_t keycode, int column) const {
    if (keycode < m_minKeycode || column >= m_keysymsPerKeycode)
        return 0;
    const std::size_t index =
        std::size_t(keycode - m_minKeycode) * std::size_t(m_keysymsPerKeycode) + std::size_t(column);
    return index < m_keysyms.size() ? m_keysyms[index] : 0;
}

std::optional<std::uint8_t> X11Input::keycodeOf(std::uint32_t keysym) const {
    for (const int group : {0, 2}) {
        for (int kc = m_minKeycode; kc < 256; ++kc) {
            for (int column = group; column < group + 2; ++column) {
                if (keysymAt(std::uint8_t(kc), column) == keysym)
                    return std::uint8_t(kc);
            }
        }
    }
    return std::nullopt;
}

void X11Input::findXTestDevices() {
    m_xtestDevices.clear();
    if (!hasRawEvents())
        return;
    auto devices = m_connection.reply(xcb_input_xi_query_device_reply,
                                      xcb_input_xi_query_device(m_connection.xcb(), XCB_INPUT_DEVICE_ALL));
    if (!devices)
        return;
    for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); it.rem;
         xcb_input_xi_device_info_next(&it)) {
        if (it.data->type != XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD)
            continue;
        const QByteArray name(xcb_input_xi_device_info_name(it.data), xcb_input_xi_device_info_name_length(it.data));
        if (name.contains("XTEST"))
            m_xtestDevices.insert(it.data->deviceid);
    }
}

std::bitset<256> X11Input::queryKeymap() const {
    std::bitset<256> keys;
    if (m_connection.isBroken())
        return keys;
    auto keymap = m_connection.reply(xcb_query_keymap_reply, xcb_query_keymap(m_connection.xcb()));
    if (!keymap)
        return keys;
    for (std::size_t kc = 0; kc < 256; ++kc) {
        if (keymap->keys[kc / 8] & (1u << (kc % 8)))
            keys.set(kc);
    }
    return keys;
}

ModifierFlags X11Input::flagsOf(const std::bitset<256> &keys) const {
    ModifierFlags flags = 0;
    for (std::size_t kc = 0; kc < 256; ++kc) {
        if (keys.test(kc))
            flags |= m_keyFlags[kc];
    }
    return flags;
}

ModifierFlags X11Input::heldModifierFlags() const { return flagsOf(m_selected ? m_held : queryKeymap()); }

std::optional<QString> X11Input::keyCharacter(std::uint16_t keyCode) const {
    const std::optional<KeyCodes::Key> key = KeyCodes::byKeyCode(keyCode);
    if (!key || key->x11Keycode == 0 || m_connection.isBroken())
        return std::nullopt;
    xcb_connection_t *xcb = m_connection.xcb();
    if (!m_xkbReady) {
        std::uint16_t major = 0, minor = 0;
        std::uint8_t event = 0, error = 0;
        if (!xkb_x11_setup_xkb_extension(xcb, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                         XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, &major, &minor, &event, &error))
            return std::nullopt;
        m_xkbReady = true;
    }
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(xcb);
    if (device < 0)
        return std::nullopt;
    const std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS),
                                                                             xkb_context_unref);
    if (!context)
        return std::nullopt;
    const std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
        xkb_x11_keymap_new_from_device(context.get(), xcb, device, XKB_KEYMAP_COMPILE_NO_FLAGS), xkb_keymap_unref);
    if (!keymap)
        return std::nullopt;
    // a fresh state: no modifier held, the first group
    const std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(xkb_state_new(keymap.get()), xkb_state_unref);
    if (!state)
        return std::nullopt;
    char text[16] = {};
    const int length = xkb_state_key_get_utf8(state.get(), key->x11Keycode, text, sizeof text);
    // a dead key types nothing by itself; Return, Tab and Escape type control characters
    if (length <= 0 || std::size_t(length) >= sizeof text)
        return std::nullopt;
    const QString character = QString::fromUtf8(text, length);
    if (character.front().category() == QChar::Other_Control)
        return std::nullopt;
    return character;
}

void X11Input::onXInput(const void *raw) {
    const auto &generic = *static_cast<const xcb_ge_generic_event_t *>(raw);
    const std::uint16_t type = generic.event_type;
    if (type == XCB_INPUT_RAW_BUTTON_PRESS) {
        const auto &event = *static_cast<const xcb_input_raw_button_press_event_t *>(raw);
        if (event.detail == 1 || event.detail == 3)
            deliver({.type = event.detail == 1 ? InputEventType::leftMouseDown : InputEventType::rightMouseDown,
                     .keyCode = 0,
                     .flags = flagsOf(m_held),
                     .userData = 0});
        return;
    }
    if (type != XCB_INPUT_RAW_KEY_PRESS && type != XCB_INPUT_RAW_KEY_RELEASE)
        return;
    const auto &event = *static_cast<const xcb_input_raw_key_press_event_t *>(raw);
    if (event.detail > 255)
        return;
    onKey(std::uint8_t(event.detail), type == XCB_INPUT_RAW_KEY_PRESS, m_xtestDevices.contains(event.sourceid));
}

void X11Input::onCoreKey(std::uint8_t keycode, bool down) {
    // No window of this connection asks for key events: core ones come only through our own
    // passive grabs on the root, and the server holds back our raw key events for exactly as long
    // as such a grab holds the keyboard (until we let it go, or the grabbed key's release). A
    // release in that time comes only this way: missed, its key would stay held here, and a hot
    // key's next press would pass for an auto-repeat. The press that took the grab came raw just
    // before, and a repeat comes as a press alone: a press of a key held already is no news.
    if (!m_selected || !m_detectableRepeat)
        return;
    if (down && (m_held.test(keycode) || m_ownHeld.test(keycode)))
        return;
    // A core event doesn't say which device sent it: what we posted ourselves is told by the ledger
    // alone.
    onKey(keycode, down, true);
}

void X11Input::onKey(std::uint8_t keycode, bool down, bool maybeOwn) {
    bool own = false;
    if (maybeOwn) {
        const Clock::Duration now = m_clock.now();
        while (!m_ledger.empty() && now - m_ledger.front().at > ledgerLifetime)
            m_ledger.pop_front();
        if (!m_ledger.empty() && m_ledger.front().keycode == keycode && m_ledger.front().down == down) {
            m_ledger.pop_front();
            own = true;
        }
    }
    const bool repeat = !own && down && m_held.test(keycode);
    if (own)
        m_ownHeld.set(keycode, down);
    else
        m_held.set(keycode, down);
    // The dictation key held alone is a dictation, not the application's lone modifier.
    if (!own && down && !repeat && m_keyFlags[keycode] == ModifierFlag::fn && actsAlone(m_fnKeysym))
        maskLoneModifier();

    // Watchers may unwatch themselves: walk a copy.
    const auto watchers = m_watchers;
    for (const auto &[id, watcher] : watchers)
        watcher(keycode, down);

    InputEvent out;
    out.flags = flagsOf(m_held) | (own ? flagsOf(m_ownHeld) : 0);
    out.userData = own ? SyntheticInput::tag : 0;
    const auto position = [](std::uint8_t kc) {
        const auto key = KeyCodes::byX11Keycode(kc);
        return key ? std::int64_t(key->keyCode) : std::int64_t(-1);
    };
    if (m_keyFlags[keycode] == ModifierFlag::fn) {
        out.type = InputEventType::flagsChanged;
        out.keyCode = KeyCodes::fn;
    } else if (keysymAt(keycode, 0) == keysymEscape) {
        // Wherever Escape sits (a Caps Lock mapped to Escape counts).
        out.type = down ? InputEventType::keyDown : InputEventType::keyUp;
        out.keyCode = KeyCodes::escape;
    } else if (m_keyFlags[keycode] != 0) {
        out.type = InputEventType::flagsChanged;
        out.keyCode = position(keycode);
    } else {
        out.type = down ? InputEventType::keyDown : InputEventType::keyUp;
        out.keyCode = position(keycode);
    }
    deliver(out);
}

void X11Input::deliver(const InputEvent &event) {
    // Taps may destroy themselves or others from their handler: walk a copy.
    const auto taps = m_taps;
    for (const auto &tap : taps) {
        if (tap->removed || !tap->enabled || !(tap->mask & eventMaskOf(event.type)))
            continue;
        const Handler handler = tap->handler;
        handler(event);
    }
}

bool X11Input::frontmostClass(QString *instance, QString *className) const {
    // As read below (at most 1 KiB of a STRING property, nothing of another type), from what is
    // followed.
    if (const std::optional<xcb_window_t> active = m_followed ? m_followed->activeWindow() : std::nullopt) {
        if (*active == XCB_WINDOW_NONE)
            return false;
        if (const X11ActiveWindow::Facts *facts = m_followed->facts(*active)) {
            const QByteArray value =
                facts->wmClassType == xcb_atom_t(XCB_ATOM_STRING) ? facts->wmClass.left(1024) : QByteArray();
            const QList<QByteArray> parts = value.split('\0');
            *instance = parts.size() > 0 ? QString::fromLatin1(parts[0]) : QString();
            *className = parts.size() > 1 ? QString::fromLatin1(parts[1]) : QString();
            return true;
        }
    }
    auto active = m_connection.reply(xcb_get_property_reply,
                                     xcb_get_property(m_connection.xcb(), 0, m_connection.root(),
                                                      m_connection.atom(X11Connection::Atom::netActiveWindow),
                                                      XCB_ATOM_WINDOW, 0, 1));
    if (!active || xcb_get_property_value_length(active.get()) < 4)
        return false;
    const xcb_window_t window = *static_cast<const xcb_window_t *>(xcb_get_property_value(active.get()));
    if (window == XCB_NONE)
        return false;
    auto wmClass =
        m_connection.reply(xcb_get_property_reply,
                           xcb_get_property(m_connection.xcb(), 0, window,
                                            m_connection.atom(X11Connection::Atom::wmClass), XCB_ATOM_STRING, 0, 256));
    if (!wmClass)
        return false;
    const QByteArray value(static_cast<const char *>(xcb_get_property_value(wmClass.get())),
                           xcb_get_property_value_length(wmClass.get()));
    const QList<QByteArray> parts = value.split('\0');
    *instance = parts.size() > 0 ? QString::fromLatin1(parts[0]) : QString();
    *className = parts.size() > 1 ? QString::fromLatin1(parts[1]) : QString();
    return true;
}

bool X11Input::maskLoneModifier() {
    if (m_connection.isBroken() || !m_connection.extensions().xtest)
        return false;
    const std::optional<std::uint8_t> control = keycodeOf(keysymControlL);
    if (!control)
        return false;
    // Control alone, pressed and released, is nothing to applications.
    post(*control, true);
    post(*control, false);
    return m_connection.flush();
}

void X11Input::post(std::uint8_t keycode, bool down) {
    xcb_test_fake_input(m_connection.xcb(), down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE,
                        0, 0, 0);
    // Only raw events empty the ledger: without them nothing is entered.
    if (m_selected)
        m_ledger.push_back({keycode, down, m_clock.now()});
}

ChordTarget X11Input::frontmostChordTarget() const {
    QString instance, className;
    if (!frontmostClass(&instance, &className))
        return ChordTarget::application;
    if (classIn(selectionTerminals(), instance, className))
        return ChordTarget::selectionTerminal;
    if (classIn(clipboardTerminals(), instance, className))
        return ChordTarget::terminal;
    return ChordTarget::application;
}

QCoro::Task<bool> X11Input::focusIsInFrontmost() {
    if (m_connection.isBroken())
        co_return true;
    X11Connection &connection = m_connection;
    Clock &clock = m_clock;
    const X11ActiveWindow *const followed = m_followed;
    const Clock::Duration until = clock.now() + focusTimeout;
    xcb_connection_t *c = connection.xcb();
    const xcb_get_input_focus_cookie_t focusAsked = xcb_get_input_focus(c);
    const xcb_get_property_cookie_t activeAsked = xcb_get_property(
        c, 0, connection.root(), connection.atom(X11Connection::Atom::netActiveWindow), XCB_ATOM_WINDOW, 0, 1);
    // both awaited whatever the first answer: a reply nobody takes would stay in xcb's queue
    const X11Connection::Answer<xcb_get_input_focus_reply_t> focus =
        co_await connection.replyLater(clock, until, xcb_get_input_focus_reply, focusAsked);
    const X11Connection::Answer<xcb_get_property_reply_t> active =
        co_await connection.replyLater(clock, until, xcb_get_property_reply, activeAsked);
    if (connection.isBroken())
        co_return true;
    if (!focus.reply || !active.reply)
        co_return false;
    // No such property: no window manager says which window is active.
    if (active.reply->type != XCB_ATOM_WINDOW || active.reply->format != 32 ||
        xcb_get_property_value_length(active.reply.get()) != 4)
        co_return true;
    xcb_window_t activeWindow = XCB_WINDOW_NONE;
    std::memcpy(&activeWindow, xcb_get_property_value(active.reply.get()), 4);
    // the checks before judged by the active window as followed: a change since is a move
    if (followed && followed->activeWindow() && *followed->activeWindow() != activeWindow)
        co_return false;
    // none active: the focus went to a window the window manager doesn't manage
    if (activeWindow == XCB_WINDOW_NONE)
        co_return false;
    xcb_window_t window = focus.reply->focus;
    if (window == XCB_INPUT_FOCUS_POINTER_ROOT || window == XCB_WINDOW_NONE)
        co_return true;
    // Up from the focus to the root, one level per answer: it may be a child of the active window.
    for (int depth = 0; depth < 32; ++depth) {
        if (window == activeWindow)
            co_return true;
        const X11Connection::Answer<xcb_query_tree_reply_t> tree =
            co_await connection.replyLater(clock, until, xcb_query_tree_reply, xcb_query_tree(c, window));
        if (connection.isBroken())
            co_return true;
        if (!tree.reply || tree.reply->parent == XCB_WINDOW_NONE || window == tree.reply->root)
            co_return false;
        window = tree.reply->parent;
    }
    co_return false;
}

bool X11Input::postEditChord(EditAction action) {
    if (m_connection.isBroken() || !m_connection.extensions().xtest)
        return false;
    const ChordTarget target = frontmostChordTarget();
    const bool terminal = target != ChordTarget::application;
    // Ctrl+Z would suspend the terminal's program.
    if (terminal && action == EditAction::undo)
        return false;
    if (target == ChordTarget::selectionTerminal && action == EditAction::copy)
        return false;

    const auto at = [&](std::uint32_t sym, std::uint16_t keyCode) -> std::uint8_t {
        if (const auto kc = keycodeOf(sym))
            return *kc;
        const auto key = KeyCodes::byKeyCode(keyCode);
        return key ? key->x11Keycode : 0;
    };
    const std::uint8_t shift = at(keysymShiftL, KeyCodes::shift);
    if (target == ChordTarget::selectionTerminal) {
        // Shift+Insert: the primary selection, which the caller lent the text
        const std::uint8_t insert = keycodeOf(keysymInsert).value_or(0);
        if (insert == 0 || shift == 0)
            return false;
        post(shift, true);
        post(insert, true);
        post(insert, false);
        post(shift, false);
        return m_connection.flush();
    }

    std::uint32_t keysym = 0;
    std::uint16_t position = 0;
    switch (action) {
    case EditAction::copy:
        keysym = 'c';
        position = KeyCodes::c;
        break;
    case EditAction::paste:
        keysym = 'v';
        position = KeyCodes::v;
        break;
    case EditAction::undo:
        keysym = 'z';
        position = KeyCodes::z;
        break;
    }
    const std::uint8_t key = at(keysym, position);
    const std::uint8_t control = at(keysymControlL, KeyCodes::control);
    if (key == 0 || control == 0 || (terminal && shift == 0))
        return false;
    // The user's held modifiers are left as they are: pressing and releasing them here could
    // leave one stuck, and the callers wait them out.
    post(control, true);
    if (terminal)
        post(shift, true);
    post(key, true);
    post(key, false);
    if (terminal)
        post(shift, false);
    post(control, false);
    return m_connection.flush();
}
