#include "Tavlo/UI/Shell/AppWindows.h"

#include "Tavlo/UI/Shell/MessageBoxAlerts.h"

#include "EngineKit/MemoryKeychain.h"
#include "Platform/Sim/SimDesktop.h"
#include "Tavlo/Models/SettingsModel.h"
#include "Tavlo/Store/AppStore.h"
#include "Tavlo/Store/UserDefaults.h"
#include "Tavlo/System/Log.h"
#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/tests/RecordingSignInPresenter.h"
#include "Testing/ManualClock.h"
#include "Testing/TaskRunner.h"
#include "Testing/TempHome.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace Qt::StringLiterals;
using Section = Navigation::Section;

const QString welcomedKey = u"welcomedInstall"_s;
const QString finishedLine = u"welcome finished: ready="_s;

QString readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The log lines that carry `text`, without their time prefix.
QStringList logLinesWith(const QString &text) {
    QStringList lines;
    for (const QString &line : readFile(Log::filePath()).split(u'\n')) {
        if (const qsizetype at = line.indexOf(text); at >= 0)
            lines.append(line.mid(at));
    }
    return lines;
}

QRect availableArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

class AppWindowsTest : public Testing::TempHomeTest {
protected:
    AppWindowsTest() {
        Log::resetForTesting(&clock);
        make();
    }
    ~AppWindowsTest() override {
        windows.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Log::resetForTesting();
    }

    // A fresh set of windows, as after a restart; the contents count how often they are made.
    void make() {
        windows = std::make_unique<AppWindows>(navigation, store, settings, desktop, clock, appearance);
        windows->mainContent = [this] {
            ++mainBuilt;
            auto *content = new QWidget;
            auto *layout = new QVBoxLayout(content);
            lineEdit = new QLineEdit;
            layout->addWidget(lineEdit);
            return content;
        };
        windows->welcomeContent = [this](OnboardingStep step, std::function<void()> finish) {
            welcomeBuilt.append(step);
            onboardingFinish = std::move(finish);
            auto *content = new QWidget;
            content->setObjectName(toString(step));
            return content;
        };
    }

    // The step the welcome window's content was made for.
    QString welcomeStep() const {
        QWidget *window = windows->welcomeWindow();
        if (!window)
            return {};
        const auto children = window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        return children.isEmpty() ? QString() : children.front()->objectName();
    }

    std::uint64_t idOf(QWidget *window) const { return window ? window->winId() : 0; }

    // The firm activations of `window`, as seconds on the clock.
    QList<double> activationsOf(QWidget *window) const {
        QList<double> at;
        for (const SimDesktop::FirmActivation &a : desktop.firmActivations()) {
            if (a.windowId == idOf(window))
                at.append(Clock::toSeconds(a.at));
        }
        return at;
    }

    void signIn() {
        keychain.setItem(TavloService::sessionService, QByteArrayLiteral("session"));
        settings.refresh();
        ASSERT_TRUE(settings.ready());
    }

    ManualClock clock;
    SimDesktop desktop{clock};
    Navigation navigation;
    AppStore store{clock};
    MemoryKeychain keychain;
    TavloService service{std::nullopt, keychain, clock};
    RecordingSignInPresenter presenter;
    SettingsModel settings{service, desktop, presenter, clock};
    Appearance appearance{*QCoreApplication::instance()};
    std::unique_ptr<AppWindows> windows;

    int mainBuilt = 0;
    QLineEdit *lineEdit = nullptr;
    QList<OnboardingStep> welcomeBuilt;
    std::function<void()> onboardingFinish;
};

TEST_F(AppWindowsTest, TheMainWindowIsBuiltOnceAndComesFirmlyToTheFront) {
    ASSERT_EQ(navigation.section(), Section::home);
    EXPECT_EQ(windows->mainWindow(), nullptr);
    EXPECT_FALSE(windows->mainWindowVisible());
    EXPECT_EQ(windows->policy(), ActivationPolicy::accessory);

    windows->showWindow(Section::settings);
    QMainWindow *window = windows->mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(windows->mainWindowVisible());
    EXPECT_EQ(navigation.section(), Section::settings);
    EXPECT_EQ(windows->policy(), ActivationPolicy::regular);
    EXPECT_EQ(window->windowTitle(), u"Tavlo"_s);
    EXPECT_EQ(window->centralWidget()->size(), AppWindows::mainContentSize);
    EXPECT_EQ(window->geometry().center(), availableArea().center());
    EXPECT_EQ(activationsOf(window), QList<double>{0.0});
    clock.advanceSeconds(0.15);
    EXPECT_EQ(activationsOf(window), (QList<double>{0.0, 0.15}));

    windows->showWindow(Section::settings);
    EXPECT_EQ(windows->mainWindow(), window);
    EXPECT_EQ(mainBuilt, 1);
    EXPECT_EQ(navigation.section(), Section::settings);
    EXPECT_EQ(activationsOf(window), (QList<double>{0.0, 0.15, 0.15}));
    int ours = 0;
    for (QWidget *top : QApplication::topLevelWidgets())
        ours += qobject_cast<QMainWindow *>(top) != nullptr;
    EXPECT_EQ(ours, 1);
}

