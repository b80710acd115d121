#pragma once

#include "Base/Clock.h"
#include "Indicators/Api/NotchControls.h"
#include "Indicators/Api/PillState.h"
#include "Tavlo/Store/AppStore.h"

#include <QRectF>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

// The views the controllers and the start-up drive, as they see them: the status indicator and
// the changes panel. The real ones are widgets; tests put recording stand-ins in their place.

// The one status indicator of the process: at the notch when it can take the status, else in the
// floating capsule.
class Indicator {
public:
    virtual ~Indicator() = default;

    // Replaces what is shown: the state, the time after which it goes (none: until replaced) and
    // what a click on it does (none: nothing).
    virtual void show(PillState state, std::optional<Clock::Duration> hideAfter = std::nullopt,
                      std::function<void()> onTap = {}) = 0;
    // Takes the status off screen and drops the tap action.
    virtual void hide() = 0;
    // The raw microphone level of one audio buffer.
    virtual void setLevel(float level) = 0;
    // A cancelled dictation or transform: the notch folds, or "Cancelled" shows briefly.
    virtual void showCancelled() = 0;
    // `what` names the operation ("Dictation", a transform's name); the text comes from the error.
    virtual void showFailure(const QString &what, const std::exception &error) = 0;
    virtual void showNothingHeard() = 0;
    virtual void showInserted() = 0;

    virtual NotchControls &notch() = 0;
    // The floating capsule's frame as last placed or dragged; none until first placed.
    virtual std::optional<QRectF> pillFrame() const = 0;
};

// The panel that shows the last change as a word diff, with undo and the transform's settings.
class ChangesPanel {
public:
    virtual ~ChangesPanel() = default;

    // The panel's settings button, with the change's transform id.
    std::function<void(const QString &transformID)> configure = [](const QString &) {};
    // Where a floating panel goes near; none: the bottom centre of the screen under the pointer.
    std::function<std::optional<QRectF>()> anchor = [] { return std::optional<QRectF>(); };
    // Whether to offer undo for the change.
    std::function<bool(const AppStore::Change &)> canUndo = [](const AppStore::Change &) { return false; };
    std::function<void(const AppStore::Change &)> undo = [](const AppStore::Change &) {};

    // Closes whatever is open, then shows the change.
    virtual void show(const AppStore::Change &change) = 0;
    // Harmless when nothing is open.
    virtual void close() = 0;
    virtual bool isVisible() const = 0;
};
