#include "Tavlo/Desktop/DesktopFactory.h"

#include "Platform/QtAudioInput.h"
#include "Platform/Sim/SimAudioInput.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/X11/X11Appearance.h"
#include "Platform/X11/X11Desktop.h"
#include "Platform/X11/X11Input.h"

using namespace Qt::StringLiterals;

std::optional<DesktopKind> desktopKind(const QStringList &arguments, QString *error) {
    const QString prefix = u"--desktop="_s;
    for (const QString &argument : arguments) {
        if (!argument.startsWith(prefix))
            continue;
        const QString value = argument.mid(prefix.size());
        if (const std::optional<DesktopKind> kind = fromString<DesktopKind>(value))
            return kind;
        if (error)
            *error = u"unknown desktop \"%1\" (x11 or sim)"_s.arg(value);
        return std::nullopt;
    }
    return DesktopKind::x11;
}

MadeDesktop::MadeDesktop() = default;
MadeDesktop::MadeDesktop(MadeDesktop &&) noexcept = default;
MadeDesktop &MadeDesktop::operator=(MadeDesktop &&) noexcept = default;
MadeDesktop::~MadeDesktop() = default;

MadeDesktop makeDesktop(DesktopKind kind, Clock &clock) {
    MadeDesktop made;
    switch (kind) {
    case DesktopKind::x11: {
        std::unique_ptr<X11Desktop> desktop = X11Desktop::create(clock, &made.error);
        if (!desktop)
            break;
        made.audioInput = [] { return std::unique_ptr<AudioInput>(std::make_unique<QtAudioInput>()); };
        made.appearance = std::make_unique<X11Appearance>(desktop->connection(), clock,
                                                          qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
        made.setDictationKey = [input = &desktop->input()](std::uint32_t keysym) { input->setFnKeysym(keysym); };
        made.desktop = std::move(desktop);
        break;
    }
    case DesktopKind::sim: {
        auto desktop = std::make_unique<SimDesktop>(clock);
        SimApp &app = desktop->launch(u"org.tavlo.SimulatedEditor"_s, u"Editor"_s);
        app.focusField();
        desktop->activate(&app);
        made.desktop = std::move(desktop);
        // Its sessions keep the device's state alive, so the device itself may go.
        made.audioInput = SimAudioInput().factory();
        break;
    }
    }
    return made;
}
