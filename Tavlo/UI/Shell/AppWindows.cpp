#include "Tavlo/UI/Shell/AppWindows.h"

#include "Platform/Desktop.h"
#include "Tavlo/Models/Install.h"
#include "Tavlo/Models/SettingsModel.h"
#include "Tavlo/Models/StatusMenu.h"
#include "Tavlo/Store/AppStore.h"
#include "Tavlo/Store/UserDefaults.h"
#include "Tavlo/System/Links.h"
#include "Tavlo/System/Log.h"
#include "Tavlo/UI/Shell/AboutWindow.h"
#include "Tavlo/UI/Shell/MenuItems.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

// Centred on the primary screen's available area (without panels and docks).
void centre(QWidget &window) {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame(QPoint(), window.size());
    frame.moveCenter(screen->availableGeometry().center());
    window.setGeometry(frame);
}

} // namespace

// Closing only hides it: the same window comes back with its page and frame.
class AppWindows::MainWindow final : public QMainWindow {
public:
    std::function<void()> onClose = [] {};

protected:
    void closeEvent(QCloseEvent *event) override {
        QMainWindow::closeEvent(event);
        if (event->isAccepted())
            onClose();
    }
};

// Fixed in size, without a minimise button; a press on its background that no control takes
// moves it, as dragging the title bar would.
class AppWindows::WelcomeWindow final : public QWidget {
public:
    WelcomeWindow()
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {}

    std::function<void()> onClose = [] {};

protected:
    void closeEvent(QCloseEvent *event) override {
        QWidget::closeEvent(event);
        if (event->isAccepted())
            onClose();
    }
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove()) {
            event->accept();
            return;
        }
        QWidget::mousePressEvent(event);
    }
};

AppWindows::AppWindows(Navigation &navigation, AppStore &store, SettingsModel &settings, Desktop &desktop, Clock &clock,
                       Appearance &appearance, QObject *parent)
    : QObject(parent), m_navigation(navigation), m_store(store), m_settings(settings), m_desktop(desktop),
      m_clock(clock), m_appearance(appearance) {
    mainContent = [] {
        auto *placeholder = new QWidget;
        placeholder->setMinimumSize(mainMinimumSize);
        placeholder->resize(mainContentSize);
        return placeholder;
    };
    welcomeContent = [](OnboardingStep, std::function<void()>) {
        auto *placeholder = new QWidget;
        placeholder->resize(welcomeSize);
        return placeholder;
    };
    // The frame is kept for the next run also when the application quits with the window open.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { saveGeometry(); });
}

AppWindows::~AppWindows() {
    for (const QPointer<QWidget> &window : m_retired)
        delete window.data();
    delete m_about.data();
}

QMainWindow *AppWindows::mainWindow() const { return m_main.get(); }

QWidget *AppWindows::welcomeWindow() const { return m_welcome.get(); }

bool AppWindows::mainWindowVisible() const { return m_main && m_main->isVisible(); }

bool AppWindows::welcomeVisible() const { return m_welcome && m_welcome->isVisible(); }

void AppWindows::later(Clock::Duration delay, std::function<void(AppWindows &)> action) {
    m_clock.schedule(delay, [self = QPointer<AppWindows>(this), action = std::move(action)] {
        if (self)
            action(*self);
    });
}

// ---- the main window

void AppWindows::buildMainWindow() {
    m_main = std::make_unique<MainWindow>();
    m_main->setWindowTitle(u"Tavlo"_s);
    m_main->setCentralWidget(mainContent());
    for (const StatusMenu::Menu &menu : StatusMenu::mainMenu()) {
        QMenu *submenu = m_main->menuBar()->addMenu(MenuItems::actionText(menu.title));
        MenuItems::fill(*submenu, menu.items, submenu->palette().color(QPalette::WindowText),
                        [self = QPointer<AppWindows>(this)](const QString &command) {
                            if (self)
                                self->runCommand(command);
                        });
    }
    const int menuHeight = m_main->menuWidget() ? m_main->menuWidget()->sizeHint().height() : 0;
    m_main->resize(mainContentSize.width(), mainContentSize.height() + menuHeight);
    centre(*m_main);
    // A frame saved in an earlier run replaces the centred one.
    const QByteArray saved = UserDefaults().value(geometryKey).toByteArray();
    if (!saved.isEmpty())
        m_main->restoreGeometry(saved);
    m_main->onClose = [this] { mainWindowClosed(); };
}

void AppWindows::showWindow(Navigation::Section section) {
    m_navigation.setSection(section);
    if (!m_main)
        buildMainWindow();
    setPolicy(ActivationPolicy::regular);
    // Minimised by the user: shown again, at the size it had.
    m_main->setWindowState(m_main->windowState() & ~Qt::WindowMinimized);
    m_main->show();
    bringToFront();
    // No field of the page starts with the keyboard: the window itself holds the focus.
    later(Clock::Duration::zero(), [](AppWindows &self) {
        if (!self.m_main)
            return;
        if (QWidget *focus = self.m_main->focusWidget(); focus && focus != self.m_main.get())
            focus->clearFocus();
        self.m_main->setFocus(Qt::OtherFocusReason);
    });
}

