// The desktop's light or dark appearance: a stand-in settings portal on the private session bus
// and a stand-in XSETTINGS manager (the GTK theme's name) on the private display.
#include "Platform/X11/X11Appearance.h"

#include "BusStandIn.h"
#include "X11TestSupport.h"

#include "Testing/ManualClock.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QMutex>
#include <QtEndian>

#include <xcb/xcb.h>

#include <csignal>

using namespace Testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The portal's settings, as far as the appearance goes. Like the real portal, Read wraps the
// value in one more variant than its signature says.
class AppearancePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    std::atomic<int> scheme{0};
    std::atomic<bool> answers{true};

public slots:
    QDBusVariant Read(const QString &nameSpace, const QString &key) {
        if (nameSpace != QStringLiteral("org.freedesktop.appearance") || key != QStringLiteral("color-scheme")) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("Requested setting not found"));
            return {};
        }
        if (!answers) {
            // Taken and kept: the caller waits for an answer that never comes.
            setDelayedReply(true);
            const QMutexLocker lock(&m_mutex);
            m_unanswered.append(message());
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(uint(scheme))));
    }

private:
    QMutex m_mutex;
    QList<QDBusMessage> m_unanswered;
};

struct FakePortal {
    explicit FakePortal(const QString &address) : service(address, QStringLiteral("org.freedesktop.portal.Desktop")) {
        ok = service.serve(QStringLiteral("/org/freedesktop/portal/desktop"), settings) && service.publish();
    }
    // The signal as the portal sends it: the value in one variant only.
    bool announce(const QString &nameSpace, const QString &key, uint value) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
        return service.connection().send(signal);
    }
    AppearancePortal *settings = new AppearancePortal;
    BusService service;
    bool ok = false;
};

// XSETTINGS data: the byte order, serial, count, then each string setting.
QByteArray xsettings(const QList<std::pair<QByteArray, QByteArray>> &strings, bool bigEndian = false) {
    QByteArray data;
    const auto card16 = [&](quint16 v) {
        char b[2];
        bigEndian ? qToBigEndian(v, b) : qToLittleEndian(v, b);
        data.append(b, 2);
    };
    const auto card32 = [&](quint32 v) {
        char b[4];
        bigEndian ? qToBigEndian(v, b) : qToLittleEndian(v, b);
        data.append(b, 4);
    };
    const auto pad = [&] {
        while (data.size() % 4)
            data.append('\0');
    };
    data.append(char(bigEndian ? 1 : 0));
    data.append(3, '\0');
    card32(7);
    // An integer and a colour ahead of the strings, as a settings manager mixes them.
    card32(quint32(strings.size() + 2));
    data.append(char(0));
    data.append('\0');
    card16(15);
    data.append("Net/DoubleClick");
    pad();
    card32(1);
    card32(400);
    data.append(char(2));
    data.append('\0');
    card16(13);
    data.append("Gtk/BgColour!");
    pad();
    card32(1);
    for (int i = 0; i < 4; ++i)
        card16(0x8000);
    for (const auto &[name, value] : strings) {
        data.append(char(1));
        data.append('\0');
        card16(quint16(name.size()));
        data.append(name);
        pad();
        card32(3);
        card32(quint32(value.size()));
        data.append(value);
        pad();
    }
    return data;
}

