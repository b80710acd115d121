// Global hot keys as passive grabs on a real X server, pressed by FakeUser.
#include "Platform/X11/X11HotKeys.h"

#include "X11TestSupport.h"

#include "Platform/HotKey.h"
#include "Platform/KeyCodes.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Input.h"
#include "Testing/Desktop/FakeUser.h"
#include "Testing/ManualClock.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>

#include <xcb/xcb.h>

using namespace Testing;
using namespace Qt::StringLiterals;

namespace {

constexpr std::uint32_t ControlR = 0xffe4, ShiftL = 0xffe1, AltL = 0xffe9, AltR = 0xffea, NumLock = 0xff7f,
                        CapsLock = 0xffe5, F4 = 0xffc1;

std::uint32_t keyCodeOf(std::uint32_t keysym) { return KeyCodes::byKeysym(keysym).value().keyCode; }

class X11HotKeysTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        connection = openBackendConnection(desktop());
        ASSERT_TRUE(connection);
        input = std::make_unique<X11Input>(*connection, clock);
        hotKeys = std::make_unique<X11HotKeys>(*connection, *input);
        ASSERT_TRUE(hotKeys->installHotKeyHandler([this](HotKeyID id) {
            fired.push_back(id.id);
            if (action)
                action();
        }));
        user = std::make_unique<FakeUser>(desktop().display());
        ASSERT_TRUE(user->isConnected());
    }
    void TearDown() override {
        hotKeys.reset();
        input.reset();
    }
    // Waits for `count` presses in all; answers whether exactly that many came.
    bool waitFired(std::size_t count) {
        processEventsUntil([&] { return fired.size() >= count; }, 10000);
        return fired.size() == count;
    }

    ManualClock clock;
    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<X11Input> input;
    std::unique_ptr<X11HotKeys> hotKeys;
    std::unique_ptr<FakeUser> user;
    std::vector<std::uint32_t> fired;
    std::function<void()> action;
};

