#include "LumettesKit/Geometry/OrbPresets.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <mutex>

QString label(OrbState state) {
    switch (state) {
    case OrbState::working:
        return QStringLiteral("Working…");
    case OrbState::searching:
        return QStringLiteral("Searching…");
    case OrbState::solving:
        return QStringLiteral("Solving…");
    case OrbState::listening:
        return QStringLiteral("Listening…");
    case OrbState::connecting:
        return QStringLiteral("Connecting…");
    case OrbState::weaving:
        return QStringLiteral("Weaving…");
    case OrbState::composing:
        return QStringLiteral("Composing…");
    case OrbState::breathing:
        return QStringLiteral("Thinking…");
    case OrbState::shaping:
        return QStringLiteral("Shaping…");
    }
    return {};
}

std::optional<OrbSize> orbSize(int raw) {
    for (OrbSize size : allCases<OrbSize>())
        if (rawValue(size) == raw)
            return size;
    return std::nullopt;
}

namespace OrbSpec {

namespace {

OrbParams params(std::initializer_list<std::pair<const char16_t *, double>> entries) {
    OrbParams out;
    for (const auto &[name, value] : entries)
        out.insert(QString::fromUtf16(name), value);
    return out;
}

} // namespace

const QMap<OrbMode, OrbParams> &baseProfiles() {
    static const QMap<OrbMode, OrbParams> profiles{
        {OrbMode::orbits, params({{u"orbitN", 12},
                                  {u"ghostN", 40},
                                  {u"ghostR", 0.9},
                                  {u"ghostA", 0.5},
                                  {u"particles", 3},
                                  {u"partR", 1.2},
                                  {u"partRDepth", 1.6},
                                  {u"rsPow", 0.6},
                                  {u"rMin", 0.3}})},
        {OrbMode::globe, params({{u"latRings", 17},
                                 {u"lonDensity", 44},
                                 {u"rBase", 0.6},
                                 {u"rDepth", 1.7},
                                 {u"rBoost", 1},
                                 {u"inkFar", 0.62},
                                 {u"inkSpan", 0.54},
                                 {u"rsPow", 0.6},
                                 {u"rMin", 0.3}})},
        {OrbMode::cube, params({{u"latRings", 15},
                                {u"lonDensity", 40},
                                {u"moveCount", 14},
                                {u"rBase", 0.6},
                                {u"rDepth", 1.7},
                                {u"rActive", 0.3},
                                {u"inkFar", 0.62},
                                {u"inkSpan", 0.54},
                                {u"rsPow", 0.6},
                                {u"rMin", 0.3}})},
        {OrbMode::wave, params({{u"rings", 15},
                                {u"lonDensity", 40},
                                {u"rBase", 0.6},
                                {u"rDepth", 1.7},
                                {u"rsPow", 0.6},
                                {u"rMin", 0.3}})},
        {OrbMode::web, params({{u"nodeN", 30},
                               {u"thr", 0.72},
                               {u"signals", 5},
                               {u"nodeR", 1.4},
                               {u"nodeRDepth", 1.8},
                               {u"lineW", 0.8},
                               {u"rsPow", 0.6},
                               {u"rMin", 0.3}})},
        {OrbMode::braid, params({{u"strandN", 52},
                                 {u"turns", 3},
                                 {u"ghostN", 150},
                                 {u"rBase", 1.2},
                                 {u"rDepth", 1.8},
                                 {u"rsPow", 0.6},
                                 {u"rMin", 0.3}})},
        {OrbMode::ribbon, params({{u"lanes", 5},
                                  {u"segs", 88},
                                  {u"ghostN", 150},
                                  {u"rBase", 1.1},
                                  {u"rDepth", 1.7},
                                  {u"rsPow", 0.6},
                                  {u"rMin", 0.3}})},
        {OrbMode::ring, params({{u"lanes", 5},
                                {u"segs", 88},
                                {u"ghostN", 0},
                                {u"faceOn", 1},
                                {u"rBase", 1.1},
                                {u"rDepth", 1.7},
                                {u"rsPow", 0.6},
                                {u"rMin", 0.3}})},
        {OrbMode::morph, params({{u"rDot", 0.021}, {u"iconD", 1}, {u"rMin", 0.25}})},
    };
    return profiles;
}

const QMap<OrbMode, QMap<OrbSize, Preset>> &presets() {
    using enum OrbSize;
    static const QMap<OrbMode, QMap<OrbSize, Preset>> table{
        {OrbMode::orbits, {{px64, {1.885, 1.0, 1.0, {}}}, {px20, {3.9, 0.238, 2.4, {}}}}},
        {OrbMode::globe,
         {{px64, {2.015, 0.42, 1.15, params({{u"scanMul", 4.08}, {u"dimBase", 0.45}})}},
          {px20, {2.665, 0.105, 1.75, params({{u"scanMul", 4.335}, {u"dimBase", 0.45}})}}}},
        {OrbMode::cube, {{px64, {1.82, 0.35, 1.05, {}}}, {px20, {1.95, 0.088, 1.9, {}}}}},
        {OrbMode::wave, {{px64, {4.388, 0.341, 1.0, {}}}, {px20, {3.998, 0.105, 1.6, {}}}}},
        {OrbMode::web, {{px64, {3.315, 1.35, 0.95, {}}}, {px20, {6.63, 0.25, 1.52, {}}}}},
        {OrbMode::braid, {{px64, {1.625, 0.5, 1.0, {}}}, {px20, {2.75, 0.1125, 1.36, {}}}}},
        {OrbMode::ribbon,
         {{px64, {2.34, 0.25, 0.85, params({{u"spin", 0}, {u"bandMul", 3.9}, {u"wobMul", 1.0}})}},
          {px20, {3.12, 0.051, 1.073, params({{u"spin", 0}, {u"bandMul", 4.94}, {u"wobMul", 1.0}})}}}},
        {OrbMode::ring,
         {{px64, {3.24, 0.25, 0.956, params({{u"spin", 0}, {u"bandMul", 3.627}, {u"wobMul", 0.368}})}},
          {px20, {3.78, 0.028, 1.622, params({{u"spin", 0}, {u"bandMul", 3.968}, {u"wobMul", 0.565}})}}}},
        {OrbMode::morph,
         {{px64, {2.405, 0.702, 0.395, params({{u"spread", 1.45}})}},
          {px20, {2.08, 0.53, 1.011, params({{u"spread", 1.45}})}}}},
    };
    return table;
}

const QList<std::pair<QString, QString>> &countPairs() {
    static const QList<std::pair<QString, QString>> pairs{
        {QStringLiteral("latRings"), QStringLiteral("lonDensity")},
        {QStringLiteral("rings"), QStringLiteral("lonDensity")},
        {QStringLiteral("lanes"), QStringLiteral("segs")},
    };
    return pairs;
}

const QStringList &countKeys() {
    static const QStringList keys{QStringLiteral("orbitN"), QStringLiteral("ghostN"), QStringLiteral("nodeN"),
                                  QStringLiteral("strandN"), QStringLiteral("signals")};
    return keys;
}

const QStringList &iconDensityKeys() {
    static const QStringList keys{QStringLiteral("iconD")};
    return keys;
}

const QStringList &radiusKeys() {
    static const QStringList keys{QStringLiteral("rBase"),      QStringLiteral("rDepth"), QStringLiteral("rActive"),
                                  QStringLiteral("rDot"),       QStringLiteral("ghostR"), QStringLiteral("partR"),
                                  QStringLiteral("partRDepth"), QStringLiteral("nodeR"),  QStringLiteral("nodeRDepth")};
    return keys;
}

namespace {

// Counts are rounded to the nearest integer with halves away from zero, which is std::round
// (rint would round 2.5 to 2 under the default rounding mode).
OrbParams scaleCounts(OrbParams opts, double k) {
    QSet<QString> handled;
    const double rootK = std::sqrt(k);
    for (const auto &[a, b] : countPairs()) {
        if (!opts.contains(a) || !opts.contains(b) || handled.contains(a) || handled.contains(b))
            continue;
        opts[a] = std::max(std::round(rootK * opts[a]), 2.0);
        opts[b] = std::max(std::round(rootK * opts[b]), 2.0);
        handled.insert(a);
        handled.insert(b);
    }
    for (const QString &c : countKeys()) {
        const auto it = opts.find(c);
        // a zero count stays 0 (the ring's ghosts)
        if (it == opts.end() || *it == 0 || handled.contains(c))
            continue;
        *it = std::max(std::round(k * *it), 1.0);
    }
    for (const QString &d : iconDensityKeys()) {
        const auto it = opts.find(d);
        if (it != opts.end())
            *it = std::max(k * *it, 0.02);
    }
    return opts;
}

OrbParams scaleRadii(OrbParams opts, double k) {
    for (const QString &name : radiusKeys()) {
        const auto it = opts.find(name);
        if (it != opts.end())
            *it *= k;
    }
    return opts;
}

struct Cache {
    std::mutex lock;
    QHash<QString, ResolvedPreset> entries;
    int computed = 0;
};

Cache &cache() {
    static Cache c;
    return c;
}

} // namespace

namespace testing {

int computedCount() {
    std::lock_guard guard(cache().lock);
    return cache().computed;
}

void clearCache() {
    std::lock_guard guard(cache().lock);
    cache().entries.clear();
}

} // namespace testing

} // namespace OrbSpec

ResolvedPreset resolvePreset(OrbState state, OrbSize size) {
    using namespace OrbSpec;
    const QString key = toString(state) + u'-' + QString::number(rawValue(size));
    auto &c = cache();
    std::lock_guard guard(c.lock);
    if (const auto it = c.entries.constFind(key); it != c.entries.constEnd())
        return *it;

    const auto states = allCases<OrbState>();
    const auto position = std::size_t(std::find(states.begin(), states.end(), state) - states.begin());
    const OrbMode mode = allCases<OrbMode>().at(position);
    // both tables cover every mode and size, so neither look-up can miss
    const Preset preset = presets().value(mode).value(size);
    OrbParams opts = baseProfiles().value(mode);
    if (preset.count != 1)
        opts = scaleCounts(std::move(opts), preset.count);
    if (preset.size != 1)
        opts = scaleRadii(std::move(opts), preset.size);
    for (auto it = preset.extra.begin(); it != preset.extra.end(); ++it)
        opts.insert(it.key(), it.value());

    const ResolvedPreset resolved{mode, preset.speed, std::move(opts)};
    c.entries.insert(key, resolved);
    ++c.computed;
    return resolved;
}
