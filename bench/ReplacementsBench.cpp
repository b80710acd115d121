#include "BenchText.h"
#include "DictationKit/Replacements.h"

#include <benchmark/benchmark.h>

// target: 50 rules on 1,000 words under 1 ms
static void BM_Apply50RulesOn1000Words(benchmark::State &state) {
    const QString text = BenchText::dictation(1000);
    QList<Replacements::Rule> rules;
    // a few that occur in the text, the rest a typical dictionary that does not
    const char *present[] = {"budget", "review numbers", "Q3", "launch plan", "it's", "Sarah", "team email"};
    for (const char *spoken : present)
        rules.append({QString::fromUtf8(spoken), QStringLiteral("<") + QString::fromUtf8(spoken) + u'>'});
    for (int i = 0; rules.size() < 50; ++i)
        rules.append({QStringLiteral("spoken phrase %1").arg(i), QStringLiteral("Written %1").arg(i)});
    for (auto _ : state)
        benchmark::DoNotOptimize(Replacements::apply(text, rules));
}
BENCHMARK(BM_Apply50RulesOn1000Words)->Unit(benchmark::kMicrosecond);

// A large dictionary: 1,000 rules on a 5,000-word dictation. The rule set's table and its
// expression are built once and kept while the rules stay the same.
static void BM_Apply1000RulesOn5000Words(benchmark::State &state) {
    const QString text = BenchText::dictation(5000);
    QList<Replacements::Rule> rules;
    const char *present[] = {"budget", "review numbers", "Q3", "launch plan", "it's", "Sarah", "team email"};
    for (const char *spoken : present)
        rules.append({QString::fromUtf8(spoken), QStringLiteral("<") + QString::fromUtf8(spoken) + u'>'});
    for (int i = 0; rules.size() < 1000; ++i)
        rules.append({QStringLiteral("spoken phrase %1").arg(i), QStringLiteral("Written %1").arg(i)});
    for (auto _ : state)
        benchmark::DoNotOptimize(Replacements::apply(text, rules));
}
BENCHMARK(BM_Apply1000RulesOn5000Words)->Unit(benchmark::kMillisecond);