void AppWindows::bringToFront() {
    if (!m_main)
        return;
    activateFirmly(*m_main);
    later(secondActivation, [window = QPointer<QWidget>(m_main.get())](AppWindows &self) {
        if (window && window->isVisible())
            self.activateFirmly(*window);
    });
}

void AppWindows::mainWindowClosed() {
    m_store.saveNow();
    saveGeometry();
    later(Clock::Duration::zero(), [](AppWindows &self) { self.setPolicy(ActivationPolicy::accessory); });
}

void AppWindows::saveGeometry() {
    if (m_main)
        UserDefaults().setValue(geometryKey, m_main->saveGeometry());
}

void AppWindows::runCommand(const QString &command) {
    if (command == u"quit") {
        QCoreApplication::quit();
    } else if (command == u"settings") {
        showWindow(Navigation::Section::settings);
    } else if (command == u"about") {
        showAbout();
    } else if (command == u"close") {
        // The menu bar lives in the main window: its keys reach us only while it is active.
        if (m_main && m_main->isVisible())
            m_main->close();
    } else {
        // undo, redo, cut, copy, paste, selectAll: the slots of the window's focused field, when
        // it has them.
        QWidget *focus = m_main ? m_main->focusWidget() : nullptr;
        const QByteArray slot = command.toLatin1();
        if (focus && focus->metaObject()->indexOfSlot(slot + "()") >= 0)
            QMetaObject::invokeMethod(focus, slot.constData());
    }
}

// ---- the About window

void AppWindows::showAbout() {
    if (!m_about) {
        Workspace &workspace = m_desktop.workspace();
        auto *about = new AboutWindow(
            QCoreApplication::applicationVersion(), Links::website(),
            [&workspace](const QUrl &url) { workspace.openURL(url); }, m_appearance);
        about->setAttribute(Qt::WA_DeleteOnClose);
        QWidget *over = mainWindowVisible() ? static_cast<QWidget *>(m_main.get()) : nullptr;
        const QRect area = (over ? over->screen() : QGuiApplication::primaryScreen())->availableGeometry();
        QRect frame(QPoint(), about->size());
        frame.moveCenter(over ? over->frameGeometry().center() : area.center());
        about->move(frame.topLeft());
        m_about = about;
    }
    m_about->show();
    activateFirmly(*m_about);
}

QWidget *AppWindows::aboutWindow() const { return m_about.data(); }

// ---- the welcome window

void AppWindows::buildWelcome(OnboardingStep step) {
    m_welcome = std::make_unique<WelcomeWindow>();
    m_welcome->setWindowTitle(u"Welcome to Tavlo"_s);
    auto *layout = new QVBoxLayout(m_welcome.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_welcomeContent = welcomeContent(step, [self = QPointer<AppWindows>(this)] {
        if (self)
            self->finishWelcome();
    });
    layout->addWidget(m_welcomeContent);
    m_welcome->setFixedSize(welcomeSize);
    centre(*m_welcome);
    m_welcome->onClose = [this] { welcomeClosed(); };
}

void AppWindows::showWelcome(OnboardingStep step) {
    if (!m_welcome)
        buildWelcome(step);
    setPolicy(ActivationPolicy::regular);
    m_welcome->show();
    activateFirmly(*m_welcome);
}

void AppWindows::showWelcomeAt(OnboardingStep step) {
    if (m_welcome) {
        if (auto *stepper = dynamic_cast<OnboardingStepper *>(m_welcomeContent.data()))
            stepper->setStep(step);
    }
    showWelcome(step);
}

void AppWindows::finishWelcome() {
    Install::markWelcomed();
    Log::write(u"welcome finished: ready="_s + (m_settings.ready() ? u"true"_s : u"false"_s));
    if (m_welcome)
        m_welcome->close();
}

void AppWindows::welcomeClosed() {
    // Gone for good: the next showWelcome builds a fresh one at the step it asks for. Deleted
    // later, since its own close (a button inside it, say) is still running.
    WelcomeWindow *closed = m_welcome.release();
    closed->deleteLater();
    m_retired.emplace_back(closed);
    std::erase_if(m_retired, [](const QPointer<QWidget> &window) { return window.isNull(); });
    Install::markWelcomed();
    if (!mainWindowVisible()) {
        later(Clock::Duration::zero(), [](AppWindows &self) { self.setPolicy(ActivationPolicy::accessory); });
        onWelcomeGone();
    }
}

// ---- activation

void AppWindows::activateFirmly(QWidget &window) { activateFirmly(window, m_desktop.workspace()); }

void AppWindows::activateFirmly(QWidget &window, Workspace &workspace) {
    window.raise();
    window.activateWindow();
    if (QWindow *handle = window.windowHandle())
        handle->requestActivate();
    workspace.activateFirmly(window.winId());
}
