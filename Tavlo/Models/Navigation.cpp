#include "Tavlo/Models/Navigation.h"

Navigation::Navigation(QObject *parent) : QObject(parent) {}

void Navigation::setSection(Section section) {
    if (section == m_section)
        return;
    m_section = section;
    emit sectionChanged();
}

void Navigation::setPendingEdit(const std::optional<QString> &id) {
    if (id == m_pendingEdit)
        return;
    m_pendingEdit = id;
    emit pendingEditChanged();
}
