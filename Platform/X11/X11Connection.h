#pragma once

#include "Base/Clock.h"
#include "Base/EnumTable.h"
#include "Base/Lifetime.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>

class QSocketNotifier;

// The X11 backend's one connection to the X server: xcb, read on the main loop, never Xlib
// (blocking, with one process-wide error handler) and never Qt's own connection.
//
// Events go to listeners by kind. Extensions are queried once at open and atoms interned once.
// Requests whose outcome matters go through check() or reply(), or replyLater() where the wait
// must not hold up the main loop; errors of the others arrive as events and are logged by request
// and error code. A broken connection (the server gone) is
// logged once and told to the broken-listeners; from then on every call answers nothing or false.
class X11Connection : public QObject {
    Q_OBJECT

public:
    enum class EventKind {
        core,    // every core event but MappingNotify
        xinput,  // XInput generic events
        xfixes,  // XFixes events (selection owner changes)
        mapping, // MappingNotify
    };

    // Atoms the backend names; interned together when the connection opens. The raw strings
    // are the atom names.
    enum class Atom {
        utf8String,
        clipboard,
        targets,
        wmClass,
        wmName,
        netActiveWindow,
        netClientList,
        netSupportingWmCheck,
        netWmCmS0,
        netWmName,
        netWmPid,
        netWmStrutPartial,
        netWorkarea,
    };

    struct Extensions {
        // XInput counts only from 2.1 on (raw events whatever grabs are held); the version the
        // server answered is kept either way.
        bool xinput = false;
        int xinputMajor = 0;
        int xinputMinor = 0;
        std::uint8_t xinputOpcode = 0;
        bool xtest = false;
        bool xfixes = false;
        std::uint8_t xfixesFirstEvent = 0;
        bool shape = false;
        bool xres = false;
    };

    using Listener = std::function<void(const xcb_generic_event_t &event)>;
    using ListenerId = std::uint64_t;

    struct FreeReply {
        void operator()(void *p) const { std::free(p); }
    };
    template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

    // Opens `display` (":0"; empty: $DISPLAY). nullptr, with the reason in `error`, when it can't.
    // Needs a QCoreApplication (the socket sits on its event loop).
    static std::unique_ptr<X11Connection> open(const QString &display, QString *error = nullptr);
    ~X11Connection() override;

    // For the backend's requests. Still valid (but errored) once the connection broke.
    xcb_connection_t *xcb() const { return m_connection; }
    bool isBroken() const { return m_broken; }
    xcb_window_t root() const { return m_root; }
    const xcb_screen_t *screen() const { return m_screen; }
    const Extensions &extensions() const { return m_extensions; }

    xcb_atom_t atom(Atom atom) const {
        const auto it = m_atoms.find(atom);
        return it == m_atoms.end() ? xcb_atom_t(XCB_ATOM_NONE) : it->second;
    }
    // Any other atom, interned on first use and remembered. XCB_ATOM_NONE on a broken connection.
    xcb_atom_t atom(const QByteArray &name);
    // Interns all of `names` in one round trip, so that atom(name) answers without one later. For
    // set-up: it waits for the server.
    void intern(const QList<QByteArray> &names);
    // An atom interned before, without asking the server; nothing when it isn't known yet.
    std::optional<xcb_atom_t> knownAtom(const QByteArray &name) const;
    // Interns those of `names` not known yet without waiting: `then` runs from the main loop once
    // all of them are known (or the server refused one, or the connection broke). Dropped unrun
    // when the connection goes first.
    void internThen(const QList<QByteArray> &names, std::function<void()> then);

    ListenerId addListener(EventKind kind, Listener listener);
    ListenerId addBrokenListener(std::function<void()> listener);
    void removeListener(ListenerId id);

    // Waits for the server's verdict on a checked request: true when it succeeded. The X error
    // code of a failure goes to `errorCode`; a broken connection answers false.
    bool check(xcb_void_cookie_t cookie, std::uint8_t *errorCode = nullptr);

    // Waits for a reply (nullptr on an error or a broken connection), e.g.
    // `reply(xcb_get_input_focus_reply, xcb_get_input_focus(c.xcb()))`.
    template <typename R, typename Cookie>
    Reply<R> reply(R *(*fetch)(xcb_connection_t *, Cookie, xcb_generic_error_t **), Cookie cookie,
                   std::uint8_t *errorCode = nullptr) {
        if (m_broken) {
            xcb_discard_reply(m_connection, cookie.sequence);
            return nullptr;
        }
        xcb_generic_error_t *error = nullptr;
        Reply<R> result(fetch(m_connection, cookie, &error));
        if (errorCode)
            *errorCode = error ? error->error_code : 0;
        std::free(error);
        afterWait();
        return result;
    }

    // What an awaited reply came to.
    template <typename R> struct Answer {
        Reply<R> reply; // nullptr on an error, a broken connection or no answer in time
        std::uint8_t errorCode = 0;
        bool timedOut = false; // the server hadn't answered by the deadline
    };

    // Awaits a reply without blocking: resumes from the main loop once the reply has been read
    // off the socket, or at `until` on `clock`, after which the reply is dropped whenever it
    // comes. The server answers our own requests quickly, but not while another client holds a
    // server grab, e.g.
    // `co_await c.replyLater(clock, until, xcb_get_property_reply, xcb_get_property(c.xcb(), ...))`.
    template <typename R, typename Cookie>
    QCoro::Task<Answer<R>> replyLater(Clock &clock, Clock::Duration until,
                                      R *(*)(xcb_connection_t *, Cookie, xcb_generic_error_t **), Cookie cookie) {
        // (the fetch function only names the reply's type: xcb's own is a cast of a malloc'ed reply)
        const RawAnswer raw = co_await awaitReply(clock, until, cookie.sequence);
        Answer<R> answer;
        answer.reply.reset(static_cast<R *>(raw.reply));
        answer.errorCode = raw.errorCode;
        answer.timedOut = raw.timedOut;
        co_return answer;
    }

