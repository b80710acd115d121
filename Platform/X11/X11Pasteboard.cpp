#include "Platform/X11/X11Pasteboard.h"

#include "Platform/X11/X11ActiveWindow.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11SelectionReader.h"

#include <QStringDecoder>

#include <xcb/xfixes.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QByteArray targetsName = QByteArrayLiteral("TARGETS");
const QByteArray timestampName = QByteArrayLiteral("TIMESTAMP");
const QByteArray multipleName = QByteArrayLiteral("MULTIPLE");
const QByteArray incrName = QByteArrayLiteral("INCR");
const QByteArray atomPairName = QByteArrayLiteral("ATOM_PAIR");
const QByteArray textName = QByteArrayLiteral("TEXT");
const QByteArray utf8StringName = QByteArrayLiteral("UTF8_STRING");
const QByteArray plainUtf8Name = QByteArrayLiteral("text/plain;charset=utf-8");
const QByteArray markName = QByteArrayLiteral("_TAVLO_SELECTION_MARK");
const QByteArray clipboardManagerName = QByteArrayLiteral("CLIPBOARD_MANAGER");
const QByteArray saveTargetsName = QByteArrayLiteral("SAVE_TARGETS");
const QByteArray saveName = QByteArrayLiteral("_TAVLO_SAVE_TARGETS");

// ChangeProperty's own fields, and then some: what a part of an INCR transfer leaves of a request.
constexpr qsizetype requestHeadroom = 4096;

// The text as Latin-1 (ICCCM's STRING), when every character has one.
std::optional<QByteArray> latin1Of(const QByteArray &utf8) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(utf8);
    if (decoder.hasError())
        return std::nullopt;
    for (const QChar c : text)
        if (c.unicode() > 0xff)
            return std::nullopt;
    return text.toLatin1();
}

QByteArray atomBytes(const QList<xcb_atom_t> &atoms) {
    return QByteArray(reinterpret_cast<const char *>(atoms.constData()), atoms.size() * qsizetype(sizeof(xcb_atom_t)));
}

} // namespace

// What one target of our contents comes to.
struct X11Pasteboard::Conversion {
    xcb_atom_t type = XCB_ATOM_NONE;
    std::uint8_t format = 8;
    QByteArray bytes;
    bool isData = true; // the contents themselves, not TARGETS or TIMESTAMP: a fetch
};

// One INCR transfer to a requestor: each part goes once the requestor deleted the one before.
struct X11Pasteboard::Transfer {
    xcb_window_t requestor = XCB_WINDOW_NONE;
    xcb_atom_t property = XCB_ATOM_NONE;
    Conversion conversion;
    qsizetype sent = 0;
    // Our own event mask on the requestor's window before the transfer, put back after it.
    std::uint32_t previousMask = 0;
    ScheduledTimer deadline;
};

X11Pasteboard::X11Pasteboard(X11Connection &connection, Clock &clock, Selection selection)
    : m_connection(connection), m_clock(clock), m_selection(selection),
      m_reader(std::make_unique<X11SelectionReader>(connection, clock)) {
    if (connection.isBroken())
        return;
    xcb_connection_t *c = connection.xcb();
    connection.intern({targetsName, timestampName, multipleName, incrName, atomPairName, textName, utf8StringName,
                       plainUtf8Name, markName, clipboardManagerName, saveTargetsName, saveName,
                       transientHintType.toLatin1(), Pasteboard::plainTextType.toLatin1()});
    m_markProperty = atom(markName);
    m_maxRequestBytes = qsizetype(xcb_get_maximum_request_length(c)) * 4;
    m_window = xcb_generate_id(c);
    // Override-redirect: no window manager ever looks at it.
    const std::uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, connection.root(), -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                      values);
    m_coreListener = connection.addListener(X11Connection::EventKind::core,
                                            [this](const xcb_generic_event_t &event) { onCore(event); });
    if (!connection.extensions().xfixes) {
        connection.flush();
        return;
    }
    m_fixesListener = connection.addListener(X11Connection::EventKind::xfixes,
                                             [this](const xcb_generic_event_t &event) { onXFixes(event); });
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
    if (m_window != XCB_WINDOW_NONE && !m_connection.isBroken()) {
        xcb_connection_t *c = m_connection.xcb();
        // With our last claim's time (a write still pending may stand on it): a later owner's
        // claim stays.
        if (m_claimTime != XCB_CURRENT_TIME && (m_claim == Claim::pending || m_claim == Claim::held))
            xcb_set_selection_owner(c, XCB_WINDOW_NONE, selectionAtom(), m_claimTime);
        for (const auto &transfer : std::exchange(m_transfers, {}))
            xcb_change_window_attributes(c, transfer->requestor, XCB_CW_EVENT_MASK, &transfer->previousMask);
        if (m_confirms)
            xcb_xfixes_select_selection_input(c, m_connection.root(), selectionAtom(), 0);
        xcb_destroy_window(c, m_window);
        m_connection.flush();
    }
    // Nobody is left to settle the claim: whoever waits learns it is gone.
    wakeWaiters();
}

