// The main window on the private desktop: openbox manages it, an xterm is the application the user
// was in and FakeUser is the user.
#include "Tavlo/UI/Shell/AppWindows.h"

#include "EngineKit/MemoryKeychain.h"
#include "Platform/X11/X11Desktop.h"
#include "Platform/X11/tests/X11TestSupport.h"
#include "Tavlo/AppStore.h"
#include "Tavlo/SettingsModel.h"
#include "Tavlo/tests/RecordingSignInPresenter.h"
#include "Testing/Desktop/FakeUser.h"
#include "Testing/TempHome.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QVBoxLayout>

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
        m_windows = std::make_unique<AppWindows>(m_navigation, *m_store, *m_settings, *m_desktop, Clock::system());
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
    EXPECT_TRUE(processEventsUntil([&] { return m_user->activeWindow() == m_xterm->window(); }, 2000));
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
