#include "Tavlo/SignInSheet.h"

#include "EngineKit/TavloService.h"
#include "Platform/Sim/SimDesktop.h"
#include "Testing/ManualClock.h"
#include "Testing/TaskRunner.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using ServiceError = TavloService::ServiceError;

QUrl startPage(const QString &state) {
    return QUrl(QStringLiteral("http://127.0.0.1:9/auth/google/start?state=%1&challenge=xyz").arg(state));
}
QUrl callbackFor(const QString &state) {
    return QUrl(QStringLiteral("tavlo://auth?state=%1&code=c-%1").arg(state));
}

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
    ~SignInSheetTest() override {
        sheet.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    Testing::Started<QUrl> run(const QUrl &url) { return Testing::start(sheet->run(url)); }

    ManualClock clock;
    SimDesktop desktop{clock};
    std::unique_ptr<SignInSheet> sheet = std::make_unique<SignInSheet>(desktop.workspace(), clock);
};

TEST_F(SignInSheetTest, OpensThePageInTheBrowserAndResumesWithTheCallback) {
    auto signIn = run(startPage(QStringLiteral("s1")));
    EXPECT_EQ(desktop.openedURLs(), QList<QUrl>{startPage(QStringLiteral("s1"))});
    ASSERT_FALSE(signIn.done());
    ASSERT_NE(sheet->window(), nullptr);
    EXPECT_TRUE(sheet->window()->isVisible());

    EXPECT_TRUE(sheet->deliver(callbackFor(QStringLiteral("s1"))));
    ASSERT_TRUE(signIn.done());
    EXPECT_EQ(signIn.result(), callbackFor(QStringLiteral("s1")));
    EXPECT_FALSE(sheet->isRunning());
    EXPECT_EQ(sheet->window(), nullptr);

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
    EXPECT_EQ(sheet->window(), nullptr);
}

struct GivingUp {
    const char *name;
    std::function<void(SignInSheetTest &, ManualClock &, QWidget &window)> act;
};
void PrintTo(const GivingUp &c, std::ostream *os) { *os << c.name; }

class SignInSheetGivingUpTest : public SignInSheetTest, public ::testing::WithParamInterface<GivingUp> {};

TEST_P(SignInSheetGivingUpTest, EndsAsCancelledExactlyOnce) {
    auto signIn = run(startPage(QStringLiteral("s1")));
    QWidget *window = sheet->window();
    ASSERT_NE(window, nullptr);

    GetParam().act(*this, clock, *window);
    ASSERT_TRUE(signIn.done());
    const std::optional<ServiceError> error = errorOf(signIn);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), ServiceError::Kind::cancelled);
    EXPECT_FALSE(sheet->isRunning());
    EXPECT_EQ(clock.pendingTimers(), 0u);

    // neither the callback that comes after all nor more time changes the outcome
    EXPECT_FALSE(sheet->deliver(callbackFor(QStringLiteral("s1"))));
    clock.advance(SignInSheet::timeout);
    EXPECT_EQ(kindOf(signIn), ServiceError::Kind::cancelled);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SignInSheetGivingUpTest,
    ::testing::Values(
        GivingUp{"CancelButton",
                 [](SignInSheetTest &, ManualClock &, QWidget &window) {
                     QPushButton *cancel = window.findChild<QPushButton *>(QStringLiteral("cancel"));
                     ASSERT_NE(cancel, nullptr);
                     EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
                     cancel->click();
                 }},
        GivingUp{"ClosingTheWindow", [](SignInSheetTest &, ManualClock &, QWidget &window) { window.close(); }},
        GivingUp{"TimeOut",
                 [](SignInSheetTest &, ManualClock &clock, QWidget &) {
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

    // a callback for no request of ours goes to the latest, whose state check will refuse it
    const QUrl foreign = callbackFor(QStringLiteral("other"));
    EXPECT_TRUE(sheet->deliver(foreign));
    ASSERT_TRUE(second.done());
    EXPECT_EQ(second.result(), foreign);
}

TEST_F(SignInSheetTest, WithoutAnOpenWindowTheWaitingWindowStandsAlone) {
    EXPECT_EQ(SignInSheet::presentationAnchor(), nullptr);
    auto signIn = run(startPage(QStringLiteral("s1")));
    QWidget *window = sheet->window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->windowHandle()->transientParent(), nullptr);
    // our own waiting window is no anchor for the next one
    EXPECT_EQ(SignInSheet::presentationAnchor(), nullptr);
}

TEST_F(SignInSheetTest, TheWaitingWindowBelongsToTheOpenMainWindow) {
    QWidget main;
    main.show();
    ASSERT_TRUE(Testing::waitUntil([&] { return main.windowHandle() != nullptr && main.isVisible(); }));
    QWidget pill(nullptr, Qt::Tool);
    pill.show();

    EXPECT_EQ(SignInSheet::presentationAnchor(), &main);
    auto signIn = run(startPage(QStringLiteral("s1")));
    ASSERT_NE(sheet->window(), nullptr);
    EXPECT_EQ(sheet->window()->windowHandle()->transientParent(), main.windowHandle());
}

TEST_F(SignInSheetTest, ASheetThatGoesAwayEndsItsRunsAsCancelled) {
    auto signIn = run(startPage(QStringLiteral("s1")));
    sheet.reset();
    ASSERT_TRUE(signIn.done());
    EXPECT_EQ(kindOf(signIn), ServiceError::Kind::cancelled);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

} // namespace
