#include "EngineKit/GeminiLive.h"
#include "EngineKit/GeminiLiveWire.h"
#include "Testing/Network/FakeLiveServer.h"
#include "Testing/TaskRunner.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

QCoreApplication &application() {
    static int argc = 1;
    static char name[] = "GeminiLiveBench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

constexpr int sampleRate = 16000;
constexpr int audioSeconds = 60;

} // namespace

// One minute of microphone audio through send(): conversion, chunking, base64 and JSON, handed
// to the socket of a session that is set up against the local fake server. The server's side of
// the work (reading and recording the chunks) runs outside the timed part.
// Target: under 5 ms of CPU per second of audio, i.e. items_per_second (seconds of audio per CPU
// second) above 200.
static void BM_SendOneMinute(benchmark::State &state) {
    application();
    Testing::FakeLiveServer server;
    GeminiLiveSession::Options options;
    options.endpoint = server.origin();
    GeminiLiveSession session(GeminiLiveSession::Credential::ephemeralToken(QStringLiteral("bench")), options,
                              Clock::system());
    Testing::runTask(session.start());
    // only the audio is counted below
    server.clearRecords();

    const int blockSize = int(state.range(0));
    const int blocks = audioSeconds * sampleRate / blockSize;
    const qsizetype chunks = qsizetype(blocks) * blockSize / GeminiLiveSession::chunkSamples;
    std::vector<float> block(static_cast<std::size_t>(blockSize));
    for (int i = 0; i < blockSize; ++i)
        block[std::size_t(i)] = 0.6f * std::sin(float(i) * 0.0785f);

    for (auto _ : state) {
        for (int i = 0; i < blocks; ++i) {
            auto sent = Testing::start(session.send(block));
            if (sent.failed()) {
                state.SkipWithError("send failed");
                return;
            }
        }
        state.PauseTiming();
        // let the socket drain, so every iteration starts with an empty send buffer
        if (!Testing::waitUntil([&] { return server.frames().size() >= chunks; })) {
            state.SkipWithError("the server did not receive the audio");
            return;
        }
        server.clearRecords();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * audioSeconds);
    session.close();
}
// blocks of 30 ms and of 100 ms
BENCHMARK(BM_SendOneMinute)->Arg(480)->Arg(1600)->Unit(benchmark::kMillisecond);

// Redacting a server's error text of the given length. The live session redacts every error
// and close reason on the main thread before showing it; a broken or hostile endpoint's error
// frame can be as long as a message (16 MiB).
// Shape 0 holds eleven-character runs of the key (each one short of a piece), so every position
// is compared with the key. Shape 1 is "key=x " over and over, a query value to hide every six
// characters.
// Target: bytes_per_second steady across the sizes and shapes and independent of the key's
// length (the search compared every position with every start in the key: about 18 MB/s with
// this key; hiding each value in place moved the rest of the text: 15.6 s for 2 M characters of
// shape 1, where 50 ms is the aim).
static void BM_RedactLongError(benchmark::State &state) {
    const QString key = QStringLiteral("AIzaSyD-9tSrke72PouQMnMX-a7eZSW0jkFMBWY");
    QString text;
    if (state.range(1) == 0) {
        for (qsizetype i = 0; text.size() < state.range(0); ++i)
            text += key.mid(i % (key.size() - 11), 11) + u' ';
    } else {
        while (text.size() < state.range(0))
            text += QStringLiteral("key=x ");
    }
    text.truncate(qsizetype(state.range(0)));
    text += key.left(20); // one piece, hidden
    for (auto _ : state)
        benchmark::DoNotOptimize(GeminiLiveWire::redact(text, {key}));
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(QChar)));
}
BENCHMARK(BM_RedactLongError)
    ->ArgNames({"chars", "shape"})
    ->Args({1 << 10, 0})
    ->Args({1 << 16, 0})
    ->Args({1 << 20, 0})
    ->Args({1 << 20, 1})
    ->Args({2'000'000, 1})
    ->Unit(benchmark::kMillisecond);
