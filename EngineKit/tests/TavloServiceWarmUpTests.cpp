#include "EngineKit/Network.h"
#include "TavloServiceFixture.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

using Testing::FakeBackend;

const QString head = QStringLiteral("HEAD");
const QString basePath = QStringLiteral("api/");

// Replies not yet deleted. A deletion posted from the test's own frame, outside any event loop,
// waits for one (processEvents never runs it), so deferred deletions are run here first.
int repliesAlive() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return int(EngineKit::sharedNetworkAccessManager().findChildren<QNetworkReply *>().size());
}

TEST_F(TavloServiceTest, WarmingUpSendsOneBareHeadToTheBaseURL) {
    signedInAs(); // a session exists, and still no token goes out
    backend.queue(head, basePath, FakeBackend::Reply::raw(204, {}));
    auto warm = makeService(backend.url(basePath));
    warm->warmUp();
    ASSERT_TRUE(waitForRequests(basePath, 1));
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_TRUE(Testing::waitUntil([] { return repliesAlive() == 0; }));

    ASSERT_EQ(backend.requests().size(), 1);
    const FakeBackend::Request &request = backend.requests().first();
    EXPECT_EQ(request.method, head);
    EXPECT_EQ(request.path, basePath);
    EXPECT_FALSE(request.hasHeader("Authorization"));
    EXPECT_EQ(keychain.reads, 0); // it never needs the session
}

TEST_F(TavloServiceTest, AHeldWarmUpIsAbandonedAfterFiveSecondsWithoutData) {
    backend.fix(head, basePath, FakeBackend::Reply::raw(200, {}).held());
    auto warm = makeService(backend.url(basePath));
    warm->warmUp();
    ASSERT_TRUE(waitForRequests(basePath, 1));
    clock.advanceSeconds(4.9);
    EXPECT_EQ(repliesAlive(), 1);
    EXPECT_GT(clock.manual.pendingTimers(), 0u);

    clock.advanceSeconds(0.1);
    EXPECT_EQ(clock.manual.pendingTimers(), 0u);
    ASSERT_TRUE(Testing::waitUntil([] { return repliesAlive() == 0; }));
    backend.release(); // the late answer reaches no one
    EXPECT_EQ(backend.count(basePath), 1);
}

TEST_F(TavloServiceTest, AWarmUpInFlightEndsWithItsService) {
    backend.fix(head, basePath, FakeBackend::Reply::raw(200, {}).held());
    auto warm = makeService(backend.url(basePath));
    warm->warmUp();
    warm->warmUp();
    ASSERT_TRUE(waitForRequests(basePath, 2));
    warm.reset();
    EXPECT_EQ(clock.manual.pendingTimers(), 0u);
    ASSERT_TRUE(Testing::waitUntil([] { return repliesAlive() == 0; }));
}

TEST_F(TavloServiceTest, WithoutABaseURLWarmingUpSendsNothing) {
    auto unconfigured = makeService(std::nullopt);
    unconfigured->warmUp();
    EXPECT_EQ(repliesAlive(), 0);
    EXPECT_EQ(clock.manual.pendingTimers(), 0u);
    // a request that went out anyway would reach the backend within this
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(backend.requests().isEmpty());
}

} // namespace
