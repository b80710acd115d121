#include "Indicators/CursorStack.h"

#include <QCursor>
#include <QGuiApplication>

#include <algorithm>

CursorStack::CursorStack(Backend &backend) : m_backend(backend) {}

CursorStack::~CursorStack() {
    if (m_applied)
        m_backend.apply(std::nullopt);
}

void CursorStack::push(Owner owner, Qt::CursorShape shape) {
    m_entries.push_back({owner, shape});
    update();
}

void CursorStack::pop(Owner owner) {
    const auto it =
        std::find_if(m_entries.rbegin(), m_entries.rend(), [&](const Entry &e) { return e.owner == owner; });
    if (it == m_entries.rend())
        return;
    m_entries.erase(std::next(it).base());
    update();
}

void CursorStack::popAll(Owner owner) {
    std::erase_if(m_entries, [&](const Entry &e) { return e.owner == owner; });
    update();
}

std::optional<Qt::CursorShape> CursorStack::top() const {
    if (m_entries.empty())
        return std::nullopt;
    return m_entries.back().shape;
}

void CursorStack::update() {
    const auto wanted = top();
    if (wanted == m_applied)
        return;
    m_applied = wanted;
    m_backend.apply(wanted);
}

OverrideCursorBackend::~OverrideCursorBackend() {
    // The application may already be gone at exit; its cursor stack went with it.
    if (m_set && qGuiApp)
        QGuiApplication::restoreOverrideCursor();
}

void OverrideCursorBackend::apply(std::optional<Qt::CursorShape> shape) {
    if (!qGuiApp)
        return;
    if (!shape) {
        if (m_set)
            QGuiApplication::restoreOverrideCursor();
        m_set = false;
    } else if (m_set) {
        QGuiApplication::changeOverrideCursor(QCursor(*shape));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(*shape));
        m_set = true;
    }
}
