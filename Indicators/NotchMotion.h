#pragma once

#include "Indicators/AiOrb.h"
#include "Indicators/Api/Morph.h"
#include "Indicators/NotchScene.h"

#include <QList>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>

// The notch's movements: it grows out of the camera housing into two wings, drops a little below
// it, opens further for a card, shakes, and folds back in. Every movement is a damped spring
// integrated here, once per display frame, so that a dropped frame or a pause never makes the
// shape jump. The scene's mode is the only command: each new one starts its sequence, and an
// ending that has come to rest is reported once. Lengths are points of the 760 × 380 drawing
// area, y pointing down from the top edge of the screen.
class NotchMotion {
public:
    // A value chasing a target. It keeps no target or character of its own: each frame names
    // them, so one spring can follow different targets in different ways from mode to mode.
    struct Spring {
        double value = 0;
        double velocity = 0; // value per second

        // Longest sub-step of a frame: short enough to keep the stiffest spring stable.
        static constexpr double maxSubStep = 0.004;

        // Advances one frame of `dt` seconds towards `target`, with a `response` in seconds and a
        // `damping` ratio (1 is critical), in equal semi-implicit Euler sub-steps of at most
        // 4 ms. A dt of 0 or less moves nothing.
        void step(double target, double response, double damping, double dt);

        bool operator==(const Spring &) const = default;
    };

    // What the wings show.
    struct Content {
        enum class Kind { working, done, note, card, morph, voice, menu };

        Kind kind = Kind::voice;
        QString text;        // working, done, note, card
        QList<Morph> morphs; // morph

        // The content a showing mode puts in the wings; none for the endings, which keep theirs.
        static std::optional<Content> of(const NotchMode &mode);

        bool operator==(const Content &) const = default;
    };

    // One frame's view of the scene.
    struct Input {
        NotchMode mode;
        quint64 sequence = 0; // the scene's mode sequence: a new number is a new sequence
        float level = 0;      // raw microphone level
        QSizeF notch = NotchScene::initialNotch;
        double side = 56;       // wing width for the mode
        double openHeight = 36; // height of the open shape for the mode
        double center = 380;    // horizontal centre of the drawing area
    };

    // Where the wing contents sit, for a shape of the given width.
    struct WingLayout {
        struct Span {
            double from = 0, to = 0; // closed
            bool operator==(const Span &) const = default;
        };
        double icon = 0;  // x of the left wing's icon
        Span wave;        // x range of the right wing's bars
        double label = 0; // x of the right wing's label
        double width = 0; // shape width, never narrower than the notch

        bool operator==(const WingLayout &) const = default;
    };

    // When a shake's offset swings to its extremes, seconds into the shake: 0.45 × (2k + 1) / 16.
    struct Shake {
        static constexpr double duration = 0.45;
        static constexpr std::array<double, 4> peaks{duration * 1 / 16, duration * 3 / 16, duration * 5 / 16,
                                                     duration * 7 / 16};
    };

    static constexpr int barCount = 5;
    static constexpr Spring idleBar{0.16, 0};

    Spring width;                    // total width of the shape
    Spring height;                   // below the top edge
    Spring ear{6, 0};                // size of the two flared top corners
    Spring presence;                 // of the wing content: 0 hidden, 1 shown
    Spring iconScale{1, 0};          // extra scale of the left wing's icon
    Content content;                 // what the wings show now
    std::optional<Content> previous; // outgoing content during a cross-fade
    Spring swap{1, 0};               // cross-fade from `previous` to `content`: 0 start, 1 done
    std::array<Spring, barCount> bars{idleBar, idleBar, idleBar, idleBar, idleBar}; // fractions
    Spring lift;                  // bounce of the whole shape when an ending lets go
    Spring cardShown;             // of the card under the notch
    Spring roundness;             // extra radius of the two bottom corners
    AiOrb::Motion voice;          // follows the microphone level: energy and phase
    double clock = 0;             // animation time: the sum of all frame steps
    double morphStart = 0;        // `clock` when the current morph content began
    NotchMode mode;               // the mode being animated
    std::optional<double> last;   // time of the previous step
    std::optional<double> ending; // seconds since `finished` began; none outside an ending
    bool released = false;        // the ending's ramp is over and the shape has been let go
    bool settled = true;          // the current ending has been reported
    double shook = 0;             // seconds spent shaking
    double shift = 0;             // horizontal offset of the shape while shaking
    WingLayout start;             // the wing layout frozen when `finished` began
    quint64 sequence = 0;         // the last mode sequence seen

    // Advances everything by the frame at `time` (seconds on any steady time base). Returns the
    // mode whose ending has just come to rest, once; else nothing.
    std::optional<NotchMode> step(const Input &input, double time);

    // Whether the frame that led from `before` to this moved nothing that is drawn, in a mode
    // whose drawing doesn't follow the clock (a card, the menu, a note): the view then takes no
    // more frames until the scene changes.
    bool isStillSince(const NotchMotion &before) const;
    // A spring that has come to rest over a frame: it hardly moved and hardly moves.
    static bool rests(const Spring &before, const Spring &after);

    // The wing layout at the current width.
    WingLayout wingLayout(const Input &input) const;
    static WingLayout wingLayout(double notchWidth, double center, double width);

private:
    void begin(const Input &input);
    void open(const Input &input, double dt);
    void fold(const Input &input, double dt);
    void finish(const Input &input, double dt);
    void moveBars(double energy, double dt);
    std::optional<NotchMode> settledMode(QSizeF notch);
};