// Another client, to see what the server lets it grab.
bool otherClientCanGrab(const QString &display, std::uint8_t keycode, std::uint16_t modifiers) {
    xcb_connection_t *c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_generic_error_t *error = xcb_request_check(
        c, xcb_grab_key_checked(c, 1, root, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    const bool ok = error == nullptr;
    free(error);
    xcb_disconnect(c);
    return ok;
}

TEST_F(X11HotKeysTest, AltOneFiresWhateverTheLocksAndOnlyWithItsModifiers) {
    ASSERT_TRUE(hotKeys->registerHotKey(keyCodeOf('1'), HotKeyModifier::option, {HotKey::signature, 7}));
    struct Lock {
        const char *name;
        std::vector<std::uint32_t> toggles;
    };
    const std::vector<Lock> locks{
        {"none", {}}, {"NumLock", {NumLock}}, {"CapsLock", {CapsLock}}, {"both", {NumLock, CapsLock}}};
    for (const Lock &lock : locks) {
        SCOPED_TRACE(lock.name);
        for (const std::uint32_t key : lock.toggles)
            ASSERT_TRUE(user->tap(key));
        const std::size_t before = fired.size();
        // A combination with another modifier isn't ours; the press after it is.
        ASSERT_TRUE(user->chord({AltL, ShiftL}, '1'));
        ASSERT_TRUE(user->chord({AltL}, '1'));
        EXPECT_TRUE(waitFired(before + 1));
        for (const std::uint32_t key : lock.toggles)
            ASSERT_TRUE(user->tap(key));
    }
    EXPECT_EQ(fired, (std::vector<std::uint32_t>(4, 7)));
}

TEST_F(X11HotKeysTest, TakenCombinationsAnswerNothing) {
    // The window manager holds Alt+F4.
    EXPECT_FALSE(hotKeys->registerHotKey(keyCodeOf(F4), HotKeyModifier::option, {HotKey::signature, 1}));
    const auto first = hotKeys->registerHotKey(keyCodeOf('1'), HotKeyModifier::option, {HotKey::signature, 2});
    ASSERT_TRUE(first);
    EXPECT_FALSE(hotKeys->registerHotKey(keyCodeOf('1'), HotKeyModifier::option, {HotKey::signature, 3}));
    // A key code with no X key.
    EXPECT_FALSE(hotKeys->registerHotKey(KeyCodes::fn, HotKeyModifier::option, {HotKey::signature, 4}));
    EXPECT_FALSE(hotKeys->registerHotKey(0xFFFFFFFFu, 0, {HotKey::signature, 5}));

    const std::uint8_t keycode = KeyCodes::byKeyCode(int(keyCodeOf('1')))->x11Keycode;
    EXPECT_FALSE(otherClientCanGrab(desktop().display(), keycode, input->optionMask()));
    hotKeys->unregisterHotKey(*first);
    EXPECT_TRUE(otherClientCanGrab(desktop().display(), keycode, input->optionMask()));
    hotKeys->unregisterHotKey(*first); // unknown by now: ignored
    // The refused Alt+F4 left no grab of ours behind either: registering again is refused by
    // the window manager alone, and Alt+1 can be had again.
    EXPECT_TRUE(hotKeys->registerHotKey(keyCodeOf('1'), HotKeyModifier::option, {HotKey::signature, 6}));
}

QString clipboardText(PrivateDesktop &desk) {
    QProcess xclip;
    xclip.setProcessEnvironment(desk.environment());
    xclip.start(u"xclip"_s, {u"-o"_s, u"-selection"_s, u"clipboard"_s});
    if (!xclip.waitForFinished(5000))
        return {};
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

TEST_F(X11HotKeysTest, CopyChordFromTheActionReachesTheFocusedWindow) {
    std::unique_ptr<FieldsClient> gtk = userTypingInGtk(desktop(), *user);
    ASSERT_TRUE(gtk);
    ASSERT_TRUE(gtk->set(u"entry"_s, u"hello world"_s));
    ASSERT_TRUE(gtk->select(u"entry"_s, 0, 5));
    ASSERT_TRUE(gtk->copy({{u"UTF8_STRING"_s, "before"}}));
    ASSERT_TRUE(gtk->focus(u"entry"_s));
    ASSERT_TRUE(gtk->select(u"entry"_s, 0, 5));
    // Control is the one modifier that joins a copy chord harmlessly, so the user keeps the
    // combination held while the action posts it: only the ungrab lets the chord through.
    ASSERT_TRUE(hotKeys->registerHotKey(keyCodeOf('1'), HotKeyModifier::control, {HotKey::signature, 1}));
    action = [&] { EXPECT_TRUE(input->postEditChord(EditAction::copy)); };
    ASSERT_TRUE(user->press(ControlR));
    ASSERT_TRUE(user->press('1'));
    EXPECT_TRUE(waitFired(1));
    EXPECT_TRUE(processEventsUntil([&] { return clipboardText(desktop()) == u"hello"_s; }, 10000));
    ASSERT_TRUE(user->release('1'));
    ASSERT_TRUE(user->release(ControlR));
}

TEST_F(X11HotKeysTest, HeldCombinationFiresOnce) {
    ASSERT_TRUE(hotKeys->registerHotKey(keyCodeOf('1'), HotKeyModifier::option, {HotKey::signature, 1}));
    ASSERT_TRUE(user->press(AltL));
    ASSERT_TRUE(user->press('1'));
    // The server repeats the held key meanwhile.
    QElapsedTimer held;
    held.start();
    processEventsUntil([&] { return held.elapsed() >= 1000; }, 2000);
    ASSERT_TRUE(user->release('1'));
    ASSERT_TRUE(user->release(AltL));
    EXPECT_TRUE(waitFired(1));
    processEventsUntil([] { return false; }, 200);
    EXPECT_EQ(fired.size(), 1u);
    // After the release the next press fires again.
    ASSERT_TRUE(user->chord({AltL}, '1'));
    EXPECT_TRUE(waitFired(2));
}

// From a combination's press until we have read it and let the keyboard go, the server sends us
// no raw key events: a release in that time comes only as a core release through our grab. Here
// the whole chord is over before the loop reads its press, as when the loop is busy.
TEST_F(X11HotKeysTest, ReleasesBeforeThePressIsReadEndTheChord) {
    ASSERT_TRUE(hotKeys->registerHotKey(keyCodeOf('1'), HotKeyModifier::option, {HotKey::signature, 1}));
    struct Order {
        const char *name;
        std::vector<std::uint32_t> releases;
    };
    const std::vector<Order> orders{{"key first", {'1', AltL}}, {"Alt first", {AltL, '1'}}};
    for (const Order &order : orders) {
        SCOPED_TRACE(order.name);
        const std::size_t before = fired.size();
        ASSERT_TRUE(user->press(AltL));
        ASSERT_TRUE(user->press('1'));
        for (const std::uint32_t key : order.releases)
            ASSERT_TRUE(user->release(key));
        EXPECT_TRUE(waitFired(before + 1));
        // Nothing is left held: a paste would wait for Alt's release.
        EXPECT_TRUE(processEventsUntil([&] { return input->heldModifierFlags() == 0; }, 10000));
        // Not taken for an auto-repeat of the chord that ended.
        ASSERT_TRUE(user->chord({AltL}, '1'));
        EXPECT_TRUE(waitFired(before + 2));
    }
}

// KDE's applications take Alt pressed and released alone as "go to the menu" (Qt's menu bar, as
// the Qt helper's has it here). The application sees Alt go down but not the key our grab takes,
// nor the dictation key's use: whatever order the user lets go in, it keeps the keyboard focus.
//
// A user lets go long after the server has had our masking key; here the release follows at
// once. That our handler ran (and flushed) doesn't say the server handled what it sent: the
// server serves its ready clients in its own order, not in the order their requests arrived, so
// the user's release could come first (the application then saw Alt alone and went to its menu,
// seen under load). Each release waits for the server to have answered the backend's connection.
TEST_F(X11HotKeysTest, AnApplicationThatGoesToItsMenuOnALoneAltKeepsItsFocus) {
    std::unique_ptr<FieldsClient> qt = desktop().startQtFields({u"TAVLO_QTFIELDS_MENU=1"_s});
    ASSERT_TRUE(qt) << desktop().lastError().toStdString();
    ASSERT_TRUE(user->activate(qt->window()));
    QString typed;
    // A key typed now lands in the entry: the keys reach it.
    const auto typeAndSee = [&](const QString &key) {
        if (!qt->focus(u"entry"_s) || !user->type(key))
            return false;
        typed += key;
        return qt->waitForValue(u"entry"_s, typed) == typed;
    };
    const auto focusAfter = [&](const std::function<void()> &keys) -> QString {
        if (!typeAndSee(u"a"_s))
            return u"(keys don't reach the entry)"_s;
        keys();
        // the next key goes where the focus is: the entry, or the menu bar
        if (!user->type(u"b"_s))
            return u"(no key)"_s;
        // (where it went, the value says the same as before)
        if (const std::optional<QString> now = qt->waitForValue(u"entry"_s, typed + u"b"_s, std::chrono::seconds(2)))
            typed = *now;
        const std::optional<QJsonObject> dump = qt->dump();
        return dump ? dump->value(u"focus"_s).toString() : u"(no answer)"_s;
    };

    // the helper is as KDE's applications are
    const QString alone = focusAfter([&] { ASSERT_TRUE(user->tap(AltL)); });
    EXPECT_EQ(alone, u"menu"_s);

    ASSERT_TRUE(hotKeys->registerHotKey(keyCodeOf('1'), HotKeyModifier::option, {HotKey::signature, 1}));
    struct Order {
        const char *name;
        std::vector<std::uint32_t> releases;
    };
    const std::vector<Order> orders{{"key first", {'1', AltL}}, {"Alt first", {AltL, '1'}}};
    for (const Order &order : orders) {
        SCOPED_TRACE(order.name);
        const std::size_t before = fired.size();
        const QString focus = focusAfter([&] {
            ASSERT_TRUE(user->press(AltL));
            ASSERT_TRUE(user->press('1'));
            ASSERT_TRUE(waitFired(before + 1));
            ASSERT_TRUE(connection->sync());
            for (const std::uint32_t key : order.releases)
                ASSERT_TRUE(user->release(key));
        });
        EXPECT_EQ(focus, u"entry"_s);
    }

    // The dictation key held alone, where it is Alt: a dictation, not the application's menu.
    std::vector<InputEvent> seen;
    auto tap = input->createListenTap(eventMaskOf(InputEventType::flagsChanged),
                                      [&](const InputEvent &event) { seen.push_back(event); });
    ASSERT_TRUE(tap);
    tap->setEnabled(true);
    input->setFnKeysym(AltR);
    const QString focus = focusAfter([&] {
        ASSERT_TRUE(user->press(AltR));
        ASSERT_TRUE(processEventsUntil(
            [&] {
                return std::any_of(seen.begin(), seen.end(), [](const InputEvent &event) {
                    return event.keyCode == KeyCodes::fn && (event.flags & ModifierFlag::fn);
                });
            },
            10000));
        ASSERT_TRUE(connection->sync());
        ASSERT_TRUE(user->release(AltR));
    });
    EXPECT_EQ(focus, u"entry"_s);
}

} // namespace
