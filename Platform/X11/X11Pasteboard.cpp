#include "Platform/X11/X11Pasteboard.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11SelectionReader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringDecoder>

#include <xcb/xfixes.h>

#include <utility>

using namespace Qt::StringLiterals;

// Our contents as Qt serves them: Qt reads a type from here for each request another client
// makes, which is how we learn that the paste target took our text.
class LentMimeData : public QMimeData {
public:
    std::int64_t fetches = 0;
    // Set while we read our own contents, which is no fetch.
    mutable bool ownRead = false;

protected:
    QVariant retrieveData(const QString &type, QMetaType metaType) const override {
        if (!ownRead)
            ++const_cast<LentMimeData *>(this)->fetches;
        return QMimeData::retrieveData(type, metaType);
    }
};

namespace {

struct OwnRead {
    explicit OwnRead(LentMimeData *data) : data(data) {
        if (data)
            data->ownRead = true;
    }
    ~OwnRead() {
        if (data)
            data->ownRead = false;
    }
    LentMimeData *data;
};

} // namespace

X11Pasteboard::X11Pasteboard(X11Connection &connection, Clock &clock, Selection selection)
    : m_clipboard(QGuiApplication::clipboard()), m_connection(connection), m_clock(clock), m_selection(selection),
      m_mode(selection == Selection::primary ? QClipboard::Selection : QClipboard::Clipboard),
      m_reader(std::make_unique<X11SelectionReader>(connection, clock)) {
    // Qt emits this inside our own setMimeData and clear, and once per XFixes owner change by
    // another client (a second copy by the same owner included).
    connect(m_clipboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode != m_mode || m_quiet)
            return;
        if (m_inOwnChange) {
            ++m_changeCount;
            return;
        }
        if (std::exchange(m_clearEchoPending, false))
            return;
        heardOfAnotherOwner();
    });

    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || connection.isBroken() || !connection.extensions().xfixes)
        return;
    const xcb_setup_t *qtSetup = xcb_get_setup(x11->connection());
    m_qtIdBase = qtSetup->resource_id_base;
    m_qtIdMask = qtSetup->resource_id_mask;
    xcb_connection_t *c = connection.xcb();
    m_markProperty = connection.atom(QByteArrayLiteral("_TAVLO_SELECTION_MARK"));
    m_markWindow = xcb_generate_id(c);
    // Override-redirect: no window manager ever looks at it.
    const std::uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_markWindow, connection.root(), -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                      values);
    m_fixesListener = connection.addListener(X11Connection::EventKind::xfixes,
                                             [this](const xcb_generic_event_t &event) { onXFixes(event); });
    m_coreListener = connection.addListener(X11Connection::EventKind::core,
                                            [this](const xcb_generic_event_t &event) { onCore(event); });
    // Checked, so that the server sends us the notice of every claim from here on.
    m_confirms = connection.check(xcb_xfixes_select_selection_input_checked(
        c, connection.root(), selectionAtom(),
        XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
            XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE));
}

X11Pasteboard::~X11Pasteboard() {
    m_lifetime.end();
    if (m_fixesListener)
        m_connection.removeListener(m_fixesListener);
    if (m_coreListener)
        m_connection.removeListener(m_coreListener);
    if (m_markWindow != XCB_WINDOW_NONE && !m_connection.isBroken()) {
        xcb_xfixes_select_selection_input(m_connection.xcb(), m_connection.root(), selectionAtom(), 0);
        xcb_destroy_window(m_connection.xcb(), m_markWindow);
        m_connection.flush();
    }
    // Nobody is left to settle the claim: whoever waits learns it is gone.
    wakeWaiters();
}

LentMimeData *X11Pasteboard::ours() const {
    if (!m_written || m_claim == Claim::overtaken || m_claim == Claim::lost || m_claim == Claim::failed)
        return nullptr;
    return m_written.data();
}

QList<PasteboardItem> X11Pasteboard::items() const {
    LentMimeData *data = ours();
    if (!data)
        return {};
    const OwnRead guard(data);
    PasteboardItem item;
    for (const QString &format : data->formats())
        if (const QByteArray bytes = data->data(format); !bytes.isEmpty())
            item.set(format, bytes);
    if (item.data.isEmpty())
        return {};
    return {item};
}

