#pragma once

#include "Base/EnumTable.h"
#include "Platform/AudioInput.h"
#include "Platform/Desktop.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class Clock;
class X11Appearance;

// Which desktop the application runs on: the X11 session, or the simulated one (previews and
// trying the application without a display).
enum class DesktopKind { x11, sim };

template <> struct EnumTable<DesktopKind> {
    static constexpr std::array cases{
        std::pair{DesktopKind::x11, u"x11"},
        std::pair{DesktopKind::sim, u"sim"},
    };
};

// The kind the command line asks for with --desktop=x11 or --desktop=sim; x11 when it doesn't
// say. Nothing for any other value, with the message in `error`.
std::optional<DesktopKind> desktopKind(const QStringList &arguments, QString *error = nullptr);

// The desktop and the microphone the application uses, and what only the X11 desktop has.
struct MadeDesktop {
    MadeDesktop();
    MadeDesktop(MadeDesktop &&) noexcept;
    MadeDesktop &operator=(MadeDesktop &&) noexcept;
    ~MadeDesktop();

    std::unique_ptr<Desktop> desktop;
    AudioInputFactory audioInput;
    // Why there is no desktop (empty when there is one).
    QString error;
    // The session's light or dark preference, not yet started (see X11Appearance::start); none
    // where the desktop has none. Goes before the desktop it reads through.
    std::unique_ptr<X11Appearance> appearance;
    // Makes the key with this X keysym the one that plays fn; empty where the desktop has no
    // such key (the simulated one keeps fn).
    std::function<void(std::uint32_t keysym)> setDictationKey;
};

// For x11 the X session on $DISPLAY (needs the QGuiApplication) with the real microphone; for
// sim a simulated session with one frontmost application whose empty field has the focus, and a
// microphone that hears silence. `clock` must outlive the desktop.
MadeDesktop makeDesktop(DesktopKind kind, Clock &clock);
