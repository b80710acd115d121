#pragma once

#include "Base/Clock.h"
#include "Base/Lifetime.h"
#include "Platform/Desktop.h"
#include "Platform/X11/X11Connection.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

// Reads a selection (CLIPBOARD, PRIMARY) from whoever owns it, on our own connection and without
// ever blocking the main loop: the owner is another program that may be slow, hung, gone or
// hostile. Every request has a deadline on the Clock, every transfer a byte cap; INCR transfers
// are followed chunk by chunk. Each target is transferred through a property of its own name on
// our window, so an answer arriving after its deadline holds that target's data and no other.
// The X server's own replies are awaited too (X11Connection::replyLater), under the same
// deadlines: a client holding a server grab can't stall the main loop either. Main thread only.
class X11SelectionReader {
public:
    struct Limits {
        Clock::Duration perRequest = Clock::milliseconds(250); // one answer (or one INCR chunk)
        Clock::Duration whole = Clock::milliseconds(750);      // a whole snapshot
        qsizetype maxBytes = qsizetype(16) << 20;              // per format and per snapshot
    };

    struct Read {
        enum class Status {
            ok,
            none,     // no owner, or the owner refused this target
            timedOut, // no answer within the deadline (also an owner that died meanwhile)
            tooLarge, // more than the cap; nothing of it is kept
            failed,   // our connection broke, or the reader went away
        };
        Status status = Status::failed;
        xcb_atom_t type = XCB_ATOM_NONE;
        int format = 8;
        QByteArray bytes;
    };

    // A selection's contents as one item under MIME-like type names ("text/plain" for the
    // text, whatever the owner offered it as). `complete` is false when the owner didn't hand
    // over something it offered (too slow, or over the caps); `missing` names those targets.
    struct Snapshot {
        PasteboardItem item;
        bool complete = true;
        QStringList missing;
        bool hadOwner = false;
    };

    X11SelectionReader(X11Connection &connection, Clock &clock);
    ~X11SelectionReader();
    X11SelectionReader(const X11SelectionReader &) = delete;
    X11SelectionReader &operator=(const X11SelectionReader &) = delete;

    // One target of `selection`, converted by its owner. Each answer (the first, and each INCR
    // chunk) has `perRequest`; `until` is the latest time on the clock the transfer may end.
    QCoro::Task<Read> read(xcb_atom_t selection, xcb_atom_t target, Clock::Duration perRequest, Clock::Duration until,
                           qsizetype maxBytes);
    // The targets the owner offers; nothing when it doesn't answer in time or has none.
    QCoro::Task<std::optional<QList<xcb_atom_t>>> targets(xcb_atom_t selection, Clock::Duration perRequest,
                                                          Clock::Duration until);
    // TARGETS, then each format worth keeping. Logs one line when something was left out.
    QCoro::Task<Snapshot> snapshot(xcb_atom_t selection, Limits limits);
    // The UTF-8 text of the selection: nothing when there is none, it isn't UTF-8, or the owner
    // didn't answer in time.
    QCoro::Task<std::optional<QString>> text(xcb_atom_t selection, Limits limits);

    // The formats a snapshot asks for, in the order it asks, from what the owner offered
    // (atom names): the text once under its best name, protocol targets left out, other image
    // encodings left out when PNG is offered. Each with the type name it is kept under.
    static QList<std::pair<QByteArray, QString>> formatsWorthKeeping(const QList<QByteArray> &offered);

private:
    struct Waiter;
    enum class Awaited { selectionNotify, propertyNewValue };
    // Suspends until our window gets the event (for `property`) or `until` passes.
    QCoro::Task<std::optional<xcb_atom_t>> await(Awaited what, xcb_atom_t selection, xcb_atom_t property,
                                                 xcb_atom_t target, Clock::Duration until);
    // Takes `property` off our window: its bytes and type, or nothing when over `maxBytes`.
    QCoro::Task<std::optional<Read>> take(xcb_atom_t property, qsizetype maxBytes, Clock::Duration until);
    // The selection's owner (XCB_WINDOW_NONE: none); nothing when the server didn't answer in time.
    QCoro::Task<std::optional<xcb_window_t>> owner(xcb_atom_t selection, Clock::Duration until);
    // Learns the names of `atoms` (all asked at once) into m_names; false when one didn't come in time.
    QCoro::Task<bool> learnNames(QList<xcb_atom_t> atoms, Clock::Duration until);
    void onEvent(const xcb_generic_event_t &event);

    X11Connection &m_connection;
    Clock &m_clock;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    X11Connection::ListenerId m_listener = 0;
    QList<std::shared_ptr<Waiter>> m_waiters; // in the order they began
    // Properties of ours that got a new value while no read awaited it: an INCR chunk can come
    // while its read still awaits the server's reply for the chunk before.
    QSet<xcb_atom_t> m_unclaimedNewValues;
    xcb_atom_t m_incr = XCB_ATOM_NONE;
    QHash<xcb_atom_t, QByteArray> m_names; // atoms live as long as the server: never forgotten
    Lifetime m_lifetime;
};
