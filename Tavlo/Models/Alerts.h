#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A question the application asks in a modal alert: a message, a line or two under it and the
// buttons, first one the default. All texts are plain.
struct Alert {
    QString message;
    QString informativeText;
    QStringList buttons;

    bool operator==(const Alert &) const = default;
};

// Shows alerts and hands on the answer. The real one is a message box; tests script the answers.
class Alerts {
public:
    using Answered = std::function<void(std::optional<int> choice)>;

    virtual ~Alerts() = default;
    // Shows the alert and returns; `answered` gets the index of the chosen button in
    // `alert.buttons` once the user chose, none when the alert was closed without one. Anything
    // may have happened meanwhile (and nothing is answered if the alerts go first).
    virtual void open(const Alert &alert, Answered answered) = 0;
};