// A settings manager of its own connection: owns _XSETTINGS_S0 and holds the settings on its
// window.
class FakeSettingsManager {
public:
    explicit FakeSettingsManager(const QString &display) {
        m_c = xcb_connect(display.toUtf8().constData(), nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        m_property = intern("_XSETTINGS_SETTINGS");
        m_ok = m_property != XCB_ATOM_NONE;
    }
    // Gone once this returns: the selection has no owner any more.
    ~FakeSettingsManager() {
        if (m_window) {
            xcb_destroy_window(m_c, m_window);
            sync();
        }
        xcb_disconnect(m_c);
    }

    void set(const QByteArray &data) {
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, m_property, m_property, 8, quint32(data.size()),
                            data.constData());
        sync();
    }
    void own() {
        xcb_set_selection_owner(m_c, m_window, intern("_XSETTINGS_S0"), XCB_CURRENT_TIME);
        sync();
    }
    bool ok() const { return m_ok; }

private:
    xcb_atom_t intern(const char *name) {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, quint16(qstrlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_window = 0;
    xcb_atom_t m_property = XCB_ATOM_NONE;
    bool m_ok = false;
};

using X11AppearanceTest = OwnConnectionDesktopTest;

} // namespace

TEST(X11AppearanceSettings, FindsTheStringSettingAmongTheOthers) {
    const QByteArray themes = xsettings({{"Net/IconThemeName", "Adwaita"}, {"Net/ThemeName", "Adwaita-dark"}});
    struct Case {
        const char *name;
        QByteArray data;
        std::optional<QString> theme;
    };
    const Case cases[] = {
        {"little-endian, after other settings", themes, u"Adwaita-dark"_s},
        {"big-endian", xsettings({{"Net/ThemeName", "Arc-Dark"}}, true), u"Arc-Dark"_s},
        {"a name of three bytes padded to four", xsettings({{"Net/ThemeName", "Foo"}}), u"Foo"_s},
        {"no theme setting", xsettings({{"Net/IconThemeName", "Adwaita"}}), std::nullopt},
        {"cut inside the value", themes.left(themes.size() - 6), std::nullopt},
        {"cut inside the header", themes.left(10), std::nullopt},
        {"empty", QByteArray(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(X11Appearance::xsettingsString(c.data, QByteArrayLiteral("Net/ThemeName")), c.theme);
    }
}

TEST_F(X11AppearanceTest, FollowsThePortalThenTheGtkThemeThenLight) {
    enum class Portal { absent, noPreference, dark, light };
    struct Case {
        const char *name;
        Portal portal;
        std::optional<QByteArray> theme; // none: no settings manager
        bool dark;
        X11Appearance::Source source;
    };
    using Source = X11Appearance::Source;
    const Case cases[] = {
        {"the portal prefers dark", Portal::dark, "Adwaita", true, Source::portal},
        {"the portal prefers light over a dark theme", Portal::light, "Adwaita-dark", false, Source::portal},
        {"no preference: the dark theme decides", Portal::noPreference, "Adwaita-dark", true, Source::gtkTheme},
        {"no preference and a light theme", Portal::noPreference, "Adwaita", false, Source::gtkTheme},
        {"no portal, a dark GTK theme", Portal::absent, "Arc-Dark", true, Source::gtkTheme},
        {"no portal, a light GTK theme", Portal::absent, "Adwaita", false, Source::gtkTheme},
        {"neither", Portal::absent, std::nullopt, false, Source::none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FakePortal> portal;
        if (c.portal != Portal::absent) {
            portal = std::make_unique<FakePortal>(desktop().busAddress());
            ASSERT_TRUE(portal->ok);
            portal->settings->scheme = c.portal == Portal::dark ? 1 : c.portal == Portal::light ? 2 : 0;
        }
        std::unique_ptr<FakeSettingsManager> manager;
        if (c.theme) {
            manager = std::make_unique<FakeSettingsManager>(desktop().display());
            ASSERT_TRUE(manager->ok());
            manager->set(xsettings({{"Net/ThemeName", *c.theme}}));
            manager->own();
        }
        X11Appearance appearance(*m_x11, Clock::system(), desktop().busAddress());
        appearance.start();
        ASSERT_TRUE(processEventsUntil([&] { return appearance.portalSettled(); }));
        EXPECT_EQ(appearance.isDark(), c.dark);
        EXPECT_EQ(appearance.source(), c.source);
    }
}

TEST_F(X11AppearanceTest, FollowsThePortalsSignalAndTheThemesChanges) {
    FakePortal portal(desktop().busAddress());
    ASSERT_TRUE(portal.ok);
    portal.settings->scheme = 2;
    FakeSettingsManager manager(desktop().display());
    ASSERT_TRUE(manager.ok());
    manager.set(xsettings({{"Net/ThemeName", "Adwaita"}}));
    manager.own();

    X11Appearance appearance(*m_x11, Clock::system(), desktop().busAddress());
    int changes = 0;
    QObject::connect(&appearance, &X11Appearance::changed, [&] { ++changes; });
    appearance.start();
    ASSERT_TRUE(processEventsUntil([&] { return appearance.portalSettled(); }));
    ASSERT_FALSE(appearance.isDark());
    changes = 0;

    // Another key of the namespace changes nothing.
    ASSERT_TRUE(portal.announce(u"org.freedesktop.appearance"_s, u"accent-color"_s, 1));
    ASSERT_TRUE(portal.announce(u"org.freedesktop.appearance"_s, u"color-scheme"_s, 1));
    ASSERT_TRUE(processEventsUntil([&] { return appearance.isDark(); }));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(appearance.source(), X11Appearance::Source::portal);

    // Back to no preference: the theme decides, and follows the manager's rewrite.
    ASSERT_TRUE(portal.announce(u"org.freedesktop.appearance"_s, u"color-scheme"_s, 0));
    ASSERT_TRUE(processEventsUntil([&] { return appearance.source() == X11Appearance::Source::gtkTheme; }));
    EXPECT_FALSE(appearance.isDark());
    manager.set(xsettings({{"Net/ThemeName", "Adwaita-dark"}}));
    ASSERT_TRUE(processEventsUntil([&] { return appearance.isDark(); }));
}

TEST_F(X11AppearanceTest, APortalThatNeverAnswersLeavesTheThemeInChargeAfterItsDeadline) {
    FakePortal portal(desktop().busAddress());
    ASSERT_TRUE(portal.ok);
    portal.settings->answers = false;
    portal.settings->scheme = 2;
    FakeSettingsManager manager(desktop().display());
    ASSERT_TRUE(manager.ok());
    manager.set(xsettings({{"Net/ThemeName", "Adwaita-dark"}}));
    manager.own();

    ManualClock clock;
    X11Appearance appearance(*m_x11, clock, desktop().busAddress());
    appearance.start();
    // The theme holds from the start: nothing waits for the portal.
    EXPECT_TRUE(appearance.isDark());
    EXPECT_FALSE(appearance.portalSettled());
    clock.advance(X11Appearance::portalLimit);
    EXPECT_TRUE(appearance.portalSettled());
    EXPECT_TRUE(appearance.isDark());
    EXPECT_EQ(appearance.source(), X11Appearance::Source::gtkTheme);
}

// A stopped bus daemon still takes the socket and never says a word on it: QtDBus's connect would
// wait for it, so the appearance never makes that call before the bus answered a probe.
TEST_F(X11AppearanceTest, AStoppedSessionBusLeavesTheThemeInChargeWithoutHoldingTheLoop) {
    std::unique_ptr<DesktopClient> bus =
        desktop().spawn(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address"_s});
    ASSERT_TRUE(bus);
    const std::optional<QString> address = bus->readLine(10s);
    ASSERT_TRUE(address && !address->trimmed().isEmpty()) << "the bus did not start";
    ASSERT_EQ(::kill(bus->pid(), SIGSTOP), 0);
    struct Continue {
        pid_t pid;
        ~Continue() { ::kill(pid, SIGCONT); }
    } const resume{bus->pid()};
    FakeSettingsManager manager(desktop().display());
    ASSERT_TRUE(manager.ok());
    manager.set(xsettings({{"Net/ThemeName", "Adwaita-dark"}}));
    manager.own();

    ManualClock clock;
    X11Appearance appearance(*m_x11, clock, address->trimmed());
    appearance.start();
    EXPECT_TRUE(appearance.isDark()) << "the theme holds from the start";
    LoopWatch watch;
    ASSERT_TRUE(processEventsUntil([&] { return watch.fires() >= 6; }));
    EXPECT_LT(watch.longestGapMs(), 600);
    EXPECT_FALSE(appearance.portalSettled());
    clock.advance(X11Appearance::portalLimit);
    EXPECT_TRUE(processEventsUntil([&] { return appearance.portalSettled(); }));
    EXPECT_EQ(appearance.source(), X11Appearance::Source::gtkTheme);
}

#include "X11AppearanceTests.moc"
