#pragma once

#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// What the application asks of the notch indicator beyond showing statuses: the hover menu's
// callbacks, the quick-settings factory, the pointer watch, the open shape's frame and the
// changes card.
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

    // The modes the application opens the notch in by itself, without a status.
    enum class Mode { peek };

    // Starts watching for the pointer at the notch; called once.
    virtual void watchPointer() = 0;
    // Opens the quick-settings card under the notch, when makeQuickSettings is set.
    virtual void openQuickSettings() = 0;
    // Keeps the hover menu and quick settings open when the pointer leaves (previews).
    virtual void setStaysOpen(bool staysOpen) = 0;
    // Opens the notch in `mode` without a tap action; false when it refuses (no notched screen).
    virtual bool show(Mode mode) = 0;
    // The open shape in desktop coordinates while the notch is on screen and not folded.
    virtual std::optional<QRectF> frame() const = 0;

    // Drops `card` out of the notch as the changes card headed `title`, with the keyboard focus;
    // the notch owns the card from then on. False when the notch can't show it (closed, and no
    // notched screen under the pointer): the card is then still the caller's.
    virtual bool openChanges(QWidget *card, const QString &title) = 0;
    virtual bool isShowingChanges() const = 0;
    // Closes the changes card, only while it is shown.
    virtual void closeChanges() = 0;
};
