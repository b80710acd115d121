#pragma once

#include "Base/Clock.h"
#include "Base/Lifetime.h"
#include "Platform/Desktop.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11SelectionReader.h"

#include <QObject>

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class X11ActiveWindow;

// An X selection as a pasteboard: the clipboard (CLIPBOARD), or PRIMARY, which the xterm family
// pastes and every highlight replaces; each object touches only its own. Our contents are served
// on our own connection from an unmapped window of ours: the requests of the client pasting them
// are answered from the main loop (INCR for large contents, each transfer with a deadline), and
// another client's contents are read asynchronously with deadlines and size caps
// (X11SelectionReader). X holds one item: a write keeps the first, and the contents read back as
// at most one.
//
// Nothing here waits for another client or the server: the client pasting our contents can only
// fetch them while the main loop runs, the owner of anyone else's may be hung, and another client
// may hold a server grab.
//
// The server ignores a claim older than the current owner's, and another client's copy the server
// has may not have reached us yet. So a claim carries the time of a mark (a property change on our
// window) sent after the write: the server handled every claim it had before it, so ours is never
// older than the owner it replaces. A second mark after the claim comes back after the claim's
// owner notice, if it took. The owner notices (XFixes) also tell when anyone else takes the
// selection, so our own contents are known without asking the server.
class X11Pasteboard : public QObject, public Pasteboard {
    Q_OBJECT

public:
    // The type clipboard managers read to keep contents out of their history.
    static inline const QString transientHintType = QStringLiteral("x-kde-passwordManagerHint");
    static inline const QByteArray transientHintValue = QByteArrayLiteral("secret");

    enum class Selection { clipboard, primary };

    X11Pasteboard(X11Connection &connection, Clock &clock, Selection selection = Selection::clipboard);
    ~X11Pasteboard() override;

    // Our own contents only (nothing else can be read at once).
    QList<PasteboardItem> items() const override;
    QCoro::Task<Contents> contents() override;
    QCoro::Task<std::optional<QString>> readText() override;
    std::int64_t changeCount() const override { return m_changeCount; }
    std::int64_t write(const QList<PasteboardItem> &items, Transient transient) override;
    using Pasteboard::write;
    // Waits until the write's claim is confirmed or found to have failed, or given up at
    // claimTimeout after the write.
    QCoro::Task<bool> landed(std::int64_t changeCount) override;
    // How often the client of the active window asked for our contents since we wrote them; 0
    // once anyone else's contents (or none) are on the clipboard. Another client's fetch is no
    // paste: a clipboard manager fetches every new owner's contents. Where the active window isn't
    // known, every client's fetch counts.
    std::optional<std::int64_t> fetchCount() const override;
    // Our own contents' text only, as items().
    std::optional<QString> text() const override;
    // The clipboard only: ICCCM's SAVE_TARGETS to the owner of CLIPBOARD_MANAGER, with the data
    // targets of what we serve.
    QCoro::Task<bool> handOverAtQuit(Clock::Duration timeout) override;
    // The owner's window is the active window or inside it (X clients own selections with a
    // window of their own, often a child of the one the window manager activates). Asked of the
    // server within focusedOwnerTimeout; the active window comes from what is followed where that
    // is known.
    QCoro::Task<bool> isHeldByFocusedWindow() override;
    // The active window then comes from what `followed` knows, whenever it knows it, instead of a
    // read of the root's property. It outlives this.
    void setFollowed(const X11ActiveWindow *followed) { m_followed = followed; }

    // The deadlines and caps of the reads of another client's contents.
    void setReadLimits(const X11SelectionReader::Limits &limits) { m_limits = limits; }

    // How long a write may take to land.
    static constexpr Clock::Duration claimTimeout = Clock::seconds(2);
    // How long the server may take over the whole of isHeldByFocusedWindow(). It answers at once
    // unless another client holds a server grab; the user waits on this after the transform
    // shortcut, as on each request of the read of the highlight that follows (a read's
    // perRequest).
    static constexpr Clock::Duration focusedOwnerTimeout = Clock::milliseconds(250);

    // The deadlines and sizes of the transfers to the clients that paste our contents.
    struct ServeLimits {
        // A requestor has this long to take each part of an INCR transfer, else it is dropped.
        Clock::Duration perChunk = Clock::seconds(5);
        // Contents over this many bytes go by INCR in parts of this size; 0: the largest request
        // the server takes, less headroom.
        qsizetype incrAbove = 0;
    };
    void setServeLimits(const ServeLimits &limits);

private:
    // Where the last write's claim stands.
    enum class Claim {
        none,    // nothing of ours written (or cleared)
        pending, // its time or its confirmation has not come back yet
        held,    // our window owns it
        lost,    // someone took it since, or took it first
        failed,  // never held by the deadline
    };

    // What a write put there, as served; transfers keep the one they began with.
    struct Served {
        PasteboardItem item;
        bool transient = false;
        QList<xcb_atom_t> typeAtoms; // of item.data's types, in order; none where interning failed
    };
    struct Transfer;
    struct Conversion;

