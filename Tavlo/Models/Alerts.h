#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// A question the application asks in a modal alert: a message, a line or two under it and the
// buttons, first one the default. All texts are plain.
struct Alert {
    QString message;
    QString informativeText;
    QStringList buttons;

    bool operator==(const Alert &) const = default;
};

// Shows alerts and waits for the answer. The real one is a message box; tests script the answers.
class Alerts {
public:
    virtual ~Alerts() = default;
    // The index of the chosen button in `alert.buttons`; none when the alert was closed without one.
    virtual std::optional<int> run(const Alert &alert) = 0;
};
