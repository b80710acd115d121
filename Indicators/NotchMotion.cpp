#include "Indicators/NotchMotion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using ModeKind = NotchMode::Kind;

namespace {

// A frame this long after the previous one follows a pause: it moves nothing.
constexpr double longestGap = 0.25;
// Longer frames are slowed to this, so a dropped frame never makes the shape jump.
constexpr double longestFrame = 1.0 / 30;

// Wing content is visible above this presence: a change of content then cross-fades.
constexpr double visiblePresence = 0.05;

bool folding(const NotchMotion &motion) {
    return motion.mode.kind() == ModeKind::folded ||
           (motion.mode.kind() == ModeKind::shaking && motion.shook >= NotchMotion::Shake::duration);
}

} // namespace

void NotchMotion::Spring::step(double target, double response, double damping, double dt) {
    if (!(dt > 0) || !(response > 0))
        return;
    const double stiffness = std::pow(2 * std::numbers::pi / response, 2);
    const double friction = 4 * std::numbers::pi * damping / response;
    const int n = std::max(1, int(std::ceil(dt / maxSubStep)));
    const double h = dt / n;
    for (int i = 0; i < n; ++i) {
        velocity += h * (stiffness * (target - value) - friction * velocity);
        value += h * velocity;
    }
}

std::optional<NotchMotion::Content> NotchMotion::Content::of(const NotchMode &mode) {
    switch (mode.kind()) {
    case ModeKind::transforming:
        return Content{Content::Kind::working, mode.text(), {}};
    case ModeKind::done:
        return Content{Content::Kind::done, mode.text(), {}};
    case ModeKind::note:
        return Content{Content::Kind::note, mode.text(), {}};
    case ModeKind::changes:
        return Content{Content::Kind::card, mode.text(), {}};
    case ModeKind::morphing:
        return Content{Content::Kind::morph, {}, mode.morphs()};
    case ModeKind::listening:
    case ModeKind::writing:
        return Content{Content::Kind::voice, {}, {}};
    case ModeKind::peek:
    case ModeKind::quickSettings:
        return Content{Content::Kind::menu, {}, {}};
    case ModeKind::finished:
    case ModeKind::shaking:
    case ModeKind::folded:
        break;
    }
    return std::nullopt;
}

std::optional<NotchMode> NotchMotion::step(const Input &input, double time) {
    const double notchWidth = input.notch.width(), notchHeight = input.notch.height();

    double dt = 0;
    if (!last) {
        width.value = notchWidth;
        height.value = notchHeight;
    } else {
        const double gap = time - *last;
        dt = gap > longestGap ? 0 : std::clamp(gap, 0.0, longestFrame);
    }
    last = time;

    // The sequence number catches a mode that changed and changed back between two frames.
    if (input.mode != mode || input.sequence != sequence)
        begin(input);
    sequence = input.sequence;

    if (dt == 0)
        return std::nullopt;

    const bool listening = mode.kind() == ModeKind::listening;
    voice.step(listening ? double(input.level) : 0, time, listening ? 1 : 0.7);
    clock += dt;
    moveBars(std::min(voice.energy, 1.0), dt);
    if (ending)
        *ending += dt;

    if (mode.kind() == ModeKind::shaking) {
        shook += dt;
        const double p = shook / Shake::duration;
        shift =
            shook > 0 && shook < Shake::duration ? 10 * std::pow(1 - p, 1.2) * std::sin(8 * std::numbers::pi * p) : 0;
    } else {
        shift = 0;
    }

    if (mode.kind() == ModeKind::finished)
        finish(input, dt);
    else if (folding(*this))
        fold(input, dt);
    else
        open(input, dt);

    iconScale.step(folding(*this) ? 0 : 1, 0.3, 0.9, dt);
    swap.step(1, 0.35, 0.62, dt);
    lift.step(0, 0.65, 0.42, dt);
    if (mode.isCard()) {
        const double extra = input.openHeight - notchHeight;
        const double progress = extra >= 1 ? (height.value - notchHeight) / extra : height.value - notchHeight;
        // once past half, the card stays up while the shape settles
        const double target = progress > 0.6 || cardShown.value > 0.5 ? 1 : 0;
        cardShown.step(target, 0.3, 1, dt);
    } else {
        // it leaves twice as fast as it came
        cardShown.step(0, 0.15, 1, dt);
    }
    roundness.step(mode.isCard() ? 10 : 0, 0.5, 0.88, dt);
    if (swap.value > 0.98 && std::abs(swap.velocity) < 0.5)
        previous.reset();

    if (ending && *ending > 2 && mode.kind() != ModeKind::finished)
        ending.reset();

    return settledMode(input.notch);
}

void NotchMotion::begin(const Input &input) {
    mode = input.mode;
    settled = false;
    switch (mode.kind()) {
    case ModeKind::finished:
        ending = 0;
        released = false;
        start = wingLayout(input);
        return;
    case ModeKind::shaking:
        shook = 0;
        return;
    case ModeKind::folded:
        return;
    default:
        break;
    }
    std::optional<Content> next = Content::of(mode);
    if (!next || *next == content)
        return;
    if (next->kind == Content::Kind::morph)
        morphStart = clock;
    if (presence.value > visiblePresence) {
        previous = std::move(content);
        swap.value = 0;
    } else {
        previous.reset();
        swap.value = 1;
    }
    swap.velocity = 0;
    content = std::move(*next);
}

