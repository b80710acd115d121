#include "Platform/ClipboardSwap.h"

ClipboardSwap::ClipboardSwap(Pasteboard &pasteboard)
    : m_pasteboard(pasteboard), m_saved(pasteboard.items()), m_borrowed(pasteboard.changeCount()) {}

void ClipboardSwap::put(const QString &text) {
    PasteboardItem item = PasteboardItem::text(text);
    item.set(Pasteboard::transientType, QByteArray());
    m_borrowed = m_pasteboard.write({item});
}

void ClipboardSwap::claim() { m_borrowed = m_pasteboard.changeCount(); }

bool ClipboardSwap::restore() {
    if (m_spent)
        return false;
    m_spent = true;
    if (m_pasteboard.changeCount() != m_borrowed) {
        m_saved.clear();
        return false;
    }
    m_pasteboard.write(m_saved);
    m_saved.clear();
    return true;
}