void X11Pasteboard::setServeLimits(const ServeLimits &limits) { m_serveLimits = limits; }

xcb_atom_t X11Pasteboard::atom(const QByteArray &name) const {
    return m_connection.knownAtom(name).value_or(XCB_ATOM_NONE);
}

const X11Pasteboard::Served *X11Pasteboard::ours() const {
    if (!m_served || (m_claim != Claim::pending && m_claim != Claim::held))
        return nullptr;
    return m_served.get();
}

QList<PasteboardItem> X11Pasteboard::items() const {
    const Served *served = ours();
    if (!served)
        return {};
    PasteboardItem item = served->item;
    if (served->transient)
        item.set(transientHintType, transientHintValue);
    return {item};
}

std::optional<QString> X11Pasteboard::text() const {
    const Served *served = ours();
    if (!served)
        return std::nullopt;
    const std::optional<QByteArray> bytes = served->item.value(plainTextType);
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*bytes);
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
    // a new write ends the last one's claim, settled or not
    m_deadline.cancel();
    m_pastDeadline = false;
    m_markTime.reset();
    m_claimSent = false;
    m_claimNoticed = false;
    m_timeMark = 0;
    m_confirmMark = 0;
    m_fetches = 0;
    ++m_changeCount;
    // whoever waits for an earlier write learns it was replaced
    m_wake.start(m_clock, Clock::Duration::zero(), [this] { wakeWaiters(); });
    if (m_connection.isBroken() || m_window == XCB_WINDOW_NONE) {
        m_served.reset();
        m_claim = items.isEmpty() ? Claim::none : Claim::failed;
        return m_changeCount;
    }
    if (items.isEmpty()) {
        m_served.reset();
        m_claim = Claim::none;
        // Anyone's contents, as they are when the server gets this.
        xcb_set_selection_owner(m_connection.xcb(), XCB_WINDOW_NONE, selectionAtom(), XCB_CURRENT_TIME);
        if (m_confirms)
            ++m_clearsUnheard;
        m_connection.flush();
        return m_changeCount;
    }
    auto served = std::make_shared<Served>();
    served->item = items.front();
    served->transient = transient == Transient::yes;
    QList<QByteArray> names;
    for (const auto &entry : served->item.data)
        names.append(entry.first.toUtf8());
    const auto fillAtoms = [this](Served &s) {
        s.typeAtoms.clear();
        for (const auto &entry : s.item.data)
            s.typeAtoms.append(m_connection.knownAtom(entry.first.toUtf8()).value_or(XCB_ATOM_NONE));
    };
    m_atomsKnown = std::all_of(names.begin(), names.end(),
                               [&](const QByteArray &name) { return m_connection.knownAtom(name).has_value(); });
    if (m_atomsKnown) {
        fillAtoms(*served);
    } else {
        // Sent before the mark, so the answers are mostly in by the time it comes back.
        m_connection.internThen(names,
                                [this, fillAtoms, watch = m_lifetime.watch(), weak = std::weak_ptr<Served>(served)] {
                                    const std::shared_ptr<Served> s = weak.lock();
                                    if (!watch || !s || s != m_served)
                                        return;
                                    fillAtoms(*s);
                                    m_atomsKnown = true;
                                    claimIfReady();
                                });
    }
    m_served = std::move(served);
    m_claim = Claim::pending;
    sendMark(&m_timeMark);
    m_deadline.start(m_clock, claimTimeout, [this] {
        // A mark still to come decides the claim, but nobody waits for it any longer.
        m_pastDeadline = true;
        wakeWaiters();
    });
    return m_changeCount;
}

