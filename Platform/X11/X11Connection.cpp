#include "Platform/X11/X11Connection.h"

#include "Base/Diagnostics.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <xcb/res.h>
#include <xcb/shape.h>
#include <xcb/xcbext.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <coroutine>
#include <vector>

struct X11Connection::ReplyWaiter {
    unsigned int sequence = 0;
    Clock *clock = nullptr;
    Clock::TimerId timer = 0;
    std::coroutine_handle<> handle;
    // Instead of a coroutine: handReply's receiver.
    std::function<void(void *reply)> then;
    bool done = false; // answered, timed out or the connection broke; resumed or about to be
    RawAnswer answer;
    ~ReplyWaiter() { std::free(answer.reply); }
};

std::unique_ptr<X11Connection> X11Connection::open(const QString &display, QString *error) {
    int screenNumber = 0;
    const QByteArray name = display.toLocal8Bit();
    xcb_connection_t *connection = xcb_connect(display.isEmpty() ? nullptr : name.constData(), &screenNumber);
    if (const int code = xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        if (error) {
            const QString shown = display.isEmpty() ? qEnvironmentVariable("DISPLAY") : display;
            *error = QStringLiteral("cannot connect to X display \"%1\" (xcb error %2)").arg(shown).arg(code);
        }
        return nullptr;
    }
    std::unique_ptr<X11Connection> result(new X11Connection(connection, screenNumber));
    if (!result->m_screen) {
        if (error)
            *error = QStringLiteral("the X display has no screen %1").arg(screenNumber);
        return nullptr;
    }
    return result;
}

X11Connection::X11Connection(xcb_connection_t *connection, int screenNumber) : m_connection(connection) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return;
    m_screen = it.data;
    m_root = m_screen->root;
    queryExtensions();
    internAtoms();

    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { dispatchAll(); });
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread()))
        m_aboutToBlock = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            // a blocking wait of someone else's may have read an awaited reply, and the socket is quiet
            pollReplies();
            collectQueued();
            scheduleDispatch();
        });
    // Events the set-up round trips read are already in xcb's queue.
    afterWait();
}

X11Connection::~X11Connection() {
    // An awaiting coroutine resumes at its deadline and finds the connection gone.
    m_lifetime.end();
    disconnect(m_aboutToBlock);
    delete m_notifier;
    m_pending.clear();
    xcb_disconnect(m_connection);
}

void X11Connection::queryExtensions() {
    for (xcb_extension_t *extension : {&xcb_input_id, &xcb_test_id, &xcb_xfixes_id, &xcb_shape_id, &xcb_res_id})
        xcb_prefetch_extension_data(m_connection, extension);
    auto present = [this](xcb_extension_t *extension) -> const xcb_query_extension_reply_t * {
        const xcb_query_extension_reply_t *data = xcb_get_extension_data(m_connection, extension);
        return data && data->present ? data : nullptr;
    };
    // Send every version request first, then collect: one round trip for all of them.
    const xcb_query_extension_reply_t *input = present(&xcb_input_id);
    const xcb_query_extension_reply_t *test = present(&xcb_test_id);
    const xcb_query_extension_reply_t *fixes = present(&xcb_xfixes_id);
    const xcb_query_extension_reply_t *shape = present(&xcb_shape_id);
    const xcb_query_extension_reply_t *res = present(&xcb_res_id);
    xcb_input_xi_query_version_cookie_t inputCookie{};
    xcb_test_get_version_cookie_t testCookie{};
    xcb_xfixes_query_version_cookie_t fixesCookie{};
    xcb_shape_query_version_cookie_t shapeCookie{};
    xcb_res_query_version_cookie_t resCookie{};
    if (input)
        inputCookie = xcb_input_xi_query_version(m_connection, 2, 2);
    if (test)
        testCookie = xcb_test_get_version(m_connection, 2, 2);
    if (fixes)
        fixesCookie = xcb_xfixes_query_version(m_connection, 5, 0);
    if (shape)
        shapeCookie = xcb_shape_query_version(m_connection);
    if (res)
        resCookie = xcb_res_query_version(m_connection, 1, 2);

    if (input) {
        if (auto r = reply(xcb_input_xi_query_version_reply, inputCookie)) {
            m_extensions.xinputMajor = r->major_version;
            m_extensions.xinputMinor = r->minor_version;
            m_extensions.xinput = r->major_version > 2 || (r->major_version == 2 && r->minor_version >= 1);
            m_extensions.xinputOpcode = input->major_opcode;
        }
    }
    if (test)
        m_extensions.xtest = reply(xcb_test_get_version_reply, testCookie) != nullptr;
    if (fixes && reply(xcb_xfixes_query_version_reply, fixesCookie)) {
        m_extensions.xfixes = true;
        m_extensions.xfixesFirstEvent = fixes->first_event;
    }
    if (shape)
        m_extensions.shape = reply(xcb_shape_query_version_reply, shapeCookie) != nullptr;
    if (res)
        m_extensions.xres = reply(xcb_res_query_version_reply, resCookie) != nullptr;
}

