#pragma once

#include "Base/EnumTable.h"
#include "LumettesKit/Geometry/Core.h"

#include <QHashFunctions>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// What a caller asks the orb to show. The state at position i is drawn with the mode at
// position i of OrbMode.
enum class OrbState { working, searching, solving, listening, connecting, weaving, composing, breathing, shaping };

template <> struct EnumTable<OrbState> {
    static constexpr std::array cases{
        std::pair{OrbState::working, u"working"},       std::pair{OrbState::searching, u"searching"},
        std::pair{OrbState::solving, u"solving"},       std::pair{OrbState::listening, u"listening"},
        std::pair{OrbState::connecting, u"connecting"}, std::pair{OrbState::weaving, u"weaving"},
        std::pair{OrbState::composing, u"composing"},   std::pair{OrbState::breathing, u"breathing"},
        std::pair{OrbState::shaping, u"shaping"},
    };
};

// The state's display text, also the orb view's accessible name ("Working…"; `breathing` reads
// "Thinking…"). Each ends in one U+2026 character.
QString label(OrbState state);

// How a state is drawn; modes occur only inside resolved presets.
enum class OrbMode { orbits, globe, cube, wave, web, braid, ribbon, ring, morph };

template <> struct EnumTable<OrbMode> {
    static constexpr std::array cases{
        std::pair{OrbMode::orbits, u"orbits"}, std::pair{OrbMode::globe, u"globe"}, std::pair{OrbMode::cube, u"cube"},
        std::pair{OrbMode::wave, u"wave"},     std::pair{OrbMode::web, u"web"},     std::pair{OrbMode::braid, u"braid"},
        std::pair{OrbMode::ribbon, u"ribbon"}, std::pair{OrbMode::ring, u"ring"},   std::pair{OrbMode::morph, u"morph"},
    };
};

// The base frame size in points: every generator lays its frame out in a square of that side.
enum class OrbSize { px64 = 64, px20 = 20 };

// The raw strings are the sizes in decimal, as they appear in the preset cache's keys.
template <> struct EnumTable<OrbSize> {
    static constexpr std::array cases{
        std::pair{OrbSize::px64, u"64"},
        std::pair{OrbSize::px20, u"20"},
    };
};

constexpr int rawValue(OrbSize size) { return static_cast<int>(size); }

// The size of that many points; nothing for any other number.
std::optional<OrbSize> orbSize(int rawValue);

// What the theme does to the grey levels is the view's business.
enum class OrbTheme { automatic, dark, light };

template <> struct EnumTable<OrbTheme> {
    static constexpr std::array cases{
        std::pair{OrbTheme::automatic, u"auto"},
        std::pair{OrbTheme::dark, u"dark"},
        std::pair{OrbTheme::light, u"light"},
    };
};

inline size_t qHash(OrbTheme theme, size_t seed = 0) noexcept { return ::qHash(int(theme), seed); }

// Everything a view or a snapshot needs to draw one state at one size: the mode, the factor on
// animation time and the final parameters for the mode's generator.
struct ResolvedPreset {
    OrbMode mode = OrbMode::orbits;
    double speed = 1;
    OrbParams opts;
    bool operator==(const ResolvedPreset &) const = default;
};

// The orb's tuning data: one parameter profile per mode, scaled per mode and size by a preset.
namespace OrbSpec {

struct Preset {
    double speed = 1; // multiplies animation time
    double count = 1; // scales the counts of elements
    double size = 1;  // scales radii
    OrbParams extra;  // replaces or adds parameters after scaling
    bool operator==(const Preset &) const = default;
};

// Every mode's parameters as stored, before any scaling.
const QMap<OrbMode, OrbParams> &baseProfiles();

// One preset per mode and size.
const QMap<OrbMode, QMap<OrbSize, Preset>> &presets();

// Count parameters scaled together by the square root of the count factor, in this order.
const QList<std::pair<QString, QString>> &countPairs();
// Count parameters scaled by the count factor itself.
const QStringList &countKeys();
// Densities scaled by the count factor, unrounded.
const QStringList &iconDensityKeys();
// Radii scaled by the size factor.
const QStringList &radiusKeys();

// Test hooks: how many presets were computed rather than served from the cache, and emptying
// the cache (the program itself never removes an entry).
namespace testing {
int computedCount();
void clearCache();
} // namespace testing

} // namespace OrbSpec

// The mode, speed and parameters of a state at a size. Computed once per pair and then served
// from a process-wide cache; callable from any thread.
ResolvedPreset resolvePreset(OrbState state, OrbSize size);
