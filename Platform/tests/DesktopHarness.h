#pragma once

#include "Base/Clock.h"
#include "Platform/Desktop.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// What the desktop contract suite needs beyond Desktop.h to play the other side of the
// services: the user at the keyboard, an application with a text field, and other programs
// reading and taking the clipboard. Each backend's tests implement it over their own session
// (in memory, or a private X server with real clients), so the one suite shows that every
// backend gives the services the same world.
class DesktopHarness {
public:
    virtual ~DesktopHarness() = default;

    virtual Desktop &desktop() = 0;
    // The clock the services are given; runUntil() lets it move.
    virtual Clock &clock() = 0;

    // Brings an application to the front with its focused text field holding `text` and
    // `selection` (UTF-16 units; length 0 is a caret). Answers the application's process id.
    virtual std::int32_t focusField(const QString &text, TextRange selection) = 0;
    // What that field holds now, as the application shows it; nothing when it can't be read.
    virtual std::optional<QString> fieldText() = 0;

    // A key of the user's keyboard going down or up (stored key codes, modifiers included).
    virtual void holdKey(std::uint16_t keyCode) = 0;
    virtual void releaseKey(std::uint16_t keyCode) = 0;
    // The keys the user presses, in order, for the chord that performs `action` in that field.
    virtual QList<std::uint16_t> userChord(EditAction action) = 0;

    // The clipboard's plain text as another program reads it; nothing when it holds none.
    virtual std::optional<QString> clipboardText() = 0;
    // Another program takes the clipboard with `text`: the user copying somewhere else.
    virtual void copyElsewhere(const QString &text) = 0;

    // Lets the session and the clock run until `done` holds or `limit` has passed on the clock.
    // Answers whether `done` held.
    virtual bool runUntil(const std::function<bool()> &done, Clock::Duration limit) = 0;
};