void X11Pasteboard::sendMark(std::uint64_t *which) {
    // Appending nothing changes nothing, but the server still sends the notice, with its time.
    xcb_change_property(m_connection.xcb(), XCB_PROP_MODE_APPEND, m_window, m_markProperty, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    *which = ++m_marksSent;
    m_connection.flush();
}

void X11Pasteboard::claimIfReady() {
    if (m_claim != Claim::pending || m_claimSent || !m_markTime || !m_atomsKnown || m_connection.isBroken())
        return;
    m_claimSent = true;
    m_claimNoticed = false;
    m_claimTime = *m_markTime;
    xcb_set_selection_owner(m_connection.xcb(), m_window, selectionAtom(), m_claimTime);
    // Comes back after the claim's owner notice, if the claim took.
    sendMark(&m_confirmMark);
}

void X11Pasteboard::onMark(const xcb_property_notify_event_t &notify) {
    const std::uint64_t seen = ++m_marksSeen;
    if (m_claim != Claim::pending)
        return;
    if (seen == m_timeMark && !m_claimSent) {
        m_markTime = notify.time;
        claimIfReady();
        return;
    }
    if (seen == m_confirmMark && m_claimSent) {
        // Without owner notices the claim is taken on trust. With them, none for our claim means
        // another client claimed it with a later time between our mark and our claim: a copy made
        // after our write, which stays.
        settle(m_confirms ? Claim::failed : Claim::held);
    }
}

void X11Pasteboard::onXFixes(const xcb_generic_event_t &event) {
    if ((event.response_type & 0x7f) != m_connection.extensions().xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY)
        return;
    const auto &notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t &>(event);
    if (notify.selection != selectionAtom())
        return;
    if (notify.owner == m_window) {
        // Ours; after the claim went out, the claim's own (an earlier claim's came before the mark
        // it was sent after).
        if (notify.subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && m_claim == Claim::pending &&
            m_claimSent && !m_claimNoticed) {
            m_claimNoticed = true;
            // the claims heard of before it were older: ours replaced them
            settle(Claim::held);
        }
        return;
    }
    if (notify.owner == XCB_WINDOW_NONE && notify.subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
        m_clearsUnheard > 0) {
        --m_clearsUnheard;
        return;
    }
    heardOfAnotherOwner();
}

void X11Pasteboard::heardOfAnotherOwner() {
    switch (m_claim) {
    case Claim::pending:
        // Before our claim's notice: a claim the server had before ours, which ours replaces. If
        // ours never takes, its failure is the change.
        return;
    case Claim::held:
        m_claim = Claim::lost;
        ++m_changeCount;
        return;
    default:
        ++m_changeCount;
    }
}

void X11Pasteboard::settle(Claim claim) {
    m_claim = claim;
    m_deadline.cancel();
    if (claim == Claim::failed) {
        // someone else's contents in place of what the write answered
        ++m_changeCount;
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

std::optional<std::int64_t> X11Pasteboard::fetchCount() const { return ours() ? m_fetches : 0; }

xcb_atom_t X11Pasteboard::selectionAtom() const {
    return m_selection == Selection::primary ? xcb_atom_t(XCB_ATOM_PRIMARY)
                                             : m_connection.atom(X11Connection::Atom::clipboard);
}

// ---- serving our contents

void X11Pasteboard::onCore(const xcb_generic_event_t &event) {
    switch (event.response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto &notify = reinterpret_cast<const xcb_property_notify_event_t &>(event);
        if (notify.window == m_window && notify.atom == m_markProperty)
            onMark(notify);
        else if (notify.state == XCB_PROPERTY_DELETE && !m_transfers.empty())
            onPropertyDeleted(notify);
        return;
    }
    case XCB_SELECTION_NOTIFY: {
        const auto &notify = reinterpret_cast<const xcb_selection_notify_event_t &>(event);
        if (notify.requestor == m_window && notify.selection == atom(clipboardManagerName))
            m_saved = notify.property != XCB_ATOM_NONE;
        return;
    }
    case XCB_SELECTION_REQUEST: {
        const auto &request = reinterpret_cast<const xcb_selection_request_event_t &>(event);
        if (request.owner == m_window && request.selection == selectionAtom())
            onRequest(request);
        return;
    }
    case XCB_SELECTION_CLEAR: {
        const auto &clear = reinterpret_cast<const xcb_selection_clear_event_t &>(event);
        // With owner notices, the other client's notice tells (and counts the change).
        if (clear.owner == m_window && clear.selection == selectionAtom() && !m_confirms && m_claim == Claim::held) {
            m_claim = Claim::lost;
            ++m_changeCount;
        }
        return;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto &destroyed = reinterpret_cast<const xcb_destroy_notify_event_t &>(event);
        for (const auto &transfer : std::vector(m_transfers))
            if (transfer->requestor == destroyed.window)
                endTransfer(transfer, true);
        return;
    }
    default:
        return;
    }
}

std::optional<X11Pasteboard::Conversion> X11Pasteboard::conversionOf(const Served &served, xcb_atom_t target) const {
    const xcb_atom_t utf8String = m_connection.atom(X11Connection::Atom::utf8String);
    const std::optional<QByteArray> text = served.item.value(plainTextType);
    const std::optional<QByteArray> string =
        served.item.value(u"STRING"_s) ? served.item.value(u"STRING"_s) : (text ? latin1Of(*text) : std::nullopt);
    if (target == m_connection.atom(X11Connection::Atom::targets)) {
        QList<xcb_atom_t> targets{target, atom(timestampName), atom(multipleName)};
        if (text)
            targets << utf8String << atom(plainUtf8Name);
        if (string)
            targets << XCB_ATOM_STRING;
        if (text || string)
            targets << atom(textName);
        targets << served.typeAtoms;
        if (served.transient)
            targets << atom(transientHintType.toLatin1());
        QList<xcb_atom_t> unique;
        for (const xcb_atom_t a : targets)
            if (a != XCB_ATOM_NONE && !unique.contains(a))
                unique.append(a);
        return Conversion{XCB_ATOM_ATOM, 32, atomBytes(unique), false};
    }
    if (target == atom(timestampName))
        return Conversion{XCB_ATOM_INTEGER, 32,
                          QByteArray(reinterpret_cast<const char *>(&m_claimTime), sizeof m_claimTime), false};
    for (qsizetype i = 0; i < served.typeAtoms.size() && i < served.item.data.size(); ++i)
        if (served.typeAtoms[i] == target && target != XCB_ATOM_NONE)
            return Conversion{target, 8, served.item.data[i].second, true};
    if (served.transient && target == atom(transientHintType.toLatin1()))
        return Conversion{target, 8, transientHintValue, true};
    if (text && (target == utf8String || target == atom(plainUtf8Name)))
        return Conversion{target, 8, *text, true};
    if (string && target == XCB_ATOM_STRING)
        return Conversion{XCB_ATOM_STRING, 8, *string, true};
    // The owner picks TEXT's encoding, and names it in the type.
    if (target == atom(textName)) {
        if (string)
            return Conversion{XCB_ATOM_STRING, 8, *string, true};
        if (text)
            return Conversion{utf8String, 8, *text, true};
    }
    return std::nullopt;
}

qsizetype X11Pasteboard::incrThreshold() const {
    if (m_serveLimits.incrAbove > 0)
        return m_serveLimits.incrAbove;
    return std::max<qsizetype>(m_maxRequestBytes - requestHeadroom, 1024);
}

void X11Pasteboard::notifyRequestor(xcb_connection_t *c, const xcb_selection_request_event_t &request,
                                    xcb_atom_t property) {
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    // SendEvent takes a whole event's 32 bytes.
    char event[32] = {};
    static_assert(sizeof notify <= sizeof event);
    std::memcpy(event, &notify, sizeof notify);
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event);
}

void X11Pasteboard::onRequest(const xcb_selection_request_event_t &request) {
    xcb_connection_t *c = m_connection.xcb();
    const std::shared_ptr<const Served> served = ours() ? m_served : nullptr;
    // A request from before our claim asks for an earlier owner's contents.
    const bool tooOld = request.time != XCB_CURRENT_TIME && request.time < m_claimTime;
    // An obsolete requestor names no property: the target is used.
    const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
    const auto refuse = [&] {
        notifyRequestor(c, request, XCB_ATOM_NONE);
        m_connection.flush();
    };
    if (!served || tooOld)
        return refuse();
    if (request.target == atom(multipleName)) {
        if (request.property == XCB_ATOM_NONE)
            return refuse();
        // The pairs of targets and properties wait on the requestor's window.
        m_connection.replyThen(
            xcb_get_property_reply,
            xcb_get_property(c, 0, request.requestor, request.property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
            [this, served, request, watch = m_lifetime.watch()](X11Connection::Reply<xcb_get_property_reply_t> pairs) {
                if (!watch || m_connection.isBroken())
                    return;
                answerMultiple(served, request, pairs.get());
            });
        return;
    }
    std::vector<std::shared_ptr<Transfer>> incr;
    if (!convert(served, request.requestor, request.target, property, incr))
        return refuse();
    answer(request, property, std::move(incr));
}

void X11Pasteboard::answerMultiple(const std::shared_ptr<const Served> &served,
                                   const xcb_selection_request_event_t &request,
                                   const xcb_get_property_reply_t *pairs) {
    QList<xcb_atom_t> list;
    if (pairs && pairs->format == 32) {
        const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(pairs));
        list = QList<xcb_atom_t>(values, values + xcb_get_property_value_length(pairs) / 4);
    }
    list.resize(list.size() / 2 * 2);
    if (list.isEmpty()) {
        notifyRequestor(m_connection.xcb(), request, XCB_ATOM_NONE);
        m_connection.flush();
        return;
    }
    std::vector<std::shared_ptr<Transfer>> incr;
    for (qsizetype i = 0; i < list.size(); i += 2)
        if (list[i + 1] == XCB_ATOM_NONE || !convert(served, request.requestor, list[i], list[i + 1], incr))
            list[i + 1] = XCB_ATOM_NONE; // refused
    xcb_change_property(m_connection.xcb(), XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                        atom(atomPairName), 32, std::uint32_t(list.size()), list.constData());
    answer(request, request.property, std::move(incr));
}

bool X11Pasteboard::isActiveClients(xcb_window_t requestor) const {
    const std::optional<xcb_window_t> active = m_followed ? m_followed->activeWindow() : std::nullopt;
    if (!active || *active == XCB_WINDOW_NONE)
        return true;
    // A window's id holds its client's id in the bits above the server's resource mask.
    const std::uint32_t clientBits = ~xcb_get_setup(m_connection.xcb())->resource_id_mask;
    return (requestor & clientBits) == (*active & clientBits);
}

bool X11Pasteboard::convert(const std::shared_ptr<const Served> &served, xcb_window_t requestor, xcb_atom_t target,
                            xcb_atom_t property, std::vector<std::shared_ptr<Transfer>> &incr) {
    std::optional<Conversion> conversion = conversionOf(*served, target);
    if (!conversion)
        return false;
    if (conversion->isData && served == m_served && isActiveClients(requestor))
        ++m_fetches;
    if (conversion->bytes.size() > incrThreshold()) {
        auto transfer = std::make_shared<Transfer>();
        transfer->requestor = requestor;
        transfer->property = property;
        transfer->conversion = std::move(*conversion);
        incr.push_back(std::move(transfer));
        return true;
    }
    const int unit = conversion->format / 8;
    xcb_change_property(m_connection.xcb(), XCB_PROP_MODE_REPLACE, requestor, property, conversion->type,
                        conversion->format, std::uint32_t(conversion->bytes.size() / unit),
                        conversion->bytes.constData());
    return true;
}

void X11Pasteboard::answer(const xcb_selection_request_event_t &request, xcb_atom_t property,
                           std::vector<std::shared_ptr<Transfer>> incr) {
    if (incr.empty()) {
        notifyRequestor(m_connection.xcb(), request, property);
        m_connection.flush();
        return;
    }
    // The parts go as the requestor deletes each: we hear of it through property changes on its
    // window, selected on top of whatever our connection already has there.
    const auto begin = [this, request, property, incr](std::uint32_t previousMask) {
        xcb_connection_t *c = m_connection.xcb();
        const std::uint32_t mask = previousMask | XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &mask);
        for (const std::shared_ptr<Transfer> &transfer : incr) {
            transfer->previousMask = previousMask;
            const auto size = std::uint32_t(transfer->conversion.bytes.size());
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, transfer->requestor, transfer->property, atom(incrName), 32,
                                1, &size);
            m_transfers.push_back(transfer);
            restartDeadline(transfer);
        }
        notifyRequestor(c, request, property);
        m_connection.flush();
    };
    const auto running = std::find_if(m_transfers.begin(), m_transfers.end(),
                                      [&](const auto &t) { return t->requestor == request.requestor; });
    if (running != m_transfers.end())
        return begin((*running)->previousMask);
    m_connection.replyThen(
        xcb_get_window_attributes_reply, xcb_get_window_attributes(m_connection.xcb(), request.requestor),
        [this, begin, watch = m_lifetime.watch()](X11Connection::Reply<xcb_get_window_attributes_reply_t> attributes) {
            // No answer: the requestor's window is gone.
            if (watch && attributes && !m_connection.isBroken())
                begin(attributes->your_event_mask);
        });
}

