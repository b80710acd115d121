// The main window on the private desktop: openbox manages it, an xterm is the application the user
// was in and FakeUser is the user.
#include "Tavlo/UI/Shell/AppWindows.h"

#include "EngineKit/MemoryKeychain.h"
#include "Platform/X11/X11Desktop.h"
#include "Platform/X11/tests/X11TestSupport.h"
#include "Tavlo/Models/SettingsModel.h"
#include "Tavlo/Store/AppStore.h"
#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Shell/SignInWindow.h"
#include "Tavlo/tests/RecordingSignInPresenter.h"
#include "Testing/Desktop/FakeUser.h"
#include "Testing/TempHome.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QVBoxLayout>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

using namespace Testing;
using namespace Qt::StringLiterals;

namespace {

class AppWindowsDesktopTest : public X11BackendTest {
protected:
    void SetUp() override {
        X11BackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_xterm = desktop().startXterm();
        ASSERT_TRUE(m_xterm) << desktop().lastError().toStdString();
        ASSERT_TRUE(m_user->activate(m_xterm->window()));

        m_store = std::make_unique<AppStore>(Clock::system());
        m_service = std::make_unique<TavloService>(std::nullopt, m_keychain, Clock::system());
        m_settings = std::make_unique<SettingsModel>(*m_service, *m_desktop, m_presenter, Clock::system());
        m_windows = std::make_unique<AppWindows>(m_navigation, *m_store, *m_settings, *m_desktop, Clock::system(),
                                                 m_appearance);
        m_windows->mainContent = [this] {
            auto *content = new QWidget;
            auto *layout = new QVBoxLayout(content);
            m_lineEdit = new QLineEdit;
            layout->addWidget(m_lineEdit);
            return content;
        };
    }
    void TearDown() override {
        m_windows.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_settings.reset();
        m_service.reset();
        m_store.reset();
        m_xterm.reset();
        X11BackendTest::TearDown();
    }

    std::uint32_t mainWindowId() const {
        QMainWindow *window = m_windows->mainWindow();
        return window ? std::uint32_t(window->winId()) : 0;
    }

    TempHome m_home;
    std::unique_ptr<XtermClient> m_xterm;
    Navigation m_navigation;
    std::unique_ptr<AppStore> m_store;
    MemoryKeychain m_keychain;
    std::unique_ptr<TavloService> m_service;
    RecordingSignInPresenter m_presenter;
    std::unique_ptr<SettingsModel> m_settings;
    Appearance m_appearance{*QCoreApplication::instance()};
    std::unique_ptr<AppWindows> m_windows;
    QLineEdit *m_lineEdit = nullptr;
};

} // namespace

TEST_F(AppWindowsDesktopTest, TheMainWindowWinsOverTheFocusedTerminalAndGivesItBack) {
    m_windows->showWindow(Navigation::Section::settings);
    ASSERT_NE(m_windows->mainWindow(), nullptr);
    EXPECT_TRUE(processEventsUntil([&] { return m_user->activeWindow() == mainWindowId(); }, 1000));
    // Past the second activation: the window keeps the keyboard, no field of it has it.
    EXPECT_TRUE(processEventsUntil([&] { return QApplication::activeWindow() == m_windows->mainWindow(); }));
    processEventsUntil([] { return false; }, 300);
    EXPECT_EQ(m_user->activeWindow(), mainWindowId());
    EXPECT_FALSE(m_lineEdit->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), m_windows->mainWindow());

    // Shown again while the user works in the terminal, the window behind it: no map this time,
    // only the request decides.
    ASSERT_TRUE(m_user->activate(m_xterm->window()));
    ASSERT_TRUE(m_user->type(u"typing\n"_s));
    m_windows->showWindow(Navigation::Section::home);
    EXPECT_TRUE(processEventsUntil([&] { return m_user->activeWindow() == mainWindowId(); }, 1000));

    ASSERT_TRUE(m_windows->mainWindow()->close());
    EXPECT_TRUE(processEventsUntil(
        [&] { return m_user->activeWindow() == m_xterm->window() && m_user->focusIsIn(m_xterm->window()); }, 2000));
    ASSERT_TRUE(m_user->type(u"still here\n"_s));
    EXPECT_TRUE(m_xterm->waitForBytes(18).contains("still here"));
}