void X11Connection::internAtoms() {
    constexpr auto atoms = allCases<Atom>();
    std::vector<std::pair<Atom, xcb_intern_atom_cookie_t>> cookies;
    for (const Atom a : atoms) {
        const QByteArray name = toString(a).toLatin1();
        cookies.emplace_back(a, xcb_intern_atom(m_connection, 0, std::uint16_t(name.size()), name.constData()));
    }
    for (const auto &[a, cookie] : cookies) {
        if (auto r = reply(xcb_intern_atom_reply, cookie))
            m_atoms[a] = r->atom;
    }
}

xcb_atom_t X11Connection::atom(const QByteArray &name) {
    if (const auto it = m_otherAtoms.constFind(name); it != m_otherAtoms.constEnd())
        return *it;
    if (m_broken)
        return XCB_ATOM_NONE;
    auto r =
        reply(xcb_intern_atom_reply, xcb_intern_atom(m_connection, 0, std::uint16_t(name.size()), name.constData()));
    if (!r)
        return XCB_ATOM_NONE;
    m_otherAtoms.insert(name, r->atom);
    return r->atom;
}

void X11Connection::intern(const QList<QByteArray> &names) {
    if (m_broken)
        return;
    std::vector<std::pair<QByteArray, xcb_intern_atom_cookie_t>> cookies;
    for (const QByteArray &name : names)
        if (!m_otherAtoms.contains(name))
            cookies.emplace_back(name, xcb_intern_atom(m_connection, 0, std::uint16_t(name.size()), name.constData()));
    for (const auto &[name, cookie] : cookies)
        if (auto r = reply(xcb_intern_atom_reply, cookie))
            m_otherAtoms.insert(name, r->atom);
}

std::optional<xcb_atom_t> X11Connection::knownAtom(const QByteArray &name) const {
    if (const auto it = m_otherAtoms.constFind(name); it != m_otherAtoms.constEnd())
        return *it;
    return std::nullopt;
}

void X11Connection::internThen(const QList<QByteArray> &names, std::function<void()> then) {
    QList<QByteArray> unknown;
    for (const QByteArray &name : names)
        if (!m_otherAtoms.contains(name) && !unknown.contains(name))
            unknown.append(name);
    if (unknown.isEmpty() || m_broken) {
        QMetaObject::invokeMethod(this, std::move(then), Qt::QueuedConnection);
        return;
    }
    // The last reply comes last: the server answers in order.
    auto left = std::make_shared<qsizetype>(unknown.size());
    auto done = std::make_shared<std::function<void()>>(std::move(then));
    for (const QByteArray &name : unknown) {
        replyThen(xcb_intern_atom_reply, xcb_intern_atom(m_connection, 0, std::uint16_t(name.size()), name.constData()),
                  [this, name, left, done](Reply<xcb_intern_atom_reply_t> reply) {
                      if (reply)
                          m_otherAtoms.insert(name, reply->atom);
                      if (--*left == 0)
                          (*done)();
                  });
    }
}

X11Connection::ListenerId X11Connection::addListener(EventKind kind, Listener listener) {
    const ListenerId id = m_nextId++;
    m_listeners.emplace(id, std::pair{kind, std::move(listener)});
    return id;
}

X11Connection::ListenerId X11Connection::addBrokenListener(std::function<void()> listener) {
    const ListenerId id = m_nextId++;
    m_brokenListeners.emplace(id, std::move(listener));
    return id;
}

void X11Connection::removeListener(ListenerId id) {
    m_listeners.erase(id);
    m_brokenListeners.erase(id);
}

bool X11Connection::check(xcb_void_cookie_t cookie, std::uint8_t *errorCode) {
    if (errorCode)
        *errorCode = 0;
    if (m_broken)
        return false;
    Reply<xcb_generic_error_t> error(xcb_request_check(m_connection, cookie));
    if (error && errorCode)
        *errorCode = error->error_code;
    afterWait();
    return !error && !m_broken;
}

