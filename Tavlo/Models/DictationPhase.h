#pragma once

#include <QString>

// Where the dictation controller is in its one dictation at a time (DictationController::Phase):
// what the tray, the pill and the menus show.
class DictationPhase {
public:
    enum class Kind { recording, idle, armed, finishing };

    static DictationPhase recording(bool handsFree) { return DictationPhase(Kind::recording, handsFree); }
    static DictationPhase idle() { return DictationPhase(Kind::idle); }
    static DictationPhase armed() { return DictationPhase(Kind::armed); }
    static DictationPhase finishing() { return DictationPhase(Kind::finishing); }

    Kind kind() const { return m_kind; }
    bool isRecording() const { return m_kind == Kind::recording; }
    // Meaningful while recording only.
    bool handsFree() const { return m_handsFree; }

    // "idle", "armed", "finishing", "recording(handsFree: true)".
    QString toString() const;
    bool operator==(const DictationPhase &) const = default;

private:
    explicit DictationPhase(Kind kind, bool handsFree = false) : m_kind(kind), m_handsFree(handsFree) {}
    Kind m_kind;
    bool m_handsFree;
};
