#include "Base/FrameTicker.h"
#include "Brand/Logo.h"
#include "Fonts/SymbolIcon.h"
#include "Fonts/UIFont.h"
#include "Indicators/AiOrb.h"
#include "Indicators/Api/PillState.h"
#include "Indicators/CalmWave.h"
#include "Indicators/LayerBlur.h"
#include "Indicators/NotchDrawing.h"
#include "Indicators/NotchMotion.h"
#include "Indicators/NotchScene.h"
#include "Indicators/NotchView.h"
#include "Indicators/PillView.h"
#include "Indicators/ShimmerText.h"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include "OffscreenBenchMain.h"
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <functional>

#include <sys/resource.h>

namespace {

// A clock with one pending timer that the benchmark fires by hand, so a frame costs only the
// ticker's own work.
class StepClock final : public Clock {
public:
    Duration now() const override { return m_now; }
    QDateTime wallNow() const override { return QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC); }
    TimerId schedule(Duration delay, std::function<void()> action) override {
        m_due = m_now + delay;
        m_action = std::move(action);
        return ++m_lastId;
    }
    void cancel(TimerId) override { m_action = nullptr; }
    void fire() {
        m_now = m_due;
        auto action = std::move(m_action);
        m_action = nullptr;
        if (action)
            action();
    }

private:
    Duration m_now{0}, m_due{0};
    TimerId m_lastId = 0;
    std::function<void()> m_action;
};

} // namespace

// target: under 0.3 ms
static void BM_BlurLayer76AtRadius6(benchmark::State &state) {
    QImage image(76, 76, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(180, 120, 255));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(38, 38), 20, 20);
    }
    for (auto _ : state) {
        LayerBlur::blur(image, 6);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BlurLayer76AtRadius6)->Unit(benchmark::kMicrosecond);

