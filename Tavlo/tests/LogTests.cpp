#include "Tavlo/System/Log.h"

#include "Base/Diagnostics.h"
#include "Testing/ManualClock.h"
#include "Testing/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

// The permission bits of a file or folder (-1 when it is missing).
int mode(const QString &path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

class LogTest : public Testing::TempHomeTest {
protected:
    void SetUp() override { Log::resetForTesting(); }
    void TearDown() override { Log::resetForTesting(); }

    QString logFile() const { return QDir(home.stateHome()).filePath(QStringLiteral("Tavlo/tavlo.log")); }
    QByteArray contents() const {
        QFile f(logFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

struct TimeCase {
    QDateTime wall;
    const char *expected;
};

TEST_F(LogTest, StampsEachLineWithTheUtcTimeOfDay) {
    const QDate day(2026, 3, 14);
    const TimeCase cases[] = {
        {QDateTime(day, QTime(14, 3, 7, 250), Qt::UTC), "14:03:07.250"},
        {QDateTime(day, QTime(0, 0, 0, 5), Qt::UTC), "00:00:00.005"},
        {QDateTime(day, QTime(23, 59, 59, 999), Qt::UTC), "23:59:59.999"},
        // a clock answering in another zone still logs UTC
        {QDateTime(day, QTime(1, 30, 0, 40), Qt::OffsetFromUTC, 2 * 3600), "23:30:00.040"},
    };
    QByteArray expected;
    for (const auto &c : cases) {
        ManualClock clock(c.wall);
        Log::resetForTesting(&clock);
        Log::write(QStringLiteral("launch: ok"));
        expected += QByteArray(c.expected) + " launch: ok\n";
    }
    EXPECT_EQ(contents(), expected);
}

TEST_F(LogTest, WritesMessagesAsGivenInCallOrder) {
    ManualClock clock(QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC));
    Log::resetForTesting(&clock);
    Log::write(QStringLiteral("insert: "));
    clock.advanceSeconds(0.125);
    Log::write(QStringLiteral("transform: two\nlines"));
    Log::write(QStringLiteral("sign-in: Zoë ✓"));
    Log::write(QString());
    EXPECT_EQ(contents(), QByteArray("09:00:00.000 insert: \n"
                                     "09:00:00.125 transform: two\\nlines\n"
                                     "09:00:00.125 sign-in: Zo\xc3\xab \xe2\x9c\x93\n"
                                     "09:00:00.125 \n"));
}

// A symbol's name, an application's or a server's text may carry anything: one event, one line.
TEST_F(LogTest, ControlCharactersFromOutsideAreEscaped) {
    ManualClock clock(QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC));
    Log::resetForTesting(&clock);
    const QString name = QStringLiteral("gear") + QChar(0) + QStringLiteral("shape\r\n09:00:01.000 forged\t\x1b[2J") +
                         QChar(0x7f) + QChar(0x85) + QChar(0x2028) + QStringLiteral("end \\ ✓");
    Log::write(QStringLiteral("Symbols: no symbol named \"%1\"").arg(name));
    EXPECT_EQ(contents(), QByteArray("09:00:00.000 Symbols: no symbol named \"gear\\x00shape\\r\\n09:00:01.000 "
                                     "forged\\t\\x1b[2J\\x7f\\x85\\u2028end \\ \xe2\x9c\x93\"\n"));
}

TEST_F(LogTest, AppendsAcrossRunsToAPrivateFile) {
    Log::write(QStringLiteral("first run"));
    Log::resetForTesting();
    Log::write(QStringLiteral("second run"));

    const QList<QByteArray> lines = contents().split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(" first run"));
    EXPECT_TRUE(lines[1].endsWith(" second run"));
    EXPECT_EQ(Log::filePath(), logFile());
    EXPECT_EQ(mode(logFile()), 0600);
    EXPECT_EQ(mode(QFileInfo(logFile()).path()), 0700);
}

TEST_F(LogTest, CreatesMissingStateFolders) {
    ASSERT_TRUE(QDir(home.stateHome()).removeRecursively());
    Log::write(QStringLiteral("launch:"));
    EXPECT_TRUE(contents().endsWith(" launch:\n"));
    EXPECT_EQ(mode(home.stateHome()), 0700);
}

TEST_F(LogTest, AnUnusableFolderSkipsWritesForTheRestOfTheRun) {
    // a file where the folder should be: works even for a user who may write anywhere
    QFile blocker(QDir(home.stateHome()).filePath(QStringLiteral("Tavlo")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    Log::write(QStringLiteral("lost"));
    ASSERT_TRUE(blocker.remove());
    Log::write(QStringLiteral("lost too"));
    EXPECT_FALSE(QFileInfo::exists(logFile()));
}

TEST_F(LogTest, IgnoresARelativeStateHome) {
    qputenv("XDG_STATE_HOME", "relative/state");
    EXPECT_EQ(Log::folderPath(), QDir(home.path()).filePath(QStringLiteral(".local/state/Tavlo")));
    qputenv("XDG_STATE_HOME", "");
    EXPECT_EQ(Log::folderPath(), QDir(home.path()).filePath(QStringLiteral(".local/state/Tavlo")));
}

TEST_F(LogTest, KitDiagnosticsReachTheLog) {
    Log::installDiagnosticsSink();
    Diagnostics::write(QStringLiteral("microphone: started"));
    Diagnostics::setSink({});
    EXPECT_TRUE(contents().endsWith(" microphone: started\n"));
}

TEST_F(LogTest, ConcurrentWritersProduceWholeLines) {
    constexpr int threads = 8;
    constexpr int perThread = 300;
    // lengths up to several pages, so a line takes more than one small write to interleave with
    auto padding = [](int t, int n) { return (t * 7919 + n * 104729) % 9000; };

    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t, padding] {
            for (int n = 0; n < perThread; ++n)
                Log::write(QStringLiteral("t%1 n%2 ").arg(t).arg(n) + QString(padding(t, n), QLatin1Char('x')));
        });
    }
    for (auto &w : writers)
        w.join();

    QByteArray all = contents();
    ASSERT_TRUE(all.endsWith('\n'));
    all.chop(1);
    const QList<QByteArray> lines = all.split('\n');
    ASSERT_EQ(lines.size(), threads * perThread);

    const QRegularExpression shape(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} t(\\d+) n(\\d+) (x*)$"));
    std::vector<int> next(threads, 0);
    for (const QByteArray &line : lines) {
        const auto m = shape.match(QString::fromLatin1(line));
        ASSERT_TRUE(m.hasMatch()) << line.left(80).toStdString();
        const int t = m.captured(1).toInt();
        const int n = m.captured(2).toInt();
        ASSERT_LT(t, threads);
        EXPECT_EQ(n, next[t]) << "each thread's lines stay in its own order";
        EXPECT_EQ(m.capturedLength(3), padding(t, n));
        next[t] = n + 1;
    }
}

} // namespace
