#include "BenchText.h"
#include "DictationKit/Abbreviations.h"

#include <benchmark/benchmark.h>

namespace {

QList<Abbreviations::Entry> customEntries() {
    QList<Abbreviations::Entry> entries;
    const char *table[][2] = {
        {"dunno", "I don't know"},     {"G2G", "got to go"},        {"ty", "thank you"},      {"np", "no worries"},
        {"OOTO", "out of town"},       {"WIP", "work in progress"}, {"QQ", "quick question"}, {"FTW", "for the win"},
        {"AFK", "away from keyboard"}, {"HMU", "hit me up"},
    };
    for (const auto &row : table)
        entries.append(Abbreviations::Entry(QString::fromUtf8(row[0]), {QString::fromUtf8(row[1])}));
    return entries;
}

// A dictation of about `words` words with a phrase to shorten every 25 words or so.
QString textWithPhrases(int words) {
    static const QStringList phrases = {
        QStringLiteral("by the way"),   QStringLiteral("thank you"),      QStringLiteral("let me know"),
        QStringLiteral("I don't know"), QStringLiteral("quick question"), QStringLiteral("as soon as possible"),
        QStringLiteral("hit me up"),    QStringLiteral("be right back."),
    };
    const QStringList plain = BenchText::dictation(words).split(u' ');
    QString out;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        out += plain[i];
        out += u' ';
        if (i % 25 == 24)
            out += phrases[(i / 25) % phrases.size()] + u' ';
    }
    return out;
}

void BM_ApplyBuiltIn(benchmark::State &state) {
    const QString text = textWithPhrases(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Abbreviations::apply(text, false));
}

void BM_ApplyWithCustomEntries(benchmark::State &state) {
    const QString text = textWithPhrases(int(state.range(0)));
    const QList<Abbreviations::Entry> custom = customEntries();
    for (auto _ : state)
        benchmark::DoNotOptimize(Abbreviations::apply(text, false, custom));
}

} // namespace

BENCHMARK(BM_ApplyBuiltIn)->Arg(1000)->Unit(benchmark::kMicrosecond);
// target: 10 custom entries on 1,000 words under 1 ms
BENCHMARK(BM_ApplyWithCustomEntries)->Arg(1000)->Unit(benchmark::kMicrosecond);