    // Our own contents while they are on the selection, else nullptr. Answers from our own
    // write and the owner notices, without asking the server.
    const Served *ours() const;
    bool settling() const { return m_claim == Claim::pending; }
    // Polls `done` on the clock until it holds (true) or `deadline` passes, the connection breaks or
    // we go (false): what it waits for is settled by the loop meanwhile.
    QCoro::Task<bool> waitUntil(std::function<bool()> done, Clock::Duration deadline);
    static constexpr Clock::Duration quitPoll = Clock::milliseconds(5);

    void sendMark(std::uint64_t *which);
    // Claims the selection with the time of the write's mark, once its types' atoms are known.
    void claimIfReady();
    void settle(Claim claim);
    void onXFixes(const xcb_generic_event_t &event);
    void onCore(const xcb_generic_event_t &event);
    void onMark(const xcb_property_notify_event_t &notify);
    void onRequest(const xcb_selection_request_event_t &request);
    // Another client takes the selection from us (or someone took it first).
    void heardOfAnotherOwner();
    // Resumes whoever waits for the claim to settle.
    void wakeWaiters();

    // Puts `target` of `served` into `property` on `requestor`: false when we don't have it.
    // Contents too large for one request are left in `incr`, to go by INCR.
    // Whether `requestor` is a window of the active window's client (or that window isn't known).
    bool isActiveClients(xcb_window_t requestor) const;
    bool convert(const std::shared_ptr<const Served> &served, xcb_window_t requestor, xcb_atom_t target,
                 xcb_atom_t property, std::vector<std::shared_ptr<Transfer>> &incr);
    std::optional<Conversion> conversionOf(const Served &served, xcb_atom_t target) const;
    void answerMultiple(const std::shared_ptr<const Served> &served, const xcb_selection_request_event_t &request,
                        const xcb_get_property_reply_t *pairs);
    // Tells the requestor its answer is in `property` (None: refused), once `incr` have begun.
    void answer(const xcb_selection_request_event_t &request, xcb_atom_t property,
                std::vector<std::shared_ptr<Transfer>> incr);
    static void notifyRequestor(xcb_connection_t *c, const xcb_selection_request_event_t &request, xcb_atom_t property);
    void restartDeadline(const std::shared_ptr<Transfer> &transfer);
    void onPropertyDeleted(const xcb_property_notify_event_t &notify);
    void endTransfer(const std::shared_ptr<Transfer> &transfer, bool windowGone);
    qsizetype incrThreshold() const;

    struct Settling {
        X11Pasteboard *pasteboard;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { pasteboard->m_waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };

    xcb_atom_t selectionAtom() const;
    // A name interned at set-up (or before): never asks the server.
    xcb_atom_t atom(const QByteArray &name) const;

    X11Connection &m_connection;
    Clock &m_clock;
    Selection m_selection;
    const X11ActiveWindow *m_followed = nullptr;
    std::unique_ptr<X11SelectionReader> m_reader;
    X11SelectionReader::Limits m_limits;
    ServeLimits m_serveLimits;
    std::int64_t m_changeCount = 0;

    // The last write, while it is ours to serve (also while its claim settles).
    std::shared_ptr<Served> m_served;
    std::int64_t m_fetches = 0;
    Claim m_claim = Claim::none;
    bool m_pastDeadline = false;               // the write's claimTimeout has passed: nobody waits any longer
    bool m_atomsKnown = false;                 // the write's types are interned
    std::optional<xcb_timestamp_t> m_markTime; // the write's mark came back at this time
    bool m_claimSent = false;
    // Our claim's owner notice came (our claim took).
    bool m_claimNoticed = false;
    // The time of our last claim that went to the server; requests from before it are refused.
    xcb_timestamp_t m_claimTime = XCB_CURRENT_TIME;
    // Clears of ours whose owner notice is still to come: no change by anyone else.
    int m_clearsUnheard = 0;
    ScheduledTimer m_deadline;
    ScheduledTimer m_wake;

    // Off without XFixes on our connection: the claims are then taken on trust.
    bool m_confirms = false;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_markProperty = XCB_ATOM_NONE;
    std::uint64_t m_marksSent = 0;
    std::uint64_t m_marksSeen = 0;
    std::uint64_t m_timeMark = 0;    // the mark whose time the last write's claim takes
    std::uint64_t m_confirmMark = 0; // the mark after that claim
    X11Connection::ListenerId m_fixesListener = 0;
    X11Connection::ListenerId m_coreListener = 0;
    qsizetype m_maxRequestBytes = 0;

    // The clipboard manager's answer to our SAVE_TARGETS, once it came: whether it took the contents.
    std::optional<bool> m_saved;

    std::vector<std::shared_ptr<Transfer>> m_transfers;
    std::vector<std::coroutine_handle<>> m_waiters;
    Lifetime m_lifetime;
};