TEST_F(AppWindowsTest, NoFieldStartsWithTheKeyboard) {
    windows->showWindow(Section::home);
    QCoreApplication::processEvents();
    // As the toolkit does on activation: the first field takes the focus.
    lineEdit->setFocus();
    ASSERT_EQ(windows->mainWindow()->focusWidget(), lineEdit);

    clock.runDue();
    EXPECT_FALSE(lineEdit->hasFocus());
    EXPECT_EQ(windows->mainWindow()->focusWidget(), windows->mainWindow());
}

TEST_F(AppWindowsTest, TheDelayedStepsDoNothingOnceTheWindowsAreGone) {
    windows->showWindow(Section::home);
    windows.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const qsizetype before = desktop.firmActivations().size();
    clock.advanceSeconds(1);
    EXPECT_EQ(desktop.firmActivations().size(), before);
}

TEST_F(AppWindowsTest, ClosingTheMainWindowSavesAndStepsBack) {
    AppStore::Settings changed = store.settings();
    changed.showInMenuBar = !changed.showInMenuBar;
    store.setSettings(changed);
    AppStore::HistoryItem item;
    item.id = QUuid::createUuid();
    item.date = clock.wallNow();
    item.text = u"closing words"_s;
    store.record(item);
    const QString settingsFile = store.folder() + u"/settings.json"_s;
    const QString historyFile = store.folder() + u"/history.json"_s;
    ASSERT_FALSE(readFile(historyFile).contains(item.text));

    windows->showWindow(Section::home);
    QMainWindow *window = windows->mainWindow();
    const QRect moved(20, 30, 700, 500);
    window->setGeometry(moved);
    ASSERT_TRUE(window->close());

    // At once, not after the store's usual delay.
    EXPECT_TRUE(readFile(historyFile).contains(item.text));
    EXPECT_FALSE(readFile(settingsFile).isEmpty());
    AppStore reloaded(clock);
    EXPECT_EQ(reloaded.settings().showInMenuBar, changed.showInMenuBar);
    EXPECT_FALSE(windows->mainWindowVisible());
    EXPECT_EQ(windows->policy(), ActivationPolicy::regular);
    clock.runDue();
    EXPECT_EQ(windows->policy(), ActivationPolicy::accessory);

    windows->showWindow(Section::transforms);
    EXPECT_EQ(windows->mainWindow(), window);
    EXPECT_EQ(mainBuilt, 1);
    EXPECT_EQ(navigation.section(), Section::transforms);
    EXPECT_EQ(window->geometry(), moved);
    EXPECT_EQ(windows->policy(), ActivationPolicy::regular);

    // After a restart the saved frame replaces the centred one.
    ASSERT_TRUE(window->close());
    make();
    windows->showWindow(Section::home);
    ASSERT_NE(windows->mainWindow(), nullptr);
    EXPECT_EQ(mainBuilt, 2);
    EXPECT_EQ(windows->mainWindow()->geometry(), moved);
}

TEST_F(AppWindowsTest, AFrameThatCannotBeReadLeavesTheWindowCentred) {
    UserDefaults().setValue(AppWindows::geometryKey, u"not a frame"_s);
    windows->showWindow(Section::home);
    EXPECT_EQ(windows->mainWindow()->geometry().center(), availableArea().center());
}

TEST_F(AppWindowsTest, TheWelcomeWindow) {
    windows->showWelcome(OnboardingStep::welcome);
    QWidget *window = windows->welcomeWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(windows->welcomeVisible());
    EXPECT_EQ(windows->policy(), ActivationPolicy::regular);
    EXPECT_EQ(window->windowTitle(), u"Welcome to Tavlo"_s);
    EXPECT_EQ(window->minimumSize(), AppWindows::welcomeSize);
    EXPECT_EQ(window->maximumSize(), AppWindows::welcomeSize);
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(window->geometry().center(), availableArea().center());
    EXPECT_EQ(activationsOf(window), QList<double>{0.0});
    clock.advanceSeconds(0.15);
    EXPECT_EQ(activationsOf(window), QList<double>{0.0}) << "no second activation for the welcome window";

    // Asked again at another step: the open window comes to the front as it is.
    windows->showWelcome(OnboardingStep::permissions);
    EXPECT_EQ(windows->welcomeWindow(), window);
    EXPECT_EQ(welcomeBuilt, QList<OnboardingStep>{OnboardingStep::welcome});
    EXPECT_EQ(welcomeStep(), u"welcome"_s);
    EXPECT_EQ(activationsOf(window), (QList<double>{0.0, 0.15}));
}

