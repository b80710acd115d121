// The sample stream that carries microphone blocks from the audio thread to the main thread.
#include "Base/SampleStream.h"

#include "Testing/TaskRunner.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

using Block = SampleStream::Block;

struct Collected {
    std::vector<Block> blocks;
    bool alwaysOnMainThread = true;
};

QCoro::Task<Collected> collect(SampleStream stream) {
    Collected collected;
    while (auto block = co_await stream.next()) {
        collected.alwaysOnMainThread &= QThread::currentThread() == qApp->thread();
        collected.blocks.push_back(std::move(*block));
    }
    co_return collected;
}

TEST(MicrophoneSampleStream, BlocksQueuedBeforeReadingComeOutInOrderThenTheEnd) {
    SampleStream stream;
    EXPECT_TRUE(stream.yield({1, 2}));
    EXPECT_TRUE(stream.yield({3}));
    stream.close();
    EXPECT_FALSE(stream.yield({4})) << "a closed stream takes nothing more";

    const Collected got = Testing::runTask(collect(stream));
    EXPECT_EQ(got.blocks, (std::vector<Block>{{1, 2}, {3}}));
    EXPECT_EQ(stream.pendingBlocks(), 0u);
}

// The producer runs on its own thread while the consumer waits; every block arrives, in order,
// and the consumer always resumes on the main thread. A lost wake-up would stall the consumer
// (and the bounded wait would fail the test).
TEST(MicrophoneSampleStream, CarriesBlocksFromAnotherThreadToTheMainThread) {
    SampleStream stream;
    auto started = Testing::start(collect(stream));
    constexpr int count = 5000;
    std::thread producer([stream] {
        for (int i = 0; i < count; ++i) {
            stream.yield(Block{float(i)});
            if (i % 97 == 0)
                std::this_thread::yield();
        }
        stream.close();
    });
    const bool finished = Testing::waitUntil([&] { return started.done(); });
    producer.join();
    ASSERT_TRUE(finished);
    const Collected &got = started.result();
    ASSERT_EQ(got.blocks.size(), std::size_t(count));
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(got.blocks[std::size_t(i)], Block{float(i)}) << i;
    EXPECT_TRUE(got.alwaysOnMainThread);
}

// A consumer never resumes inside the producer's call, even when both are on the main thread.
TEST(MicrophoneSampleStream, ResumesTheConsumerFromTheEventLoopNotInsideYield) {
    SampleStream stream;
    auto started = Testing::start(collect(stream));
    stream.yield({7});
    stream.close();
    EXPECT_FALSE(started.done());
    ASSERT_TRUE(Testing::waitUntil([&] { return started.done(); }));
    EXPECT_EQ(started.result().blocks, (std::vector<Block>{{7}}));
}

TEST(MicrophoneSampleStream, CancelEndsAWaitingConsumerAndDropsWhatIsQueued) {
    SampleStream stream;
    auto waiting = Testing::start(collect(stream));
    stream.cancel();
    ASSERT_TRUE(Testing::waitUntil([&] { return waiting.done(); }));
    EXPECT_TRUE(waiting.result().blocks.empty());

    SampleStream queued;
    queued.yield({1});
    queued.yield({2});
    queued.cancel();
    EXPECT_EQ(queued.pendingBlocks(), 0u);
    EXPECT_FALSE(queued.yield({3}));
    EXPECT_TRUE(Testing::runTask(collect(queued)).blocks.empty());
}

TEST(MicrophoneSampleStream, TryNextTakesOnlyWhatIsThere) {
    SampleStream stream;
    EXPECT_EQ(stream.tryNext(), std::nullopt);
    stream.yield({5});
    SampleStream copy = stream; // copies share one stream
    EXPECT_EQ(copy.pendingBlocks(), 1u);
    EXPECT_EQ(copy.tryNext(), Block{5});
    EXPECT_EQ(stream.tryNext(), std::nullopt);
    EXPECT_FALSE(stream.isClosed());
    copy.close();
    EXPECT_TRUE(stream.isClosed());
}

} // namespace