QCoro::Task<X11Connection::RawAnswer> X11Connection::awaitReply(Clock &clock, Clock::Duration until,
                                                                unsigned int sequence) {
    if (m_broken || !flush()) {
        xcb_discard_reply(m_connection, sequence);
        co_return RawAnswer{};
    }
    auto waiter = std::make_shared<ReplyWaiter>();
    waiter->sequence = sequence;
    waiter->clock = &clock;
    const bool ready = pollReply(*waiter);
    afterWait(); // the poll may have read events too
    if (!ready) {
        const Clock::Duration left = until - clock.now();
        if (left <= Clock::Duration::zero() || m_broken) {
            xcb_discard_reply(m_connection, sequence);
            co_return RawAnswer{nullptr, 0, !m_broken};
        }
        m_replyWaiters.push_back(waiter);
        // The timer holds the waiter: it may fire after the connection is gone.
        waiter->timer = clock.schedule(left, [this, w = waiter, watch = m_lifetime.watch()] {
            w->timer = 0;
            if (std::exchange(w->done, true))
                return;
            w->answer.timedOut = true;
            if (watch) {
                std::erase(m_replyWaiters, w);
                xcb_discard_reply(m_connection, w->sequence);
            }
            w->handle.resume();
        });
        // A plain pointer: g++ 12 mishandles a temporary with a destructor in a co_await expression.
        struct Suspend {
            ReplyWaiter *waiter;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> handle) { waiter->handle = handle; }
            void await_resume() const noexcept {}
        };
        co_await Suspend{waiter.get()};
    }
    co_return std::exchange(waiter->answer, RawAnswer{});
}

void X11Connection::handReply(unsigned int sequence, std::function<void(void *reply)> then) {
    auto waiter = std::make_shared<ReplyWaiter>();
    waiter->sequence = sequence;
    waiter->then = std::move(then);
    m_replyWaiters.push_back(waiter);
    // A broken connection answers nothing, from the loop all the same.
    if (m_broken || !flush())
        pollReplies();
}

bool X11Connection::pollReply(ReplyWaiter &waiter) {
    void *reply = nullptr;
    xcb_generic_error_t *error = nullptr;
    if (!xcb_poll_for_reply(m_connection, waiter.sequence, &reply, &error))
        return false;
    // An answer, an error, or nothing at all on a connection that broke meanwhile.
    waiter.answer.reply = reply;
    waiter.answer.errorCode = error ? error->error_code : 0;
    std::free(error);
    return true;
}

void X11Connection::pollReplies() {
    if (m_replyWaiters.empty())
        return;
    std::deque<std::shared_ptr<ReplyWaiter>> answered;
    for (auto it = m_replyWaiters.begin(); it != m_replyWaiters.end();) {
        // On a broken connection no reply will come: each waiter learns it now.
        if (m_broken || pollReply(**it)) {
            answered.push_back(*it);
            it = m_replyWaiters.erase(it);
        } else {
            ++it;
        }
    }
    for (const std::shared_ptr<ReplyWaiter> &w : answered) {
        w->done = true;
        if (w->then) {
            // Dropped with the connection if it goes first (the waiter frees its reply).
            QMetaObject::invokeMethod(
                this, [w] { w->then(std::exchange(w->answer.reply, nullptr)); }, Qt::QueuedConnection);
            continue;
        }
        if (w->timer)
            w->clock->cancel(std::exchange(w->timer, 0));
        // Resumed from the main loop, not from inside a dispatch or someone else's wait.
        w->clock->schedule(Clock::Duration::zero(), [w] { w->handle.resume(); });
    }
    // the polls may have read events too
    afterWait();
}

bool X11Connection::flush() {
    if (m_broken)
        return false;
    if (xcb_flush(m_connection) <= 0) {
        markBroken();
        return false;
    }
    return true;
}

bool X11Connection::hasPendingEvent(const std::function<bool(const xcb_generic_event_t &event)> &wanted) {
    if (m_broken)
        return false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
        m_pending.emplace_back(event);
    if (xcb_connection_has_error(m_connection)) {
        markBroken();
        return false;
    }
    scheduleDispatch();
    return std::any_of(m_pending.begin(), m_pending.end(), [&](const auto &event) { return wanted(*event); });
}

bool X11Connection::sync() { return reply(xcb_get_input_focus_reply, xcb_get_input_focus(m_connection)) != nullptr; }