void NotchMotion::open(const Input &input, double dt) {
    const double notchWidth = input.notch.width();
    width.step(notchWidth + 2 * input.side, 0.5, 0.88, dt);
    height.step(input.openHeight, 0.5, 0.88, dt);
    ear.step(9, 0.5, 0.88, dt);
    // the content fades in once the wings have opened far enough, and out when a narrower mode
    // shrinks them below that
    const double wing = (width.value - notchWidth) / 2;
    presence.step(wing > std::min(0.4 * input.side, 24.0) ? 1 : 0, 0.4, 1, dt);
}

void NotchMotion::fold(const Input &input, double dt) {
    // the content vanishes before the shape shrinks into the housing
    presence.step(0, 0.2, 1, dt);
    width.step(presence.value >= 0.35 ? width.value : input.notch.width(), 0.42, 0.8, dt);
    height.step(input.notch.height(), 0.42, 0.85, dt);
    ear.step(6, 0.42, 0.85, dt);
}

void NotchMotion::finish(const Input &input, double dt) {
    const double notchWidth = input.notch.width();
    const double elapsed = ending.value_or(0);
    if (!released && elapsed < 1) {
        // the shape narrows along an eased curve while the content slides into the notch
        const double e = std::clamp(elapsed, 0.0, 1.0);
        width.step(start.width + e * e * (notchWidth - start.width), 0.12, 1, dt);
        height.step(input.openHeight, 0.3, 0.9, dt);
        ear.step(7, 0.3, 1, dt);
        return;
    }
    if (!released) {
        // let go with a kick: the shape swells past the notch and bounces as it swallows the content
        released = true;
        presence = {0, 0};
        width.velocity += 260;
        lift.velocity += 12;
    }
    width.step(notchWidth, 0.5, 0.6, dt);
    height.step(elapsed < 1.3 ? input.openHeight : input.notch.height(), 0.5, 0.85, dt);
    ear.step(6, 0.5, 0.8, dt);
}

void NotchMotion::moveBars(double energy, double dt) {
    for (int i = 0; i < barCount; ++i) {
        double target;
        switch (mode.kind()) {
        case ModeKind::shaking:
            target = idleBar.value;
            break;
        case ModeKind::writing:
            // a wave between a quarter and full height, once a second, 0.1 s from bar to bar
            target = 0.25 + 0.375 * (1 - std::cos(2 * std::numbers::pi * (clock - 0.1 * i)));
            break;
        default: {
            // silence leaves a gentle ripple; speech drives each bar at its own rhythm
            const double idle = idleBar.value + 0.05 * std::sin(2.2 * clock + i);
            const double spoken = 1.15 * energy * (0.55 + 0.45 * std::sin(2 * i + (1.7 * i + 7) * clock));
            target = std::max(idle, std::min(spoken, 1.0));
        }
        }
        bars[size_t(i)].step(target, 0.1, 1, dt);
    }
}

std::optional<NotchMode> NotchMotion::settledMode(QSizeF notch) {
    if (settled)
        return std::nullopt;
    const bool atRest = std::abs(width.value - notch.width()) < 0.5 && std::abs(width.velocity) < 4 &&
                        std::abs(height.value - notch.height()) < 0.5 && std::abs(height.velocity) < 4 &&
                        presence.value < 0.02 && cardShown.value < 0.02 && std::abs(lift.value) < 0.01;
    if (!atRest)
        return std::nullopt;
    bool settles = false;
    switch (mode.kind()) {
    case ModeKind::finished:
        settles = ending && *ending >= 2;
        break;
    case ModeKind::shaking:
        settles = !ending && shook >= Shake::duration;
        break;
    case ModeKind::folded:
        settles = !ending;
        break;
    default:
        break;
    }
    if (!settles)
        return std::nullopt;
    settled = true;
    return mode;
}

bool NotchMotion::rests(const Spring &before, const Spring &after) {
    // a hundredth of a point, or of full opacity, a frame: nothing a pixel shows; the speed
    // keeps a spring at the turn of a swing from counting as resting
    return std::abs(after.value - before.value) < 0.01 && std::abs(after.velocity) < 0.05;
}

bool NotchMotion::isStillSince(const NotchMotion &before) const {
    switch (mode.kind()) {
    case ModeKind::changes:
    case ModeKind::quickSettings:
    case ModeKind::peek:
    case ModeKind::done:
    case ModeKind::note:
        break;
    default:
        return false; // voice, sweeps, morphs and endings move with the clock
    }
    if (previous || ending || shift != 0 || mode != before.mode || sequence != before.sequence)
        return false;
    const auto drawn = [](const NotchMotion &m) {
        return std::array{&m.width, &m.height, &m.ear,       &m.presence, &m.iconScale,
                          &m.swap,  &m.lift,   &m.cardShown, &m.roundness};
    };
    const auto was = drawn(before), is = drawn(*this);
    for (std::size_t i = 0; i < is.size(); ++i)
        if (!rests(*was[i], *is[i]))
            return false;
    return true;
}

NotchMotion::WingLayout NotchMotion::wingLayout(const Input &input) const {
    return wingLayout(input.notch.width(), input.center, width.value);
}

NotchMotion::WingLayout NotchMotion::wingLayout(double notchWidth, double center, double width) {
    const double fullWidth = std::max(notchWidth, width);
    const double wing = (fullWidth - notchWidth) / 2;
    const double waveFrom = center + notchWidth / 2 + 8;
    return {
        .icon = center - fullWidth / 2 + wing / 2 + 2,
        .wave = {waveFrom, std::max(waveFrom, center + fullWidth / 2 - 10)},
        .label = center + notchWidth / 2 + wing / 2,
        .width = fullWidth,
    };
}