    // Hands the reply (nullptr on an error or a broken connection) to `then` from the main loop
    // once xcb has read it; never blocks. For answers nothing waits on, such as a kept value
    // brought up to date: there is no deadline, and `then` is dropped unrun when the connection
    // goes first.
    template <typename R, typename Cookie>
    void replyThen(R *(*)(xcb_connection_t *, Cookie, xcb_generic_error_t **), Cookie cookie,
                   std::type_identity_t<std::function<void(Reply<R>)>> then) {
        handReply(cookie.sequence, [then = std::move(then)](void *reply) { then(Reply<R>(static_cast<R *>(reply))); });
    }

    bool flush();
    // Reads what the server has sent so far, without waiting, and tells whether an event not yet
    // handed to the listeners is one `wanted` accepts. They still get it from the loop, in order.
    bool hasPendingEvent(const std::function<bool(const xcb_generic_event_t &event)> &wanted);
    // A round trip: the server has handled everything sent before.
    bool sync();

    // The server's time now, for requests that carry a timestamp (a window manager weighs an
    // activation by it): the time of a change the server makes to a window of this connection's
    // own. Nothing on a broken connection.
    std::optional<xcb_timestamp_t> serverTime();

    // XInput selections on the root window. The server keeps one mask per client, window and
    // device, so a part of the backend selecting on its own would replace another's mask. Each
    // part holds a share of event bits (1 << XCB_INPUT_RAW_MOTION ...) instead, and the root
    // selects their union for all master devices. False when the server refused the selection.
    using XInputShare = std::uint64_t;
    XInputShare addRootXInputShare(std::uint32_t bits);
    bool setRootXInputShare(XInputShare share, std::uint32_t bits);
    void removeRootXInputShare(XInputShare share);

private:
    struct ReplyWaiter;
    struct RawAnswer {
        void *reply = nullptr; // owned by the receiver
        std::uint8_t errorCode = 0;
        bool timedOut = false;
    };
    QCoro::Task<RawAnswer> awaitReply(Clock &clock, Clock::Duration until, unsigned int sequence);
    void handReply(unsigned int sequence, std::function<void(void *reply)> then);
    // Takes the waiter's reply (or error) once xcb has read it: true then. Never blocks.
    bool pollReply(ReplyWaiter &waiter);
    // Hands every reply read so far to its waiter, resumed from the main loop.
    void pollReplies();

    explicit X11Connection(xcb_connection_t *connection, int screenNumber);
    void queryExtensions();
    void internAtoms();
    // After any wait on the server: xcb may have read events into its own queue meanwhile, and
    // the socket then stays quiet. Move them out and have them dispatched.
    void afterWait();
    void collectQueued();
    void scheduleDispatch();
    void dispatchAll();
    void dispatch(const xcb_generic_event_t &event);
    void markBroken();

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    const xcb_screen_t *m_screen = nullptr;
    Extensions m_extensions;
    std::map<Atom, xcb_atom_t> m_atoms;
    QHash<QByteArray, xcb_atom_t> m_otherAtoms;
    QSocketNotifier *m_notifier = nullptr;
    QMetaObject::Connection m_aboutToBlock;
    std::deque<Reply<xcb_generic_event_t>> m_pending;
    bool m_dispatchPosted = false;
    bool m_broken = false;
    ListenerId m_nextId = 1;
    std::map<ListenerId, std::pair<EventKind, Listener>> m_listeners;
    std::map<ListenerId, std::function<void()>> m_brokenListeners;
    // Unmapped; its property changes tell the server's time.
    xcb_window_t m_timeWindow = XCB_WINDOW_NONE;

    bool selectRootXInput();
    std::map<XInputShare, std::uint32_t> m_xinputShares;
    XInputShare m_nextShare = 1;

    std::deque<std::shared_ptr<ReplyWaiter>> m_replyWaiters; // in the order their requests went
    Lifetime m_lifetime;
};

template <> struct EnumTable<X11Connection::Atom> {
    using A = X11Connection::Atom;
    static constexpr std::array cases{
        std::pair{A::utf8String, u"UTF8_STRING"},
        std::pair{A::clipboard, u"CLIPBOARD"},
        std::pair{A::targets, u"TARGETS"},
        std::pair{A::wmClass, u"WM_CLASS"},
        std::pair{A::wmName, u"WM_NAME"},
        std::pair{A::netActiveWindow, u"_NET_ACTIVE_WINDOW"},
        std::pair{A::netClientList, u"_NET_CLIENT_LIST"},
        std::pair{A::netSupportingWmCheck, u"_NET_SUPPORTING_WM_CHECK"},
        std::pair{A::netWmCmS0, u"_NET_WM_CM_S0"},
        std::pair{A::netWmName, u"_NET_WM_NAME"},
        std::pair{A::netWmPid, u"_NET_WM_PID"},
        std::pair{A::netWmStrutPartial, u"_NET_WM_STRUT_PARTIAL"},
        std::pair{A::netWorkarea, u"_NET_WORKAREA"},
    };
};
