#include "Indicators/Api/PillState.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

QString quoted(const QString &text) { return u'"' + text + u'"'; }

QString optionalQuoted(const std::optional<QString> &text) { return text ? quoted(*text) : u"none"_s; }

struct Describer {
    QString operator()(const PillState::Listening &s) const {
        return s.handsFree ? u"listening(handsFree)"_s : u"listening"_s;
    }
    QString operator()(const PillState::Transforming &s) const { return u"transforming("_s + quoted(s.label) + u')'; }
    QString operator()(const PillState::Respelling &s) const {
        QStringList pairs;
        for (const Morph &m : s.morphs)
            pairs << quoted(m.from) + u"->"_s + quoted(m.to);
        return u"respelling("_s + quoted(s.label) + u", ["_s + pairs.join(u", "_s) + u"])"_s;
    }
    QString operator()(const PillState::Done &s) const {
        return u"done("_s + quoted(s.text) + u", action: "_s + optionalQuoted(s.action) + u')';
    }
    QString operator()(const PillState::Problem &s) const { return u"problem("_s + quoted(s.text) + u')'; }
    QString operator()(const PillState::Notice &s) const {
        return u"notice("_s + quoted(s.text) + u", icon: "_s + quoted(s.icon) + u", action: "_s +
               optionalQuoted(s.action) + u')';
    }
    QString operator()(const PillState::Writing &) const { return u"writing"_s; }
};

} // namespace

QString PillState::describe() const { return std::visit(Describer{}, m_value); }

PillModel::PillModel(QObject *parent) : QObject(parent) {}

void PillModel::setState(const PillState &state) {
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

void PillModel::setLevel(float level) {
    if (level == m_level)
        return;
    m_level = level;
    emit levelChanged();
}

void PillModel::setHovering(bool hovering) {
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    emit hoveringChanged();
}
