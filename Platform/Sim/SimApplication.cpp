#include "Platform/Sim/SimApplication.h"

#include <algorithm>

SimField SimField::password() {
    SimField field;
    field.role = AXName::textField;
    field.subrole = AXName::secureTextField;
    return field;
}

SimField SimField::withText(const QString &text) {
    SimField field;
    field.value = text;
    field.selection = {text.size(), 0};
    return field;
}

QString SimField::selectedText() const {
    const qsizetype start = std::clamp<qsizetype>(selection.location, 0, value.size());
    const qsizetype length = std::clamp<qsizetype>(selection.length, 0, value.size() - start);
    return value.mid(start, length);
}

void SimField::replaceSelection(const QString &text) {
    m_undo.emplace_back(value, selection);
    const qsizetype start = std::clamp<qsizetype>(selection.location, 0, value.size());
    const qsizetype length = std::clamp<qsizetype>(selection.length, 0, value.size() - start);
    value.replace(start, length, text);
    selection = {start + text.size(), 0};
}

void SimField::setValue(const QString &text) {
    m_undo.emplace_back(value, selection);
    value = text;
    const qsizetype start = std::clamp<qsizetype>(selection.location, 0, value.size());
    selection = {start, std::clamp<qsizetype>(selection.length, 0, value.size() - start)};
}

void SimField::edit(TextRange range, const QString &text) {
    m_undo.emplace_back(value, selection);
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, value.size());
    const qsizetype length = std::clamp<qsizetype>(range.length, 0, value.size() - start);
    value.replace(start, length, text);
    selection = {start + text.size(), 0};
}

bool SimField::undo() {
    if (m_undo.empty())
        return false;
    std::tie(value, selection) = m_undo.back();
    m_undo.pop_back();
    return true;
}

SimField &SimApp::addField(SimField field) {
    m_fields.push_back(std::make_shared<SimField>(std::move(field)));
    return *m_fields.back();
}

SimField &SimApp::focusField(SimField field) {
    SimField &added = addField(std::move(field));
    focus(&added);
    return added;
}

void SimApp::focus(SimField *field) { m_focused = fieldRef(field); }

SimField *SimApp::focusedField() const { return m_focused.lock().get(); }

std::shared_ptr<SimField> SimApp::fieldRef(const SimField *field) const {
    for (const auto &f : m_fields)
        if (f.get() == field)
            return f;
    return nullptr;
}
