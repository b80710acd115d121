#pragma once

#include "Indicators/Api/Morph.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <variant>

// What the indicator shows: one status with its own payload. Two states are equal when they are
// the same case with equal payloads.
class PillState {
public:
    enum class Case { listening, transforming, respelling, done, problem, notice, writing };

    // The microphone is recording.
    struct Listening {
        bool handsFree = false;
        bool operator==(const Listening &) const = default;
    };
    // An AI rewrite runs.
    struct Transforming {
        QString label;
        bool operator==(const Transforming &) const = default;
    };
    // A translation or transliteration runs; the morphs animate in the notch.
    struct Respelling {
        QString label;
        QList<Morph> morphs;
        bool operator==(const Respelling &) const = default;
    };
    // Finished, with an optional action label that invites a click.
    struct Done {
        QString text;
        std::optional<QString> action;
        bool operator==(const Done &) const = default;
    };
    // An error or refusal, with its message.
    struct Problem {
        QString text;
        bool operator==(const Problem &) const = default;
    };
    // An informational message with its own icon (a symbol name) and an optional action label.
    struct Notice {
        QString text;
        QString icon;
        std::optional<QString> action;
        bool operator==(const Notice &) const = default;
    };
    // The transcript is being finished.
    struct Writing {
        bool operator==(const Writing &) const = default;
    };

    // Alternatives in the order of Case.
    using Value = std::variant<Listening, Transforming, Respelling, Done, Problem, Notice, Writing>;

    PillState() : m_value(Writing{}) {}

    static PillState listening(bool handsFree) { return PillState(Listening{handsFree}); }
    static PillState transforming(QString label) { return PillState(Transforming{std::move(label)}); }
    static PillState respelling(QString label, QList<Morph> morphs) {
        return PillState(Respelling{std::move(label), std::move(morphs)});
    }
    static PillState done(QString text, std::optional<QString> action = std::nullopt) {
        return PillState(Done{std::move(text), std::move(action)});
    }
    static PillState problem(QString text) { return PillState(Problem{std::move(text)}); }
    static PillState notice(QString text, QString icon, std::optional<QString> action = std::nullopt) {
        return PillState(Notice{std::move(text), std::move(icon), std::move(action)});
    }
    static PillState writing() { return PillState(Writing{}); }

    Case kind() const { return static_cast<Case>(m_value.index()); }
    const Value &value() const { return m_value; }

    // The payload when the state is that case, else null.
    template <typename T> const T *as() const { return std::get_if<T>(&m_value); }

    // One line naming the case and its payload, for logs and test traces.
    QString describe() const;

    bool operator==(const PillState &) const = default;

private:
    template <typename T> explicit PillState(T value) : m_value(std::move(value)) {}

    Value m_value;
};

// The state the floating capsule draws. Each setter signals only when the value really changes.
class PillModel : public QObject {
    Q_OBJECT

public:
    explicit PillModel(QObject *parent = nullptr);

    const PillState &state() const { return m_state; }
    float level() const { return m_level; }
    bool hovering() const { return m_hovering; }

    void setState(const PillState &state);
    void setLevel(float level);
    void setHovering(bool hovering);

signals:
    void stateChanged();
    void levelChanged();
    void hoveringChanged();

private:
    PillState m_state;
    float m_level = 0;
    bool m_hovering = false;
};
