#include "Tavlo/UI/Shell/SignInWindow.h"

#include "EngineKit/TavloService.h"
#include "Platform/Sim/SimDesktop.h"
#include "Tavlo/Models/SignInSheet.h"
#include "Testing/ManualClock.h"
#include "Testing/TaskRunner.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using ServiceError = TavloService::ServiceError;

QUrl startPage(const QString &state) {
    return QUrl(QStringLiteral("http://127.0.0.1:9/auth/google/start?state=%1&challenge=xyz").arg(state));
}

std::optional<ServiceError::Kind> kindOf(Testing::Started<QUrl> &run) {
    try {
        run.result();
    } catch (const ServiceError &error) {
        return error.kind();
    } catch (...) {
    }
    return std::nullopt;
}

class SignInWindowTest : public ::testing::Test {
protected:
    ~SignInWindowTest() override {
        sheet.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    Testing::Started<QUrl> run() { return Testing::start(sheet->run(startPage(QStringLiteral("s1")))); }

    ManualClock clock;
    SimDesktop desktop{clock};
    SignInWindowPresenter presenter;
    std::unique_ptr<SignInSheet> sheet = std::make_unique<SignInSheet>(desktop.workspace(), presenter, clock);
};

TEST_F(SignInWindowTest, ShowsWithoutTakingTheFocusUntilTheCallbackComes) {
    auto signIn = run();
    QWidget *window = presenter.latestWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Sign in to Tavlo"));
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));

    EXPECT_TRUE(sheet->deliver(QUrl(QStringLiteral("tavlo://auth?state=s1&code=c"))));
    ASSERT_TRUE(signIn.done());
    EXPECT_EQ(presenter.latestWindow(), nullptr);
}

struct GivingUp {
    const char *name;
    std::function<void(QWidget &window)> act;
};
void PrintTo(const GivingUp &c, std::ostream *os) { *os << c.name; }

class SignInWindowGivingUpTest : public SignInWindowTest, public ::testing::WithParamInterface<GivingUp> {};

TEST_P(SignInWindowGivingUpTest, EndsTheSignInAsCancelled) {
    auto signIn = run();
    QWidget *window = presenter.latestWindow();
    ASSERT_NE(window, nullptr);
    GetParam().act(*window);
    ASSERT_TRUE(signIn.done());
    EXPECT_EQ(kindOf(signIn), ServiceError::Kind::cancelled);
    EXPECT_FALSE(sheet->isRunning());
    EXPECT_EQ(presenter.latestWindow(), nullptr);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ways, SignInWindowGivingUpTest,
                         ::testing::Values(GivingUp{"CancelButton",
                                                    [](QWidget &window) {
                                                        auto *cancel =
                                                            window.findChild<QPushButton *>(QStringLiteral("cancel"));
                                                        ASSERT_NE(cancel, nullptr);
                                                        EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
                                                        cancel->click();
                                                    }},
                                           GivingUp{"ClosingTheWindow", [](QWidget &window) { window.close(); }}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SignInWindowTest, WithoutAnOpenWindowTheWaitingWindowStandsAlone) {
    EXPECT_EQ(SignInWindow::presentationAnchor(), nullptr);
    auto signIn = run();
    QWidget *window = presenter.latestWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->windowHandle()->transientParent(), nullptr);
    // our own waiting window is no anchor for the next one
    EXPECT_EQ(SignInWindow::presentationAnchor(), nullptr);
}

TEST_F(SignInWindowTest, TheWaitingWindowBelongsToTheOpenMainWindow) {
    QWidget main;
    main.show();
    ASSERT_TRUE(Testing::waitUntil([&] { return main.windowHandle() != nullptr && main.isVisible(); }));
    QWidget pill(nullptr, Qt::Tool);
    pill.show();

    EXPECT_EQ(SignInWindow::presentationAnchor(), &main);
    auto signIn = run();
    ASSERT_NE(presenter.latestWindow(), nullptr);
    EXPECT_EQ(presenter.latestWindow()->windowHandle()->transientParent(), main.windowHandle());
}

} // namespace
