#pragma once

#include "Platform/Desktop.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

// Borrows the clipboard for one operation and gives it back: the constructor takes a complete
// snapshot (every item, every readable type, in order), put() lends the clipboard a text, and
// restore() writes the snapshot back.
//
// restore() only writes while the clipboard still holds what was borrowed: when anyone changed it
// since (the user copied something in the meantime), the snapshot is dropped, so a fresh copy
// is never overwritten with older contents.
//
// Borrows may overlap (a second paste before the first one has given the clipboard back): a swap
// made while the clipboard still holds the text another swap put there, not yet given back,
// takes that swap's snapshot instead, so the user's own contents come back rather than our text.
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

    // Empty once restore() ran.
    const Snapshot &saved() const;

private:
    Pasteboard &m_pasteboard;
    // Shared only so that an overlapping swap can find it while this one may still restore it.
    std::shared_ptr<const Snapshot> m_saved;
    std::int64_t m_borrowed = 0; // change count of the contents we may replace
    bool m_spent = false;
};