TEST_F(AppWindowsDesktopTest, TheWelcomeWindowMovesByItsBackground) {
    m_windows->showWelcome(OnboardingStep::welcome);
    QWidget *window = m_windows->welcomeWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return m_user->activeWindow() == std::uint32_t(window->winId()); }, 1000));
    processEventsUntil([] { return false; }, 200);
    const QPoint before = window->geometry().topLeft();
    const QPoint grab = before + QPoint(60, 60);

    ASSERT_TRUE(m_user->movePointer(grab.x(), grab.y()));
    ASSERT_TRUE(m_user->pressButton());
    // The press reaches the window and it hands the drag to the window manager.
    processEventsUntil([] { return false; }, 200);
    for (int step = 1; step <= 8; ++step) {
        ASSERT_TRUE(m_user->movePointer(grab.x() + step * 10, grab.y() + step * 5));
        processEventsUntil([] { return false; }, 20);
    }
    ASSERT_TRUE(m_user->releaseButton());
    EXPECT_TRUE(processEventsUntil([&] { return window->geometry().topLeft() == before + QPoint(80, 40); }, 2000))
        << "at " << window->geometry().x() << "," << window->geometry().y() << " from " << before.x() << ","
        << before.y();
    EXPECT_EQ(window->size(), AppWindows::welcomeSize);
}

// ---- the sign-in waiting window, placed over the window that opened it

namespace {

// A window as the server has it once the window manager has framed and mapped it.
struct Managed {
    QRect inner;
    QMargins extents;
    QRect frame() const { return inner.marginsAdded(extents); }
};

struct Placement {
    const char *name;
    // The opener's own rectangle as it asks for it; none: no window is open.
    std::optional<QRect> opener;
    // What holds of the waiting window, given the opener's frame as the server has it (the
    // screen without an opener) and the screen.
    std::function<bool(const Managed &waiting, const QRect &opener, const QRect &screen)> holds;
    const char *expected;
};
void PrintTo(const Placement &c, std::ostream *os) { *os << c.name; }

std::string text(const QRect &r) {
    return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()).toStdString();
}

// QRect's centre rounds down: rectangles of either parity are a pixel apart at most.
bool near(int a, int b) { return std::abs(a - b) <= 1; }
bool centredOver(const QRect &rect, const QRect &over) {
    return near(rect.center().x(), over.center().x()) && near(rect.center().y(), over.center().y());
}

class SignInWindowPlacementTest : public OwnConnectionDesktopTest, public ::testing::WithParamInterface<Placement> {
protected:
    void TearDown() override {
        m_waiting.reset();
        m_opener.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        OwnConnectionDesktopTest::TearDown();
    }

    std::optional<Managed> managed(const QWidget &window) {
        const auto id = std::uint32_t(window.winId());
        if (!isViewable(*m_x11, id))
            return std::nullopt;
        const std::optional<QMargins> extents = frameExtents(*m_x11, id);
        const std::optional<QRect> inner = serverGeometry(*m_x11, id);
        if (!extents || !inner)
            return std::nullopt;
        return Managed{*inner, *extents};
    }

    // A property holding one window, as WM_TRANSIENT_FOR does.
    std::optional<std::uint32_t> windowProperty(std::uint32_t window, xcb_atom_t property) {
        const auto reply = m_x11->reply(xcb_get_property_reply,
                                        xcb_get_property(m_x11->xcb(), 0, window, property, XCB_ATOM_WINDOW, 0, 1));
        if (!reply || xcb_get_property_value_length(reply.get()) != 4)
            return std::nullopt;
        return *static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
    }

