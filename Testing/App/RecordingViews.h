#pragma once

#include "Base/Clock.h"
#include "Tavlo/Controllers/ControllerViews.h"
#include "Testing/App/CallTrace.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

namespace Testing {

// The notch as the application sees it: the calls it gets, a settable frame, and the callbacks
// the application installs (public members of NotchControls), which the test may call.
class RecordingNotch final : public NotchControls {
public:
    struct Call {
        double at = 0; // virtual seconds
        QString name;  // "watchPointer", "openQuickSettings", "openChanges <title>", "closeChanges",
                       // "setStaysOpen true|false", "show peek"
        bool operator==(const Call &) const = default;
    };

    explicit RecordingNotch(Clock &clock, CallTrace *trace = nullptr) : m_clock(clock), m_trace(trace) {}

    void watchPointer() override { record(QStringLiteral("watchPointer")); }
    void openQuickSettings() override { record(QStringLiteral("openQuickSettings")); }
    void setStaysOpen(bool stays) override {
        record(QStringLiteral("setStaysOpen ") + (stays ? QStringLiteral("true") : QStringLiteral("false")));
    }
    // Recorded as "show peek"; answers `opens`.
    bool show(Mode mode) override;
    std::optional<QRectF> frame() const override { return openFrame; }
    // The controllers never open the changes card through the notch: refused, so the card stays
    // with whoever offered it.
    bool openChanges(QWidget *, const QString &title) override {
        record(QStringLiteral("openChanges ") + title);
        return false;
    }
    bool isShowingChanges() const override { return false; }
    void closeChanges() override { record(QStringLiteral("closeChanges")); }

    QList<Call> calls;
    // What frame() answers: the open shape, none while closed.
    std::optional<QRectF> openFrame;
    // What show(mode) answers.
    bool opens = true;

private:
    void record(const QString &name);

    Clock &m_clock;
    CallTrace *m_trace;
};

// The indicator as the controllers see it: every call with its virtual time, the state, the hide
// time and whether a tap action came with it. The last tap action can be run.
class RecordingIndicator final : public Indicator {
public:
    struct Call {
        double at = 0; // virtual seconds
        QString name;  // "show", "hide", "showCancelled", "showFailure", "showNothingHeard", "showInserted"
        std::optional<PillState> state; // show
        std::optional<double> seconds;  // show: the hide time, in seconds as the tests write it
        bool tap = false;               // show: a tap action was given
        QString what;                   // showFailure
        QString error;                  // showFailure: the error's description
        bool operator==(const Call &) const = default;
    };
    struct Level {
        double at = 0;
        float level = 0;
        bool operator==(const Level &) const = default;
    };

    explicit RecordingIndicator(Clock &clock, CallTrace *trace = nullptr);

    void show(PillState state, std::optional<Clock::Duration> hideAfter = std::nullopt,
              std::function<void()> onTap = {}) override;
    void hide() override;
    void setLevel(float level) override;
    void showCancelled() override;
    void showFailure(const QString &what, const std::exception &error) override;
    void showNothingHeard() override;
    void showInserted() override;
    NotchControls &notch() override { return notchControls; }
    std::optional<QRectF> pillFrame() const override { return frame; }

    // Runs the tap action of the last show() that had one; false when none was given since the
    // last call that drops it (hide and the four outcomes).
    bool tapLast();
    // The last call named so; null when there is none.
    const Call *last(const QString &name) const;
    // The states shown, in order.
    QList<PillState> shownStates() const;

    // Every call but setLevel, in order; the levels are in `levels`.
    QList<Call> calls;
    QList<Level> levels;
    // What pillFrame() answers.
    std::optional<QRectF> frame;
    RecordingNotch notchControls;

private:
    void record(Call call);

    Clock &m_clock;
    CallTrace *m_trace;
    std::function<void()> m_lastTap;
};

// The changes panel as the controllers see it: what it was asked to show and close, and its
// visibility (show makes it visible, close hides it; a test may set it). The callbacks the
// controllers install are the public members of ChangesPanel.
class RecordingChangesPanel final : public ChangesPanel {
public:
    struct Call {
        double at = 0; // virtual seconds
        QString name;  // "show", "close"
        std::optional<AppStore::Change> change;
        bool operator==(const Call &) const = default;
    };

    explicit RecordingChangesPanel(Clock &clock, CallTrace *trace = nullptr) : m_clock(clock), m_trace(trace) {}

    void show(const AppStore::Change &change) override;
    void close() override;
    bool isVisible() const override { return visible; }

    QList<Call> calls;
    bool visible = false;

private:
    Clock &m_clock;
    CallTrace *m_trace;
};

} // namespace Testing