// The exact kernel that small radii take, for comparison. target: under 0.3 ms
static void BM_BlurLayer76AtRadius1_5(benchmark::State &state) {
    QImage image(76, 76, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(255, 255, 255, 128));
    for (auto _ : state) {
        LayerBlur::blur(image, 1.5);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BlurLayer76AtRadius1_5)->Unit(benchmark::kMicrosecond);

// One 16 px glyph, from the cache after the first call. target: under 20 µs
static void BM_SymbolPaint16(benchmark::State &state) {
    QImage target(64, 64, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::black);
    QPainter painter(&target);
    const QString name = QStringLiteral("gearshape");
    for (auto _ : state)
        SymbolIcon::paint(painter, name, QRectF(8, 8, 16, 16), Qt::white);
}
BENCHMARK(BM_SymbolPaint16)->Unit(benchmark::kMicrosecond);

// The ticker's own cost of one frame with three subscribers. target: under 5 µs
static void BM_TickerFrameThreeSubscribers(benchmark::State &state) {
    StepClock clock;
    FrameTicker ticker(clock);
    double sum = 0;
    auto a = ticker.subscribe([&](double t) { sum += t; });
    auto b = ticker.subscribe([&](double t) { sum -= t; });
    auto c = ticker.subscribe([&](double t) { sum += t; });
    for (auto _ : state)
        clock.fire();
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_TickerFrameThreeSubscribers)->Unit(benchmark::kMicrosecond);

// The tray image at ratio 2, drawn afresh. target: under 50 µs
static void BM_TrayImageAtRatio2(benchmark::State &state) {
    for (auto _ : state) {
        QImage image = Logo::menuBarImage(1, Qt::black, 2);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_TrayImageAtRatio2)->Unit(benchmark::kMicrosecond);

// One frame of the five bars. target: under 0.05 ms
static void BM_CalmWaveFrame(benchmark::State &state) {
    QImage target(54, 36, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    QPainter painter(&target);
    const QList<QColor> colours = CalmWave::magic();
    double t = 0;
    for (auto _ : state) {
        target.fill(Qt::transparent);
        CalmWave::paint(painter, QRectF(0, 0, 27, 18), colours, t);
        t += 1.0 / 60;
    }
}
BENCHMARK(BM_CalmWaveFrame)->Unit(benchmark::kMicrosecond);

// One frame of "Polishing", 12 px medium at ratio 2, the band over the glyphs and their mask
// cached. target: under 0.2 ms
static void BM_ShimmerTextFrame(benchmark::State &state) {
    QImage target(200, 48, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    QPainter painter(&target);
    QFont font;
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    const QString text = QStringLiteral("Polishing");
    ShimmerText::paint(painter, QPointF(50, 12), text, font, 0.55, 0.8);
    double t = 0.8;
    for (auto _ : state) {
        target.fill(Qt::transparent);
        ShimmerText::paint(painter, QPointF(50, 12), text, font, 0.55, t);
        // stay within the sweep, where the band is drawn
        t = t < 1.2 ? t + 0.001 : 0.8;
    }
}
BENCHMARK(BM_ShimmerTextFrame)->Unit(benchmark::kMicrosecond);

// One follower step with a level that moves like speech. target: under 0.2 µs
static void BM_AiOrbMotionStep(benchmark::State &state) {
    AiOrb::Motion motion;
    double t = 0;
    motion.step(0, t, 1);
    int i = 0;
    for (auto _ : state) {
        t += 1.0 / 60;
        motion.step(0.05 + 0.04 * (i++ % 7), t, 1);
        benchmark::DoNotOptimize(motion.energy);
    }
}
BENCHMARK(BM_AiOrbMotionStep)->Unit(benchmark::kNanosecond);

// What the orb view does per frame at 38 pt and ratio 2: step, geometry, paint with the blurred
// layer. target: under 0.6 ms
static void BM_AiOrbFrame38AtRatio2(benchmark::State &state) {
    QImage target(76, 76, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    QPainter painter(&target);
    AiOrb::Motion motion;
    double t = 0;
    motion.step(0, t, 1);
    int i = 0;
    for (auto _ : state) {
        target.fill(Qt::transparent);
        t += 1.0 / 60;
        motion.step(0.05 + 0.04 * (i++ % 7), t, 1);
        AiOrb::draw(painter, QPointF(19, 19), 38, motion.phase, motion.energy, AiOrb::Palette::violet, 1);
    }
}
BENCHMARK(BM_AiOrbFrame38AtRatio2)->Unit(benchmark::kMicrosecond);

// One notch frame at the longest step (1/30 s: nine 4-ms sub-steps per spring), in a showing
// mode, a card mode and each ending. target: under 5 µs
static void BM_NotchMotionStep(benchmark::State &state) {
    using namespace Qt::StringLiterals;
    const std::array modes{NotchMode::listening(),     NotchMode::writing(),  NotchMode::morphing(Morph::translit()),
                           NotchMode::quickSettings(), NotchMode::finished(), NotchMode::shaking(),
                           NotchMode::folded()};
    const NotchMode &mode = modes[size_t(state.range(0))];
    state.SetLabel(toString(mode.kind()).toStdString());
    NotchMotion motion;
    NotchMotion::Input input;
    input.mode = NotchMode::listening();
    input.sequence = 1;
    input.level = 0.3f;
    double t = 1000;
    for (int f = 0; f < 30; ++f, t += 1.0 / 30)
        motion.step(input, t);
    input.mode = mode;
    input.sequence = 2;
    input.openHeight = mode.isCard() ? 232 : 36;
    input.side = mode.isCard() ? 93.5 : 56;
    for (auto _ : state) {
        benchmark::DoNotOptimize(motion.step(input, t));
        t += 1.0 / 30;
    }
}
BENCHMARK(BM_NotchMotionStep)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

// What the notch view does per frame: step the motion, then paint the shape's bounds (the region
// a frame repaints) with the wing content and the labels.
static void notchFrames(benchmark::State &state, const NotchMode &mode, qreal ratio, bool holdMorph) {
    NotchScene scene(TextMeasurer::real());
    scene.setMode(mode);
    NotchMotion motion;
    NotchMotion::Input input;
    input.mode = mode;
    input.sequence = 1;
    input.side = scene.sideWidth();
    input.openHeight = scene.openHeight();
    QImage target(QSize(760, 380) * ratio, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    target.fill(Qt::transparent);
    double t = 1000;
    int i = 0;
    const auto frame = [&] {
        input.level = float(0.05 + 0.04 * (i++ % 7));
        t += 1.0 / 60;
        motion.step(input, t);
        // the middle of a pair's change, where both words are blurred
        if (holdMorph)
            motion.morphStart = motion.clock - 0.75;
        const QRectF bounds = NotchDrawing::paintedBounds(motion, input);
        QPainter painter(&target);
        painter.setClipRect(bounds);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(bounds, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        NotchDrawing::draw(painter, motion, input, t);
        for (const auto &label : NotchDrawing::labels(motion, input))
            NotchDrawing::paintLabel(painter, label, t);
    };
    for (int f = 0; f < 90; ++f)
        frame();
    for (auto _ : state)
        frame();
}

// Listening with the voice orb and bars. target: under 1 ms at ratio 1, 2 ms at ratio 2
static void BM_NotchFrameListening(benchmark::State &state) {
    notchFrames(state, NotchMode::listening(), qreal(state.range(0)), false);
}
BENCHMARK(BM_NotchFrameListening)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Transforming with the sweep and the shimmering label at ratio 2. target: under 2 ms
static void BM_NotchFrameTransforming(benchmark::State &state) {
    using namespace Qt::StringLiterals;
    notchFrames(state, NotchMode::transforming(u"Polishing"_s), 2, false);
}
BENCHMARK(BM_NotchFrameTransforming)->Unit(benchmark::kMicrosecond);

// Morphing with both words blurred at ratio 2. target: under 2 ms
static void BM_NotchFrameMorphing(benchmark::State &state) {
    notchFrames(state, NotchMode::morphing(Morph::translit()), 2, true);
}
BENCHMARK(BM_NotchFrameMorphing)->Unit(benchmark::kMicrosecond);

// Fonts and pixmaps need a GUI application; the offscreen platform needs no display.
// One whole frame of the floating capsule's view at ratio 2: the ticker steps its animations, then
// shadow, glass, content and rim are painted into a cleared image.
static void capsuleFrame(benchmark::State &state, const PillState &status) {
    StepClock clock;
    FrameTicker ticker(clock);
    PillModel model;
    model.setState(status);
    model.setLevel(0.6f);
    PillView view(model, ticker);
    view.resize(view.sizeHint());
    view.show();
    QImage target(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    for (auto _ : state) {
        clock.fire();
        target.fill(Qt::transparent);
        view.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(target.constBits());
    }
}

// The orb alone, at 38. target: under 0.8 ms
static void BM_CapsuleFrameListening(benchmark::State &state) { capsuleFrame(state, PillState::listening(false)); }
BENCHMARK(BM_CapsuleFrameListening)->Unit(benchmark::kMicrosecond);

// The working orb at 26 and the shimmering label on glass. target: under 1 ms
static void BM_CapsuleFrameTransforming(benchmark::State &state) {
    capsuleFrame(state, PillState::transforming(QStringLiteral("Polishing")));
}
BENCHMARK(BM_CapsuleFrameTransforming)->Unit(benchmark::kMicrosecond);

// The notch's changes card open and still for 5 s on the real clock, shown (offscreen): the
// process's CPU time over those seconds, as a share of one core, and the frames taken.
// target: under 1 % of a core
static void BM_NotchOpenChangesCardCpu(benchmark::State &state) {
    class Card final : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent *) override {
            QPainter painter(this);
            painter.fillRect(rect(), QColor(54, 58, 74));
            painter.setPen(Qt::white);
            painter.setFont(UIFont::system(13, QFont::Medium));
            painter.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                             QStringLiteral("The changes of the last transform, still on the card."));
        }
    };
    const auto cpuMs = [] {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    };
    for (auto _ : state) {
        FrameTicker ticker(Clock::system());
        NotchScene scene(TextMeasurer::real());
        NotchView view(scene, ticker);
        view.show();
        scene.setCard(new Card);
        scene.setCardSize(QSizeF(372, 200));
        scene.setMode(NotchMode::changes(QStringLiteral("Changes")));
        scene.setRunning(true);
        QEventLoop opening;
        QTimer::singleShot(1500, &opening, &QEventLoop::quit); // it opens and comes to rest
        opening.exec();
        // the frames the view takes show in its motion's clock, which each frame advances
        const double clockBefore = view.motion().clock;
        const double before = cpuMs();
        QEventLoop open;
        QTimer::singleShot(5000, &open, &QEventLoop::quit);
        open.exec();
        const double used = cpuMs() - before;
        state.counters["cpu_percent_of_a_core"] = used / 5000 * 100;
        state.counters["frames_in_5s"] = std::round((view.motion().clock - clockBefore) * 60);
        state.counters["target_percent"] = 1;
        scene.setRunning(false);
    }
}
BENCHMARK(BM_NotchOpenChangesCardCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) { return runOffscreenBenchmarks(argc, argv); }
