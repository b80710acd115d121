#pragma once

#include "Base/Clock.h"
#include "Base/Lifetime.h"
#include "Platform/Desktop.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11SelectionReader.h"

#include <QClipboard>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class LentMimeData;

// An X selection as a pasteboard: the clipboard (CLIPBOARD), or PRIMARY, which the xterm family
// pastes and every highlight replaces; each object touches only its own. Written through Qt's
// clipboard, which serves our contents from the main loop and hears of other clients' copies
// through XFixes; another client's contents are read on our own connection, asynchronously
// with deadlines and size caps (X11SelectionReader), never through Qt's blocking reads.
// X holds one item: a write keeps the first, and the contents read back as at most one.
//
// Nothing here waits for another client: the client pasting our contents can only fetch them
// while the main loop runs, and the owner of anyone else's may be hung.
//
// Qt claims the selection with the time of the last X event it has handled, and the server
// ignores a claim older than the current owner's: another client's copy the server has and Qt
// has not heard of yet wins over our write. So each claim is confirmed on our own connection:
// after it, a mark (a property change on a window of ours) is sent, and comes back after every
// owner notice the server sent before handling it. A claim took when a notice naming Qt's window
// came between the previous mark and its own. One that was overtaken is made again once Qt has
// heard of the newer owner (its time is then at least that owner's), under the same change count:
// our contents come after the other client's, as the caller meant. The notices also tell when
// anyone else takes the selection from us, so our own contents are known without asking the
// server.
class X11Pasteboard : public QObject, public Pasteboard {
    Q_OBJECT

public:
    // The type clipboard managers read to keep contents out of their history.
    static inline const QString transientHintType = QStringLiteral("x-kde-passwordManagerHint");
    static inline const QByteArray transientHintValue = QByteArrayLiteral("secret");

    enum class Selection { clipboard, primary };

    // Needs the QGuiApplication on the X display; `connection` is on the same display.
    X11Pasteboard(X11Connection &connection, Clock &clock, Selection selection = Selection::clipboard);
    ~X11Pasteboard() override;

    // Our own contents only (nothing else can be read at once).
    QList<PasteboardItem> items() const override;
    QCoro::Task<Contents> contents() override;
    QCoro::Task<std::optional<QString>> readText() override;
    std::int64_t changeCount() const override { return m_changeCount; }
    std::int64_t write(const QList<PasteboardItem> &items, Transient transient) override;
    using Pasteboard::write;
    // Waits until the write's claim is confirmed, made again after another client's, or given up
    // at claimTimeout after the write.
    QCoro::Task<bool> landed(std::int64_t changeCount) override;
    // How often other clients asked for our contents since we wrote them; 0 once anyone else's
    // contents (or none) are on the clipboard.
    std::optional<std::int64_t> fetchCount() const override;
    // Our own contents' text only, as items().
    std::optional<QString> text() const override;
    // The owner's window is the active window or inside it (X clients own selections with a
    // window of their own, often a child of the one the window manager activates).
    bool isHeldByFocusedWindow() const override;

    // The deadlines and caps of the reads of another client's contents.
    void setReadLimits(const X11SelectionReader::Limits &limits) { m_limits = limits; }

    // How long a write may take to land, its claims made again included.
    static constexpr Clock::Duration claimTimeout = Clock::seconds(2);

private:
    // Where the last write's claim stands.
    enum class Claim {
        none,      // nothing of ours written (or cleared)
        pending,   // sent; its mark has not come back yet
        overtaken, // another client owns it: claimed again once Qt has heard of that owner
        held,      // Qt's window owns it
        lost,      // someone took it since
        failed,    // never held by the deadline
    };

    // Our own contents while they are on the clipboard, else nullptr. Answers from our own
    // write and the owner notices, without asking the server.
    LentMimeData *ours() const;
    bool settling() const { return m_claim == Claim::pending || m_claim == Claim::overtaken; }

    // Hands the last write's item to Qt, which claims the selection, and sends the mark.
    void claim();
    void claimAgain();
    void sendMark();
    void settle(Claim claim);
    // Another client's change as Qt tells it.
    void heardOfAnotherOwner();
    void onXFixes(const xcb_generic_event_t &event);
    void onCore(const xcb_generic_event_t &event);
    bool isQtsWindow(xcb_window_t window) const;
    // Resumes whoever waits for the claim to settle.
    void wakeWaiters();

    struct Settling {
        X11Pasteboard *pasteboard;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { pasteboard->m_waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };

    bool ownsSelection() const;
    xcb_atom_t selectionAtom() const;

    QClipboard *m_clipboard;
    X11Connection &m_connection;
    Clock &m_clock;
    Selection m_selection;
    QClipboard::Mode m_mode;
    std::unique_ptr<X11SelectionReader> m_reader;
    X11SelectionReader::Limits m_limits;
    QPointer<LentMimeData> m_written;
    std::int64_t m_changeCount = 0;
    bool m_inOwnChange = false;      // inside our own setMimeData or clear
    bool m_quiet = false;            // a step of ours that is no change of its own
    bool m_clearEchoPending = false; // Qt's late second notice of our clear is still to come

    // The last write, kept to claim the selection again.
    PasteboardItem m_item;
    Transient m_transient = Transient::no;
    Claim m_claim = Claim::none;
    bool m_pastDeadline = false; // the write's claimTimeout has passed: no claim is made again
    // Changes Qt told of while the claim was pending: the mark decides whether they came after
    // our contents (counted then) or before them (an owner that overtook our claim).
    std::int64_t m_heldBack = 0;
    ScheduledTimer m_deadline;
    ScheduledTimer m_retry;
    ScheduledTimer m_wake;

    // Off without XFixes on our connection or without Qt's own connection to compare owners with:
    // claims are then taken on trust.
    bool m_confirms = false;
    xcb_window_t m_markWindow = XCB_WINDOW_NONE;
    xcb_atom_t m_markProperty = XCB_ATOM_NONE;
    std::uint64_t m_marksSent = 0;
    std::uint64_t m_marksSeen = 0;
    // The selection's owner as the last notice on our connection said.
    xcb_window_t m_owner = XCB_WINDOW_NONE;
    // A notice of a claim by Qt's window came since the last mark.
    bool m_claimNoticed = false;
    // Qt's connection makes its windows' ids from this base under this mask.
    std::uint32_t m_qtIdBase = 0;
    std::uint32_t m_qtIdMask = 0;
    X11Connection::ListenerId m_fixesListener = 0;
    X11Connection::ListenerId m_coreListener = 0;

    std::vector<std::coroutine_handle<>> m_waiters;
    Lifetime m_lifetime;
};
