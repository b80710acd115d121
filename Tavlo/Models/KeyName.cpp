#include "Tavlo/Models/KeyName.h"

KeyName::KeyName(const QString &text) : m_shared(std::make_shared<Notifier>()) { m_shared->text = text; }

const QString &KeyName::text() const { return m_shared->text; }

void KeyName::set(const QString &text) const {
    if (m_shared->text == text)
        return;
    m_shared->text = text;
    emit m_shared->changed();
}

KeyName::Notifier *KeyName::notifier() const { return m_shared.get(); }
