#pragma once

#include "Platform/Desktop.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

struct ServiceState;

// Borrows the clipboard for one operation and gives it back: take() reads the snapshot (every
// item, every readable type, in order) without blocking, put() lends the clipboard a text, and
// restore() writes the snapshot back.
//
// restore() only writes while the clipboard still holds what was borrowed: when anyone changed it
// since (the user copied something in the meantime), the snapshot is dropped, so a fresh copy
// is never overwritten with older contents.
//
// A snapshot is incomplete when the owner didn't hand over all it offered in time (on X11 its
// contents are gone once we own the clipboard). What was read is given back; when nothing was,
// there is nothing to give back and the borrowed text stays (no longer transient), never an
// empty clipboard.
//
// Borrows may overlap (a second paste before the first one has given the clipboard back): a swap
// made while the clipboard still holds the text another swap put there, not yet given back,
// takes that swap's snapshot instead, so the user's own contents come back rather than our text.
// Swaps know of each other through the ServiceState they are made with: that of the desktop whose
// pasteboard they borrow.
class ClipboardSwap {
public:
    using Snapshot = QList<PasteboardItem>;

    ClipboardSwap(ServiceState &services, Pasteboard &pasteboard);
    ClipboardSwap(ClipboardSwap &&) noexcept = default;
    ClipboardSwap &operator=(ClipboardSwap &&) noexcept = default;
    ~ClipboardSwap();

    // Reads the snapshot; await it before put(). Never blocks the main loop: a slow owner costs
    // at most the pasteboard's read deadline.
    QCoro::Task<> take();
    // Whether the snapshot holds everything the clipboard offered.
    bool isComplete() const;

    // Replaces the clipboard with `text`, marked transient so clipboard managers skip it.
    void put(const QString &text);
    // Takes the clipboard's current contents as borrowed: call it after a copy made on our
    // behalf has landed, so restore() may replace it.
    void claim();
    // Writes the snapshot back (an empty complete snapshot leaves the clipboard cleared) and
    // answers true, when the clipboard's change count is still the one of the borrowed
    // contents. Otherwise leaves the clipboard alone and answers false. Either way the snapshot
    // is spent: a second call does nothing and answers false.
    bool restore();

    // Empty once restore() ran.
    const Snapshot &saved() const;

    // Gives back every clipboard still borrowed (put or claimed, not yet restored) by the swaps
    // made with `services`, as restore() would: when the application quits during a borrow.
    static void restoreAll(ServiceState &services);

    struct State; // shared with the lists of lent and live swaps

private:
    std::shared_ptr<State> m_state;
};