void X11Pasteboard::restartDeadline(const std::shared_ptr<Transfer> &transfer) {
    // A requestor that stops taking the parts is dropped.
    transfer->deadline.start(m_clock, m_serveLimits.perChunk, [this, weak = std::weak_ptr<Transfer>(transfer)] {
        if (const std::shared_ptr<Transfer> t = weak.lock())
            endTransfer(t, false);
    });
}

void X11Pasteboard::onPropertyDeleted(const xcb_property_notify_event_t &notify) {
    const auto it = std::find_if(m_transfers.begin(), m_transfers.end(), [&](const auto &t) {
        return t->requestor == notify.window && t->property == notify.atom;
    });
    if (it == m_transfers.end())
        return;
    const std::shared_ptr<Transfer> transfer = *it;
    const Conversion &conversion = transfer->conversion;
    const qsizetype part = std::min(incrThreshold(), conversion.bytes.size() - transfer->sent);
    const int unit = conversion.format / 8;
    // The last part is an empty one.
    xcb_change_property(m_connection.xcb(), XCB_PROP_MODE_REPLACE, transfer->requestor, transfer->property,
                        conversion.type, conversion.format, std::uint32_t(part / unit),
                        conversion.bytes.constData() + transfer->sent);
    transfer->sent += part;
    if (part == 0) {
        endTransfer(transfer, false);
        return;
    }
    restartDeadline(transfer);
    m_connection.flush();
}

