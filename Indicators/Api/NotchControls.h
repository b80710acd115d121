#pragma once

#include <QRectF>

#include <functional>
#include <optional>

class QWidget;

// What the application asks of the notch indicator beyond showing statuses: the hover menu's
// callbacks, the quick-settings factory, the pointer watch and the open shape's frame.
class NotchControls {
public:
    virtual ~NotchControls() = default;

    // The hover menu's logo was clicked.
    std::function<void()> onListen = [] {};
    // The notch was clicked while listening.
    std::function<void()> onStopListening = [] {};
    // The hover menu's gear was clicked.
    std::function<void()> onOpenSettings = [] {};
    // Builds the quick-settings card; the notch takes ownership of the view. Unset: the notch
    // offers no hover menu.
    std::function<QWidget *()> makeQuickSettings;

    // Starts watching for the pointer at the notch; called once.
    virtual void watchPointer() = 0;
    // Opens the quick-settings card under the notch, when makeQuickSettings is set.
    virtual void openQuickSettings() = 0;
    // The open shape in desktop coordinates while the notch is on screen and not folded.
    virtual std::optional<QRectF> frame() const = 0;
};