std::optional<xcb_timestamp_t> X11Connection::serverTime() {
    if (m_broken)
        return std::nullopt;
    const xcb_atom_t property = atom(QByteArrayLiteral("_TAVLO_SERVER_TIME"));
    if (m_timeWindow == XCB_WINDOW_NONE) {
        m_timeWindow = xcb_generate_id(m_connection);
        // Override-redirect: no window manager ever looks at it.
        const std::uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_timeWindow, m_root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    }
    // Appending nothing changes nothing, but the server still stamps the notice.
    xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_timeWindow, property, XCB_ATOM_STRING, 8, 0, nullptr);
    if (!sync())
        return std::nullopt;
    // The notice came before the round trip's reply, so it waits in the queue now; nobody else
    // wants it.
    std::optional<xcb_timestamp_t> time;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        const auto &notify = reinterpret_cast<const xcb_property_notify_event_t &>(**it);
        if (((*it)->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && notify.window == m_timeWindow &&
            notify.atom == property) {
            time = notify.time;
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    return time;
}

void X11Connection::afterWait() {
    if (xcb_connection_has_error(m_connection)) {
        markBroken();
        return;
    }
    collectQueued();
    scheduleDispatch();
}

void X11Connection::collectQueued() {
    if (m_broken)
        return;
    while (xcb_generic_event_t *event = xcb_poll_for_queued_event(m_connection))
        m_pending.emplace_back(event);
}

void X11Connection::scheduleDispatch() {
    if (m_pending.empty() || m_dispatchPosted || m_broken)
        return;
    // Posted rather than called: the caller is in the middle of its own request.
    m_dispatchPosted = true;
    QMetaObject::invokeMethod(
        this, [this] { dispatchAll(); }, Qt::QueuedConnection);
}

void X11Connection::dispatchAll() {
    m_dispatchPosted = false;
    if (m_broken)
        return;
    // Queued events first: they came before anything still on the socket.
    for (;;) {
        Reply<xcb_generic_event_t> event;
        if (!m_pending.empty()) {
            event = std::move(m_pending.front());
            m_pending.pop_front();
        } else {
            event.reset(xcb_poll_for_event(m_connection));
        }
        if (!event)
            break;
        dispatch(*event);
        if (m_broken)
            return;
    }
    if (xcb_connection_has_error(m_connection))
        markBroken();
    else
        pollReplies();
}

void X11Connection::dispatch(const xcb_generic_event_t &event) {
    const std::uint8_t type = event.response_type & 0x7f;
    if (type == 0) {
        const auto &error = reinterpret_cast<const xcb_generic_error_t &>(event);
        // Only the codes: the request's arguments may carry what the user typed.
        Diagnostics::write(QStringLiteral("X11 request %1.%2 failed with error %3")
                               .arg(error.major_code)
                               .arg(error.minor_code)
                               .arg(error.error_code));
        return;
    }
    EventKind kind = EventKind::core;
    if (type == XCB_MAPPING_NOTIFY)
        kind = EventKind::mapping;
    else if (type == XCB_GE_GENERIC &&
             reinterpret_cast<const xcb_ge_generic_event_t &>(event).extension == m_extensions.xinputOpcode &&
             m_extensions.xinputOpcode != 0)
        kind = EventKind::xinput;
    else if (m_extensions.xfixes && type >= m_extensions.xfixesFirstEvent &&
             type < m_extensions.xfixesFirstEvent + XCB_XFIXES_CURSOR_NOTIFY + 1)
        kind = EventKind::xfixes;
    // Listeners may add or remove listeners: walk a copy of the ids.
    std::vector<ListenerId> ids;
    for (const auto &[id, entry] : m_listeners) {
        if (entry.first == kind)
            ids.push_back(id);
    }
    for (const ListenerId id : ids) {
        const auto it = m_listeners.find(id);
        if (it == m_listeners.end())
            continue;
        const Listener listener = it->second.second;
        listener(event);
        if (m_broken)
            return;
    }
}

void X11Connection::markBroken() {
    if (m_broken)
        return;
    m_broken = true;
    m_pending.clear();
    if (m_notifier)
        m_notifier->setEnabled(false);
    Diagnostics::write(
        QStringLiteral("X11 connection lost (xcb error %1)").arg(xcb_connection_has_error(m_connection)));
    // No reply will come: the waiters learn it now, not at their deadlines.
    pollReplies();
    auto listeners = m_brokenListeners;
    for (const auto &[id, listener] : listeners)
        listener();
}

// ---- shared root XInput selection

X11Connection::XInputShare X11Connection::addRootXInputShare(std::uint32_t bits) {
    const XInputShare share = m_nextShare++;
    m_xinputShares[share] = bits;
    selectRootXInput();
    return share;
}

bool X11Connection::setRootXInputShare(XInputShare share, std::uint32_t bits) {
    const auto it = m_xinputShares.find(share);
    if (it == m_xinputShares.end())
        return false;
    it->second = bits;
    return selectRootXInput();
}

void X11Connection::removeRootXInputShare(XInputShare share) {
    if (m_xinputShares.erase(share))
        selectRootXInput();
}

bool X11Connection::selectRootXInput() {
    if (m_broken || !m_extensions.xinput)
        return false;
    std::uint32_t bits = 0;
    for (const auto &[share, shareBits] : m_xinputShares)
        bits |= shareBits;
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, bits};
    return check(xcb_input_xi_select_events_checked(m_connection, m_root, 1, &mask.head));
}