enum class MainState { never, visible, closed };
enum class Ending { closeButton, finishWelcome, onboardingFinish };

struct WelcomeCase {
    const char *name;
    MainState main;
    Ending ending;
    bool signedIn;
    ActivationPolicy after;
    QStringList lines;
};

class AppWindowsWelcomeClosing : public AppWindowsTest, public ::testing::WithParamInterface<WelcomeCase> {};

TEST_P(AppWindowsWelcomeClosing, MarksTheInstallAndStepsBack) {
    const WelcomeCase &c = GetParam();
    if (c.signedIn)
        signIn();
    if (c.main != MainState::never)
        windows->showWindow(Section::home);
    if (c.main == MainState::closed) {
        ASSERT_TRUE(windows->mainWindow()->close());
        clock.runDue();
    }
    windows->showWelcome(OnboardingStep::welcome);
    ASSERT_FALSE(UserDefaults().contains(welcomedKey));

    switch (c.ending) {
    case Ending::closeButton:
        ASSERT_TRUE(windows->welcomeWindow()->close());
        break;
    case Ending::finishWelcome:
        windows->finishWelcome();
        break;
    case Ending::onboardingFinish:
        onboardingFinish();
        break;
    }
    EXPECT_EQ(windows->welcomeWindow(), nullptr);
    EXPECT_FALSE(windows->welcomeVisible());
    EXPECT_FALSE(UserDefaults().value(welcomedKey).toString().isEmpty());
    EXPECT_EQ(logLinesWith(finishedLine), c.lines);
    EXPECT_EQ(windows->policy(), ActivationPolicy::regular) << "not before the next turn";
    clock.runDue();
    EXPECT_EQ(windows->policy(), c.after);
    EXPECT_EQ(windows->mainWindowVisible(), c.main == MainState::visible);

    // A fresh window at the step asked for.
    windows->showWelcome(OnboardingStep::permissions);
    EXPECT_EQ(welcomeBuilt, (QList<OnboardingStep>{OnboardingStep::welcome, OnboardingStep::permissions}));
    EXPECT_EQ(welcomeStep(), u"permissions"_s);
    EXPECT_EQ(windows->policy(), ActivationPolicy::regular);
    EXPECT_EQ(logLinesWith(finishedLine), c.lines);
}

const QStringList finishedNotReady{u"welcome finished: ready=false"_s};
const QStringList finishedReady{u"welcome finished: ready=true"_s};