std::optional<QString> X11Pasteboard::text() const {
    LentMimeData *data = ours();
    if (!data || !data->hasFormat(plainTextType))
        return std::nullopt;
    const OwnRead guard(data);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(data->data(plainTextType));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QCoro::Task<Pasteboard::Contents> X11Pasteboard::contents() {
    // a write of ours still settling decides whose contents these are
    const Lifetime::Watch watch = m_lifetime.watch();
    co_await landed(m_changeCount);
    if (!watch)
        co_return Contents{{}, false};
    if (ours())
        co_return Contents{items(), true};
    const X11SelectionReader::Snapshot snapshot = co_await m_reader->snapshot(selectionAtom(), m_limits);
    Contents contents;
    contents.complete = snapshot.complete;
    if (!snapshot.item.data.isEmpty())
        contents.items.append(snapshot.item);
    co_return contents;
}

QCoro::Task<std::optional<QString>> X11Pasteboard::readText() {
    const Lifetime::Watch watch = m_lifetime.watch();
    co_await landed(m_changeCount);
    if (!watch)
        co_return std::nullopt;
    if (ours())
        co_return text();
    co_return co_await m_reader->text(selectionAtom(), m_limits);
}

std::int64_t X11Pasteboard::write(const QList<PasteboardItem> &items, Transient transient) {
    const bool wasOwner = ownsSelection();
    // a new write ends the last one's claim, settled or not
    m_deadline.cancel();
    m_retry.cancel();
    m_heldBack = 0;
    m_pastDeadline = false;
    m_inOwnChange = true;
    m_clearEchoPending = false;
    if (items.isEmpty()) {
        m_item = {};
        m_claim = Claim::none;
        // Qt only gives up a clipboard it owns: owning it for a moment lets clear() release
        // anyone else's contents too. That moment is no change of its own.
        if (!wasOwner) {
            m_quiet = true;
            m_clipboard->setMimeData(new QMimeData, m_mode);
            m_quiet = false;
        }
        m_clipboard->clear(m_mode);
        m_inOwnChange = false;
        // the moment's claim is one of ours too: the next write's mark must not take it for its own
        if (m_confirms)
            sendMark();
        // Qt tells of our own clear a second time, when the server's owner notice for it comes
        // back (a notice of a later write of ours it ignores, so a write ends the wait).
        m_clearEchoPending = true;
        m_wake.start(m_clock, Clock::Duration::zero(), [this] { wakeWaiters(); });
        return m_changeCount;
    }
    m_item = items.front();
    m_transient = transient;
    claim();
    m_inOwnChange = false;
    // whoever waits for an earlier write learns it was replaced
    m_wake.start(m_clock, Clock::Duration::zero(), [this] { wakeWaiters(); });
    if (settling())
        m_deadline.start(m_clock, claimTimeout, [this] {
            m_pastDeadline = true;
            // An overtaken claim is not made again. A mark still to come decides the claim, but
            // nobody waits for it any longer.
            if (m_claim == Claim::overtaken)
                settle(Claim::failed);
            else
                wakeWaiters();
        });
    return m_changeCount;
}

void X11Pasteboard::claim() {
    auto *data = new LentMimeData;
    for (const auto &[type, bytes] : m_item.data)
        data->setData(type, bytes);
    if (m_transient == Transient::yes)
        data->setData(transientHintType, transientHintValue);
    m_written = data;
    // Qt takes ownership and deletes it when it is replaced.
    m_clipboard->setMimeData(data, m_mode);
    if (!m_confirms) {
        m_claim = Claim::held;
        return;
    }
    // Qt reads the owner back before setMimeData returns, so its claim has reached the server:
    // the mark sent now is handled after it.
    m_claim = Claim::pending;
    sendMark();
}

void X11Pasteboard::claimAgain() {
    if (m_claim != Claim::overtaken)
        return;
    // the same write, under its change count
    m_quiet = true;
    claim();
    m_quiet = false;
}

void X11Pasteboard::sendMark() {
    // Appending nothing changes nothing, but the server still sends the notice.
    xcb_change_property(m_connection.xcb(), XCB_PROP_MODE_APPEND, m_markWindow, m_markProperty, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    ++m_marksSent;
    m_connection.flush();
}

void X11Pasteboard::onCore(const xcb_generic_event_t &event) {
    if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return;
    const auto &notify = reinterpret_cast<const xcb_property_notify_event_t &>(event);
    if (notify.window != m_markWindow || notify.atom != m_markProperty)
        return;
    // A claim that took has its owner notice between the previous mark and its own.
    ++m_marksSeen;
    const bool took = std::exchange(m_claimNoticed, false);
    // Only the last write's mark decides.
    if (m_marksSeen != m_marksSent || m_claim != Claim::pending)
        return;
    if (took) {
        // What Qt told of meanwhile came after our contents; so did an owner other than Qt's
        // window now (the user copied right after our write: that copy stays).
        m_changeCount += std::exchange(m_heldBack, 0);
        settle(isQtsWindow(m_owner) ? Claim::held : Claim::lost);
        return;
    }
    if (m_pastDeadline) {
        settle(Claim::failed);
        return;
    }
    m_claim = Claim::overtaken;
    // The owner that came first: once Qt has heard of it (it may have already), Qt's time is at
    // least that owner's and a claim takes. Its change is no change after ours.
    if (std::exchange(m_heldBack, 0) > 0)
        m_retry.start(m_clock, Clock::Duration::zero(), [this] { claimAgain(); });
}

void X11Pasteboard::heardOfAnotherOwner() {
    switch (m_claim) {
    case Claim::pending:
        ++m_heldBack;
        return;
    case Claim::overtaken:
        // Qt has heard of the owner that overtook our claim: claimed again once Qt is done
        m_retry.start(m_clock, Clock::Duration::zero(), [this] { claimAgain(); });
        return;
    default:
        ++m_changeCount;
    }
}

void X11Pasteboard::onXFixes(const xcb_generic_event_t &event) {
    if ((event.response_type & 0x7f) != m_connection.extensions().xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY)
        return;
    const auto &notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t &>(event);
    if (notify.selection != selectionAtom())
        return;
    m_owner = notify.owner;
    if (notify.subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && isQtsWindow(notify.owner))
        m_claimNoticed = true;
    // After the last mark: a change since our claim held. (Before it, the mark decides.)
    if (m_claim == Claim::held && m_marksSeen == m_marksSent && !isQtsWindow(notify.owner))
        m_claim = Claim::lost;
}

bool X11Pasteboard::isQtsWindow(xcb_window_t window) const {
    return window != XCB_WINDOW_NONE && (window & ~m_qtIdMask) == m_qtIdBase;
}

void X11Pasteboard::settle(Claim claim) {
    m_claim = claim;
    m_deadline.cancel();
    m_retry.cancel();
    if (claim == Claim::failed) {
        // someone else's contents in place of what the write answered
        ++m_changeCount;
        m_heldBack = 0;
    }
    // from the main loop, not from inside a notice's dispatch
    m_wake.start(m_clock, Clock::Duration::zero(), [this] { wakeWaiters(); });
}

void X11Pasteboard::wakeWaiters() {
    for (const std::coroutine_handle<> handle : std::exchange(m_waiters, {}))
        handle.resume();
}

QCoro::Task<bool> X11Pasteboard::landed(std::int64_t changeCount) {
    const Lifetime::Watch watch = m_lifetime.watch();
    while (settling() && !m_pastDeadline && m_changeCount == changeCount) {
        Settling wait{this};
        co_await wait;
        if (!watch)
            co_return false;
    }
    co_return m_changeCount == changeCount && (m_claim == Claim::none || (m_claim == Claim::held && ours()));
}

std::optional<std::int64_t> X11Pasteboard::fetchCount() const {
    const LentMimeData *data = ours();
    return data ? data->fetches : 0;
}

bool X11Pasteboard::ownsSelection() const {
    return m_mode == QClipboard::Selection ? m_clipboard->ownsSelection() : m_clipboard->ownsClipboard();
}

xcb_atom_t X11Pasteboard::selectionAtom() const {
    return m_selection == Selection::primary ? xcb_atom_t(XCB_ATOM_PRIMARY)
                                             : m_connection.atom(X11Connection::Atom::clipboard);
}

bool X11Pasteboard::isHeldByFocusedWindow() const {
    if (m_connection.isBroken())
        return false;
    xcb_connection_t *c = m_connection.xcb();
    const auto owner = m_connection.reply(xcb_get_selection_owner_reply, xcb_get_selection_owner(c, selectionAtom()));
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return false;
    const auto active = m_connection.reply(xcb_get_property_reply,
                                           xcb_get_property(c, 0, m_connection.root(),
                                                            m_connection.atom(X11Connection::Atom::netActiveWindow),
                                                            XCB_ATOM_WINDOW, 0, 1));
    if (!active || xcb_get_property_value_length(active.get()) < 4)
        return false;
    const xcb_window_t focused = *static_cast<const xcb_window_t *>(xcb_get_property_value(active.get()));
    if (focused == XCB_WINDOW_NONE)
        return false;
    // up from the owner's window to the root: the window manager's frames lie between
    xcb_window_t window = owner->owner;
    for (int depth = 0; depth < 32 && window != XCB_WINDOW_NONE; ++depth) {
        if (window == focused)
            return true;
        const auto tree = m_connection.reply(xcb_query_tree_reply, xcb_query_tree(c, window));
        if (!tree || tree->parent == tree->root)
            return false;
        window = tree->parent;
    }
    return false;
}