void X11Pasteboard::endTransfer(const std::shared_ptr<Transfer> &transfer, bool windowGone) {
    transfer->deadline.cancel();
    std::erase(m_transfers, transfer);
    const bool lastOnWindow = std::none_of(m_transfers.begin(), m_transfers.end(),
                                           [&](const auto &t) { return t->requestor == transfer->requestor; });
    if (!windowGone && lastOnWindow && !m_connection.isBroken())
        xcb_change_window_attributes(m_connection.xcb(), transfer->requestor, XCB_CW_EVENT_MASK,
                                     &transfer->previousMask);
    m_connection.flush();
}

QCoro::Task<bool> X11Pasteboard::waitUntil(std::function<bool()> done, Clock::Duration deadline) {
    const Lifetime::Watch watch = m_lifetime.watch();
    while (true) {
        if (!watch || m_connection.isBroken())
            co_return false;
        if (done())
            co_return true;
        if (m_clock.now() >= deadline)
            co_return false;
        co_await m_clock.sleep(std::min(quitPoll, deadline - m_clock.now()));
    }
}

QCoro::Task<bool> X11Pasteboard::handOverAtQuit(Clock::Duration timeout) {
    if (m_connection.isBroken() || m_selection != Selection::clipboard || m_window == XCB_WINDOW_NONE)
        co_return false;
    const Lifetime::Watch watch = m_lifetime.watch();
    const Clock::Duration deadline = m_clock.now() + timeout;
    // a write still claiming settles first: what is handed over must be ours
    // (each condition named before it is awaited: g++ 12 frees a temporary in a co_await early)
    const std::function<bool()> claimed = [this] { return !settling(); };
    const bool settled = co_await waitUntil(claimed, deadline);
    if (!watch || !settled || !ours())
        co_return false;

    xcb_connection_t *c = m_connection.xcb();
    // (shared: the answer may come after this wait has given up)
    const auto manager = std::make_shared<std::optional<xcb_window_t>>();
    m_connection.replyThen(xcb_get_selection_owner_reply, xcb_get_selection_owner(c, atom(clipboardManagerName)),
                           [manager](X11Connection::Reply<xcb_get_selection_owner_reply_t> owner) {
                               *manager = owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
                           });
    m_connection.flush();
    const std::function<bool()> known = [manager] { return manager->has_value(); };
    const bool answered = co_await waitUntil(known, deadline);
    if (!watch || !answered || **manager == XCB_WINDOW_NONE)
        co_return false;
    // The targets worth keeping: the data ones, not TARGETS, TIMESTAMP, MULTIPLE or the transient hint.
    QList<xcb_atom_t> targets;
    for (const xcb_atom_t target : std::as_const(m_served->typeAtoms))
        if (target != XCB_ATOM_NONE)
            targets.append(target);
    for (const xcb_atom_t target :
         {m_connection.atom(X11Connection::Atom::utf8String), atom(plainUtf8Name), xcb_atom_t(XCB_ATOM_STRING)})
        if (conversionOf(*m_served, target) && !targets.contains(target))
            targets.append(target);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, atom(saveName), XCB_ATOM_ATOM, 32,
                        std::uint32_t(targets.size()), targets.constData());
    m_saved.reset();
    xcb_convert_selection(c, m_window, atom(clipboardManagerName), atom(saveTargetsName), atom(saveName),
                          XCB_CURRENT_TIME);
    m_connection.flush();
    const std::function<bool()> saved = [this] { return m_saved.has_value(); };
    co_await waitUntil(saved, deadline);
    if (!watch)
        co_return false;
    co_return m_saved.value_or(false);
}