INSTANTIATE_TEST_SUITE_P(
    Endings, AppWindowsWelcomeClosing,
    ::testing::Values(
        WelcomeCase{
            "ClosedOverTheMainWindow", MainState::visible, Ending::closeButton, false, ActivationPolicy::regular, {}},
        WelcomeCase{"ClosedAfterTheMainWindowClosed",
                    MainState::closed,
                    Ending::closeButton,
                    false,
                    ActivationPolicy::accessory,
                    {}},
        WelcomeCase{
            "ClosedWithoutAMainWindow", MainState::never, Ending::closeButton, false, ActivationPolicy::accessory, {}},
        WelcomeCase{"Finished", MainState::never, Ending::finishWelcome, false, ActivationPolicy::accessory,
                    finishedNotReady},
        WelcomeCase{"FinishedReady", MainState::visible, Ending::finishWelcome, true, ActivationPolicy::regular,
                    finishedReady},
        WelcomeCase{"SkippedInTheOnboarding", MainState::never, Ending::onboardingFinish, true,
                    ActivationPolicy::accessory, finishedReady}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(AppWindowsTest, ClosingTheMainWindowStepsBackWhileTheWelcomeWindowStaysOpen) {
    windows->showWindow(Section::home);
    windows->showWelcome(OnboardingStep::welcome);
    ASSERT_TRUE(windows->mainWindow()->close());
    clock.runDue();
    EXPECT_TRUE(windows->welcomeVisible());
    EXPECT_EQ(windows->policy(), ActivationPolicy::accessory);
}

// The main window's menu bar, menu by menu: the titles and the shortcut texts of the items.
QStringList menuBarOf(QMainWindow &window) {
    QStringList menus;
    for (QAction *top : window.menuBar()->actions()) {
        QStringList items;
        for (QAction *item : top->menu()->actions())
            items << (item->isSeparator() ? u"-"_s : item->text() + u' ' + item->shortcut().toString());
        menus << top->text() + u": "_s + items.join(u", "_s);
    }
    return menus;
}

TEST_F(AppWindowsTest, TheMenuBarActsOnTheFocusedFieldAndTheWindow) {
    windows->showWindow(Section::home);
    QMainWindow &window = *windows->mainWindow();
    EXPECT_EQ(menuBarOf(window), (QStringList{
                                     u"File: Settings… Ctrl+,, -, Close Window Ctrl+W, Quit Ctrl+Q"_s,
                                     u"Edit: Undo Ctrl+Z, Redo Ctrl+Shift+Z, -, Cut Ctrl+X, Copy Ctrl+C, "
                                     u"Paste Ctrl+V, Select All Ctrl+A"_s,
                                     u"Help: About Tavlo "_s,
                                 }));
    EXPECT_EQ(window.centralWidget()->size(), AppWindows::mainContentSize) << "the menu bar comes on top";

    const auto choose = [&](const QString &title) {
        for (QAction *top : window.menuBar()->actions()) {
            for (QAction *item : top->menu()->actions()) {
                if (item->text() == title) {
                    item->trigger();
                    // The item runs once the menu has closed.
                    QCoreApplication::processEvents();
                    return;
                }
            }
        }
        ADD_FAILURE() << "no menu item " << title.toStdString();
    };

    // The edit items on the focused field, as a user goes.
    lineEdit->setFocus();
    lineEdit->insert(u"hello"_s);
    QGuiApplication::clipboard()->clear();
    struct Step {
        const char *item;
        QString text;
        QString selected;
        QString clipboard;
    };
    const Step steps[] = {
        {"Select All", u"hello"_s, u"hello"_s, {}},
        {"Copy", u"hello"_s, u"hello"_s, u"hello"_s},
        {"Cut", {}, {}, u"hello"_s},
        {"Undo", u"hello"_s, u"hello"_s, u"hello"_s},
        {"Redo", {}, {}, u"hello"_s},
        {"Paste", u"hello"_s, {}, u"hello"_s},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.item);
        choose(QString::fromLatin1(step.item));
        EXPECT_EQ(lineEdit->text(), step.text);
        EXPECT_EQ(lineEdit->selectedText(), step.selected);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), step.clipboard);
    }
    // Without a field that has them, nothing happens.
    window.setFocus();
    choose(u"Paste"_s);
    EXPECT_EQ(lineEdit->text(), u"hello"_s);

    // Settings… goes to the Settings page of the same window.
    choose(u"Settings…"_s);
    EXPECT_EQ(navigation.section(), Section::settings);
    EXPECT_TRUE(window.isVisible());

    // About Tavlo: one small window, over the main window, with the version; again brings it back.
    choose(u"About Tavlo"_s);
    QWidget *about = windows->aboutWindow();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowTitle(), u"About Tavlo"_s);
    EXPECT_EQ(about->minimumSize(), about->maximumSize()) << "as large as its texts and title, never resized";
    const QPoint offCentre = about->frameGeometry().center() - window.frameGeometry().center();
    EXPECT_LE(std::abs(offCentre.x()), 2);
    EXPECT_LE(std::abs(offCentre.y()), 2);
    choose(u"About Tavlo"_s);
    EXPECT_EQ(windows->aboutWindow(), about);
    ASSERT_TRUE(about->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(windows->aboutWindow(), nullptr);

    choose(u"Close Window"_s);
    EXPECT_FALSE(windows->mainWindowVisible());
    clock.runDue();
    EXPECT_EQ(windows->policy(), ActivationPolicy::accessory);
}

TEST_F(AppWindowsTest, AnAlertComesFirmlyToTheFront) {
    MessageBoxAlerts alerts(desktop.workspace());
    std::optional<std::optional<int>> answer;
    alerts.open(Alert{u"Question"_s, u"Why?"_s, {u"OK"_s}}, [&](std::optional<int> choice) { answer = choice; });
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    ASSERT_TRUE(box);
    QList<std::uint64_t> activatedWhileShown;
    for (const SimDesktop::FirmActivation &a : desktop.firmActivations())
        activatedWhileShown << a.windowId;
    EXPECT_EQ(activatedWhileShown, QList<std::uint64_t>{box->winId()});
    box->buttons().front()->click();
    ASSERT_TRUE(Testing::waitUntil([&] { return answer.has_value(); }, std::chrono::seconds(5)));
    EXPECT_EQ(*answer, 0);
}

} // namespace
