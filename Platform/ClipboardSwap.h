#pragma once

#include "Platform/Desktop.h"

#include <QList>
#include <QString>

#include <cstdint>

// Borrows the clipboard for one operation and gives it back: the constructor takes a complete
// snapshot (every item, every readable type, in order), put() lends the clipboard a text, and
// restore() writes the snapshot back.
//
// restore() only writes while the clipboard still holds what was borrowed: when anyone changed it
// since (the user copied something in the meantime), the snapshot is dropped, so a fresh copy
// is never overwritten with older contents.
class ClipboardSwap {
public:
    using Snapshot = QList<PasteboardItem>;

    explicit ClipboardSwap(Pasteboard &pasteboard);

    // Replaces the clipboard with `text`, marked transient so clipboard managers skip it.
    void put(const QString &text);
    // Takes the clipboard's current contents as borrowed: call it after a copy made on our
    // behalf has landed, so restore() may replace it.
    void claim();
    // Writes the snapshot back (an empty snapshot leaves the clipboard cleared) and answers true,
    // when the clipboard's change count is still the one of the borrowed contents. Otherwise
    // leaves the clipboard alone and answers false. Either way the snapshot is spent: a second
    // call does nothing and answers false.
    bool restore();

    const Snapshot &saved() const { return m_saved; }

private:
    Pasteboard &m_pasteboard;
    Snapshot m_saved;
    std::int64_t m_borrowed = 0; // change count of the contents we may replace
    bool m_spent = false;
};