QCoro::Task<bool> X11Pasteboard::isHeldByFocusedWindow() {
    if (m_connection.isBroken())
        co_return false;
    const Lifetime::Watch watch = m_lifetime.watch();
    const Clock::Duration until = m_clock.now() + focusedOwnerTimeout;
    xcb_connection_t *c = m_connection.xcb();
    const auto askActive = [&] {
        return xcb_get_property(c, 0, m_connection.root(), m_connection.atom(X11Connection::Atom::netActiveWindow),
                                XCB_ATOM_WINDOW, 0, 1);
    };
    const auto activeOf = [](const xcb_get_property_reply_t *reply) {
        xcb_window_t window = XCB_WINDOW_NONE;
        if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
            std::memcpy(&window, xcb_get_property_value(reply), 4);
        return window;
    };
    const auto followed = [this] { return m_followed ? m_followed->activeWindow() : std::nullopt; };

    // The owner and the active window go out together, unless the active window is followed.
    const xcb_get_selection_owner_cookie_t ownerAsked = xcb_get_selection_owner(c, selectionAtom());
    std::optional<xcb_get_property_cookie_t> activeAsked;
    if (!followed())
        activeAsked = askActive();
    const X11Connection::Answer<xcb_get_selection_owner_reply_t> owner =
        co_await m_connection.replyLater(m_clock, until, xcb_get_selection_owner_reply, ownerAsked);
    if (!watch)
        co_return false;
    std::optional<xcb_window_t> focused;
    if (activeAsked) {
        // awaited whatever the owner's answer: a reply nobody takes would stay in xcb's queue
        const X11Connection::Answer<xcb_get_property_reply_t> active =
            co_await m_connection.replyLater(m_clock, until, xcb_get_property_reply, *activeAsked);
        if (!watch || !active.reply)
            co_return false;
        focused = activeOf(active.reply.get());
    }
    if (!owner.reply || owner.reply->owner == XCB_WINDOW_NONE)
        co_return false;
    if (!focused) {
        // As a read sent with the owner's would have found it: every change the server made before
        // its answer has been read by now, and a change not yet answered makes the follower say
        // nothing.
        focused = followed();
    }
    if (!focused) {
        const X11Connection::Answer<xcb_get_property_reply_t> active =
            co_await m_connection.replyLater(m_clock, until, xcb_get_property_reply, askActive());
        if (!watch || !active.reply)
            co_return false;
        focused = activeOf(active.reply.get());
    }
    if (*focused == XCB_WINDOW_NONE)
        co_return false;
    // Up from the owner's window to the root, one level per answer: the window manager's frames
    // lie between.
    xcb_window_t window = owner.reply->owner;
    for (int depth = 0; depth < 32; ++depth) {
        if (window == *focused)
            co_return true;
        const X11Connection::Answer<xcb_query_tree_reply_t> tree =
            co_await m_connection.replyLater(m_clock, until, xcb_query_tree_reply, xcb_query_tree(c, window));
        if (!watch || !tree.reply || tree.reply->parent == tree.reply->root || tree.reply->parent == XCB_WINDOW_NONE)
            co_return false;
        window = tree.reply->parent;
    }
    co_return false;
}