    std::unique_ptr<QWidget> m_opener;
    SignInWindowPresenter m_presenter;
    std::unique_ptr<SignInPresenter::Waiting> m_waiting;
};

} // namespace

TEST_P(SignInWindowPlacementTest, TheWaitingWindowIsCentredOverItsOpenerAndFullyOnTheScreen) {
    const Placement &placement = GetParam();
    const QRect screen(0, 0, m_x11->screen()->width_in_pixels, m_x11->screen()->height_in_pixels);
    QRect opener = screen;
    if (placement.opener) {
        m_opener = std::make_unique<QWidget>();
        m_opener->setWindowTitle(u"Tavlo"_s);
        m_opener->setGeometry(*placement.opener);
        m_opener->show();
        // openbox places a window before it maps it; framed and mapped, it is where it stays
        std::optional<Managed> seen;
        ASSERT_TRUE(processEventsUntil([&] { return bool(seen = managed(*m_opener)); }, 10000))
            << "openbox never framed the opener";
        opener = seen->frame();
        ASSERT_EQ(SignInWindow::presentationAnchor(), m_opener.get());
    }

    m_waiting = m_presenter.showWaiting([] {});
    QWidget *waiting = m_presenter.latestWindow();
    ASSERT_NE(waiting, nullptr);
    std::optional<Managed> seen;
    EXPECT_TRUE(processEventsUntil(
        [&] {
            seen = managed(*waiting);
            return seen && placement.holds(*seen, opener, screen) && screen.contains(seen->frame());
        },
        10000))
        << placement.expected << ", fully on the screen " << text(screen) << ": its frame is "
        << (seen ? text(seen->frame()) + " around " + text(seen->inner) : "none") << ", the opener's " << text(opener);
    // as large as its text and button: nothing cut at the bottom
    EXPECT_EQ(waiting->size(), waiting->sizeHint());
    // the window manager knows whose it is, and left the focus where it was
    const auto id = std::uint32_t(waiting->winId());
    if (m_opener) {
        EXPECT_EQ(windowProperty(id, XCB_ATOM_WM_TRANSIENT_FOR), std::optional(std::uint32_t(m_opener->winId())));
    }
    EXPECT_NE(windowProperty(m_x11->root(), m_x11->atom("_NET_ACTIVE_WINDOW")), std::optional(id));
}

INSTANTIATE_TEST_SUITE_P(Openers, SignInWindowPlacementTest,
                         ::testing::Values(Placement{"OffCentre", QRect(140, 520, 700, 460),
                                                     [](const Managed &waiting, const QRect &opener, const QRect &) {
                                                         return centredOver(waiting.frame(), opener);
                                                     },
                                                     "centred over the opener's frame"},
                                           Placement{"SmallerThanTheWaitingWindow", QRect(1500, 200, 120, 60),
                                                     [](const Managed &waiting, const QRect &opener, const QRect &) {
                                                         return centredOver(waiting.frame(), opener);
                                                     },
                                                     "centred over the opener's frame"},
                                           Placement{
                                               "MostlyOffTheLeft", QRect(-600, 300, 700, 460),
                                               [](const Managed &waiting, const QRect &opener, const QRect &screen) {
                                                   return waiting.frame().left() == screen.left() &&
                                                          near(waiting.frame().center().y(), opener.center().y());
                                               },
                                               "against the screen's left edge, level with the opener's centre"},
                                           Placement{"MostlyOffTheBottomRight", QRect(1820, 1000, 700, 460),
                                                     [](const Managed &waiting, const QRect &, const QRect &screen) {
                                                         return waiting.frame().bottomRight() == screen.bottomRight();
                                                     },
                                                     "in the screen's bottom-right corner"},
                                           Placement{"NoOpener", std::nullopt,
                                                     [](const Managed &waiting, const QRect &, const QRect &screen) {
                                                         return centredOver(waiting.frame(), screen);
                                                     },
                                                     "centred on the screen"}),
                         [](const auto &info) { return std::string(info.param.name); });
