#pragma once

#include "Base/Clock.h"
#include "Tavlo/Models/WindowPresenter.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class AppStore;
class Appearance;
class Desktop;
class QMainWindow;
class QWidget;
class SettingsModel;
class Workspace;

// The application's two windows: the main window (the sidebar and its pages) and the welcome
// window (the first-run onboarding). Each is built on first use; the main window is kept and
// shown again with the page and frame it had, a closed welcome window is dropped and built anew
// next time. Showing one brings it firmly in front of the application the user was in; closing
// it saves and steps back. Main thread only.
class AppWindows final : public QObject, public WindowPresenter {
    Q_OBJECT

public:
    // The main window's content at creation; its content enforces at least mainMinimumSize.
    static constexpr QSize mainContentSize{1080, 720};
    static constexpr QSize mainMinimumSize{900, 620};
    static constexpr QSize welcomeSize{600, 580};
    // When bringToFront asks a second time, for window managers that let the first request pass
    // before the window is mapped.
    static constexpr Clock::Duration secondActivation = Clock::seconds(0.15);
    // The user default holding the main window's frame between runs.
    static inline const QString geometryKey = QStringLiteral("TavloMain");

    AppWindows(Navigation &navigation, AppStore &store, SettingsModel &settings, Desktop &desktop, Clock &clock,
               Appearance &appearance, QObject *parent = nullptr);
    ~AppWindows() override;

    // The contents, set by the start-up before the first showing; the windows take ownership of
    // what they return. Until then, empty placeholders of the windows' sizes.
    std::function<QWidget *()> mainContent;
    // The onboarding at `step`; `finish` is what its Skip and Finish do.
    std::function<QWidget *(OnboardingStep step, std::function<void()> finish)> welcomeContent;
    // The welcome window closed (Skip, Finish or its close button) with no main window shown: no
    // window of Tavlo's is left on screen.
    std::function<void()> onWelcomeGone = [] {};

    void showWindow(Navigation::Section section) override;
    void showWelcome(OnboardingStep step) override;
    // Shows the welcome window at `step`, also when it is already open at another one.
    void showWelcomeAt(OnboardingStep step);
    // The About window (name, version, website), one at a time, over the main window when it is
    // shown; it closes by itself and is built anew next time.
    void showAbout();
    QWidget *aboutWindow() const;
    // The onboarding is done (Skip or Finish): the install counts as welcomed, the line
    // "welcome finished: ready=<true|false>" is logged and the welcome window closes.
    void finishWelcome();
    // Puts the main window in front, and again secondActivation later; nothing before it exists.
    void bringToFront();
    void activateFirmly(QWidget &window);
    // Raises and activates the window through Qt, then asks the desktop for the firm activation;
    // for other windows of ours that must come to the front (an alert's box).
    static void activateFirmly(QWidget &window, Workspace &workspace);

    bool mainWindowVisible() const override;
    bool welcomeVisible() const override;
    ActivationPolicy policy() const override { return m_policy; }
    void setPolicy(ActivationPolicy policy) override { m_policy = policy; }

    // The windows while they exist (the main window also while closed); null otherwise.
    QMainWindow *mainWindow() const;
    QWidget *welcomeWindow() const;

private:
    class MainWindow;
    class WelcomeWindow;

    void buildMainWindow();
    void buildWelcome(OnboardingStep step);
    void mainWindowClosed();
    void welcomeClosed();
    void saveGeometry();
    // A command of the main window's menu bar: on the focused field, the window or the application.
    void runCommand(const QString &command);
    // On the next turn of the clock, holding this object weakly.
    void later(Clock::Duration delay, std::function<void(AppWindows &)> action);

    Navigation &m_navigation;
    AppStore &m_store;
    SettingsModel &m_settings;
    Desktop &m_desktop;
    Clock &m_clock;
    Appearance &m_appearance;
    ActivationPolicy m_policy = ActivationPolicy::accessory;
    std::unique_ptr<MainWindow> m_main;
    std::unique_ptr<WelcomeWindow> m_welcome;
    QPointer<QWidget> m_welcomeContent;
    QPointer<QWidget> m_about;
    // Closed welcome windows waiting for their deferred deletion.
    std::vector<QPointer<QWidget>> m_retired;
};
