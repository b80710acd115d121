#include "Tavlo/Models/SignInSheet.h"

#include "EngineKit/TavloService.h"
#include "Platform/Sim/SimDesktop.h"
#include "Tavlo/tests/RecordingSignInPresenter.h"
#include "Testing/ManualClock.h"
#include "Testing/TaskRunner.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using ServiceError = TavloService::ServiceError;

QUrl startPage(const QString &state) {
    return QUrl(QStringLiteral("http://127.0.0.1:9/auth/google/start?state=%1&challenge=xyz").arg(state));
}
QUrl callbackFor(const QString &state) { return QUrl(QStringLiteral("tavlo://auth?state=%1&code=c-%1").arg(state)); }

// The ServiceError a finished run ended with; none when it succeeded or threw something else.
std::optional<ServiceError> errorOf(Testing::Started<QUrl> &run) {
    try {
        run.result();
    } catch (const ServiceError &error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

std::optional<ServiceError::Kind> kindOf(Testing::Started<QUrl> &run) {
    const std::optional<ServiceError> error = errorOf(run);
    return error ? std::optional(error->kind()) : std::nullopt;
}

class SignInSheetTest : public ::testing::Test {
protected:
    Testing::Started<QUrl> run(const QUrl &url) { return Testing::start(sheet->run(url)); }

    ManualClock clock;
    SimDesktop desktop{clock};
    RecordingSignInPresenter presenter;
    std::unique_ptr<SignInSheet> sheet = std::make_unique<SignInSheet>(desktop.workspace(), presenter, clock);
};

TEST_F(SignInSheetTest, OpensThePageInTheBrowserAndResumesWithTheCallback) {
    auto signIn = run(startPage(QStringLiteral("s1")));
    EXPECT_EQ(desktop.openedURLs(), QList<QUrl>{startPage(QStringLiteral("s1"))});
    ASSERT_FALSE(signIn.done());
    EXPECT_EQ(presenter.windows.size(), 1u);
    EXPECT_NE(presenter.latest(), nullptr);

    EXPECT_TRUE(sheet->deliver(callbackFor(QStringLiteral("s1"))));
    ASSERT_TRUE(signIn.done());
    EXPECT_EQ(signIn.result(), callbackFor(QStringLiteral("s1")));
    EXPECT_FALSE(sheet->isRunning());
    EXPECT_EQ(presenter.shownCount(), 0);

    // a late second callback has nobody to go to
    EXPECT_FALSE(sheet->deliver(callbackFor(QStringLiteral("s1"))));
}

TEST_F(SignInSheetTest, APageNothingCanOpenIsRefusedWithoutAWindow) {
    desktop.opensURLs = false;
    auto signIn = run(startPage(QStringLiteral("s1")));
    ASSERT_TRUE(signIn.done());
    const std::optional<ServiceError> error = errorOf(signIn);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), ServiceError::Kind::refused);
    EXPECT_EQ(error->description(), QStringLiteral("the sign-in window didn't open"));
    EXPECT_FALSE(sheet->isRunning());
    EXPECT_TRUE(presenter.windows.empty());
}

struct GivingUp {
    const char *name;
    std::function<void(ManualClock &, RecordingSignInPresenter::Window &window)> act;
};
void PrintTo(const GivingUp &c, std::ostream *os) { *os << c.name; }

class SignInSheetGivingUpTest : public SignInSheetTest, public ::testing::WithParamInterface<GivingUp> {};

TEST_P(SignInSheetGivingUpTest, EndsAsCancelledExactlyOnce) {
    auto signIn = run(startPage(QStringLiteral("s1")));
    const auto window = presenter.latest();
    ASSERT_NE(window, nullptr);

    GetParam().act(clock, *window);
    ASSERT_TRUE(signIn.done());
    const std::optional<ServiceError> error = errorOf(signIn);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), ServiceError::Kind::cancelled);
    EXPECT_FALSE(sheet->isRunning());
    EXPECT_FALSE(window->shown);
    EXPECT_EQ(clock.pendingTimers(), 0u);

    // neither the callback that comes after all nor more time changes the outcome
    EXPECT_FALSE(sheet->deliver(callbackFor(QStringLiteral("s1"))));
    clock.advance(SignInSheet::timeout);
    EXPECT_EQ(kindOf(signIn), ServiceError::Kind::cancelled);
}

INSTANTIATE_TEST_SUITE_P(Ways, SignInSheetGivingUpTest,
                         ::testing::Values(GivingUp{"Cancel",
                                                    [](ManualClock &, RecordingSignInPresenter::Window &window) {
                                                        window.cancel();
                                                    }},
                                           GivingUp{"TimeOut",
                                                    [](ManualClock &clock, RecordingSignInPresenter::Window &) {
                                                        clock.advance(SignInSheet::timeout - Clock::milliseconds(1));
                                                        ASSERT_EQ(clock.pendingTimers(), 1u); // still waiting
                                                        clock.advance(Clock::milliseconds(1));
                                                    }}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SignInSheetTest, EachRunIsResumedOnlyByItsOwnCallback) {
    auto first = run(startPage(QStringLiteral("s1")));
    auto second = run(startPage(QStringLiteral("s2")));
    EXPECT_EQ(desktop.openedURLs().size(), 2);

    EXPECT_TRUE(sheet->deliver(callbackFor(QStringLiteral("s1"))));
    ASSERT_TRUE(first.done());
    EXPECT_EQ(first.result(), callbackFor(QStringLiteral("s1")));
    EXPECT_FALSE(second.done());
    ASSERT_EQ(presenter.windows.size(), 2u);
    EXPECT_FALSE(presenter.windows[0]->shown);
    EXPECT_TRUE(presenter.windows[1]->shown);

    // a callback for no request of ours goes to the latest, whose state check will refuse it
    const QUrl foreign = callbackFor(QStringLiteral("other"));
    EXPECT_TRUE(sheet->deliver(foreign));
    ASSERT_TRUE(second.done());
    EXPECT_EQ(second.result(), foreign);
}

TEST_F(SignInSheetTest, ASheetThatGoesAwayEndsItsRunsAsCancelled) {
    auto signIn = run(startPage(QStringLiteral("s1")));
    sheet.reset();
    ASSERT_TRUE(signIn.done());
    EXPECT_EQ(kindOf(signIn), ServiceError::Kind::cancelled);
    EXPECT_EQ(clock.pendingTimers(), 0u);
    EXPECT_EQ(presenter.shownCount(), 0);
}

TEST_F(SignInSheetTest, ACancelAfterTheSheetIsGoneDoesNothing) {
    auto signIn = run(startPage(QStringLiteral("s1")));
    const std::function<void()> cancel = presenter.latest()->cancel;
    sheet.reset();
    ASSERT_TRUE(signIn.done());
    cancel(); // a window that outlives its sheet for a moment
    EXPECT_EQ(kindOf(signIn), ServiceError::Kind::cancelled);
}

} // namespace
