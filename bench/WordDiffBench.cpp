#include "BenchText.h"
#include "TransformKit/WordDiff.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <random>

namespace {

// The text with `share` of its words replaced, spacing kept.
QString changeWords(const QString &text, double share, unsigned seed = 11) {
    QStringList words = text.split(u' ');
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> roll(0, 1);
    for (QString &word : words)
        if (roll(rng) < share)
            word = QStringLiteral("changed");
    return words.join(u' ');
}

// Resident memory in kB from /proc/self/status ("VmRSS", "VmHWM"); -1 when unreadable.
long statusKb(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Resets the peak resident size to the current one (Linux 4.0 and later).
bool resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace

// target: under 3 ms
static void BM_Diff1000Words10PercentChanged(benchmark::State &state) {
    const QString oldText = BenchText::dictation(1000);
    const QString newText = changeWords(oldText, 0.10);
    for (auto _ : state)
        benchmark::DoNotOptimize(WordDiff::diff(oldText, newText));
}
BENCHMARK(BM_Diff1000Words10PercentChanged)->Unit(benchmark::kMillisecond);

// target: peak memory bounded by the cell budget (16 MiB), not the 200 MB a full table would take
static void BM_Diff1000Against50000Words(benchmark::State &state) {
    const QString oldText = BenchText::dictation(1000, 3);
    const QString newText = BenchText::dictation(50000, 5);
    const long before = statusKb("VmRSS");
    const bool peakReset = resetPeak();
    for (auto _ : state)
        benchmark::DoNotOptimize(WordDiff::diff(oldText, newText));
    const long peak = statusKb("VmHWM");
    state.counters["peak_growth_MiB"] = peakReset && before >= 0 && peak >= 0 ? double(peak - before) / 1024 : -1;
    state.counters["budget_MiB"] = double(WordDiff::cellBudget * sizeof(int32_t)) / (1024 * 1024);
}
BENCHMARK(BM_Diff1000Against50000Words)->Unit(benchmark::kMillisecond);

// Plain words between single spaces, so the word count is the token count.
static QString plainWords(int count) {
    const QString text = BenchText::dictation(count * 2, 3);
    QStringList words;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts))
        if (word.at(0).isLetterOrNumber() && words.size() < count)
            words.append(word);
    return words.join(u' ');
}

// the largest table the budget allows: 2047 words against 2047
static void BM_DiffAtTheBudget(benchmark::State &state) {
    const QString oldText = plainWords(2047);
    const QString newText = changeWords(oldText, 0.10);
    for (auto _ : state)
        benchmark::DoNotOptimize(WordDiff::diff(oldText, newText));
}
BENCHMARK(BM_DiffAtTheBudget)->Unit(benchmark::kMillisecond);
