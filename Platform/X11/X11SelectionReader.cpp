#include "Platform/X11/X11SelectionReader.h"

#include "Base/Diagnostics.h"

#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <coroutine>
#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

struct X11SelectionReader::Waiter {
    Awaited what = Awaited::selectionNotify;
    xcb_atom_t selection = XCB_ATOM_NONE;
    xcb_atom_t property = XCB_ATOM_NONE;
    xcb_atom_t target = XCB_ATOM_NONE;
    std::coroutine_handle<> handle;
    Clock::TimerId timer = 0;
    bool resumed = false;
    // The property the owner answered in (XCB_ATOM_NONE: it refused); nothing: timed out.
    std::optional<xcb_atom_t> result;
};

namespace {

// The selection protocol's own targets: no data.
bool isProtocolTarget(const QByteArray &name) {
    static const QSet<QByteArray> targets{"TARGETS", "MULTIPLE",         "TIMESTAMP",      "SAVE_TARGETS",
                                          "DELETE",  "INSERT_SELECTION", "INSERT_PROPERTY"};
    return targets.contains(name);
}

// The text as UTF-8, best first: one of them is read and kept as the plain text.
const QList<QByteArray> utf8TextTargets{"UTF8_STRING", "text/plain;charset=utf-8", "text/plain"};
// Older encodings of the same text: kept (under their own name) only when no UTF-8 one is offered.
const QList<QByteArray> legacyTextTargets{"STRING", "TEXT", "COMPOUND_TEXT"};

X11SelectionReader::Read outcome(X11SelectionReader::Read::Status status) {
    X11SelectionReader::Read read;
    read.status = status;
    return read;
}

Clock::Duration earlier(Clock::Duration a, Clock::Duration b) { return std::min(a, b); }

QString statusName(X11SelectionReader::Read::Status status) {
    using Status = X11SelectionReader::Read::Status;
    switch (status) {
    case Status::ok:
        return u"ok"_s;
    case Status::none:
        return u"refused"_s;
    case Status::timedOut:
        return u"no answer in time"_s;
    case Status::tooLarge:
        return u"over the size cap"_s;
    case Status::failed:
        return u"connection lost"_s;
    }
    return {};
}

} // namespace

X11SelectionReader::X11SelectionReader(X11Connection &connection, Clock &clock)
    : m_connection(connection), m_clock(clock) {
    xcb_connection_t *c = m_connection.xcb();
    if (m_connection.isBroken())
        return;
    m_window = xcb_generate_id(c);
    // Unmapped and input-only: it only receives the answers and their properties.
    const std::uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, m_connection.root(), -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                      values);
    m_connection.flush();
    // The names asked for later, interned now (one round trip at set-up) so no read waits for them.
    QList<QByteArray> names{QByteArrayLiteral("INCR")};
    names += utf8TextTargets;
    m_connection.intern(names);
    m_incr = m_connection.atom(QByteArrayLiteral("INCR"));
    m_listener =
        m_connection.addListener(X11Connection::EventKind::core, [this](const xcb_generic_event_t &e) { onEvent(e); });
}

X11SelectionReader::~X11SelectionReader() {
    m_lifetime.end();
    if (m_listener)
        m_connection.removeListener(m_listener);
    if (m_window != XCB_WINDOW_NONE && !m_connection.isBroken()) {
        xcb_destroy_window(m_connection.xcb(), m_window);
        m_connection.flush();
    }
    // A read still waiting resumes at its deadline and finds the reader gone.
}

QCoro::Task<std::optional<xcb_window_t>> X11SelectionReader::owner(xcb_atom_t selection, Clock::Duration until) {
    const Lifetime::Watch watch = m_lifetime.watch();
    const X11Connection::Answer<xcb_get_selection_owner_reply_t> answer = co_await m_connection.replyLater(
        m_clock, until, xcb_get_selection_owner_reply, xcb_get_selection_owner(m_connection.xcb(), selection));
    if (!watch || !answer.reply)
        co_return std::nullopt;
    co_return answer.reply->owner;
}

QCoro::Task<bool> X11SelectionReader::learnNames(QList<xcb_atom_t> atoms, Clock::Duration until) {
    const Lifetime::Watch watch = m_lifetime.watch();
    std::vector<std::pair<xcb_atom_t, xcb_get_atom_name_cookie_t>> asked;
    for (const xcb_atom_t atom : atoms)
        if (atom != XCB_ATOM_NONE && !m_names.contains(atom) &&
            std::none_of(asked.cbegin(), asked.cend(), [&](const auto &a) { return a.first == atom; }))
            asked.emplace_back(atom, xcb_get_atom_name(m_connection.xcb(), atom));
    bool all = true;
    // Each awaited in turn, even after one failed: a reply not awaited would stay in xcb's queue.
    for (const auto &[atom, cookie] : asked) {
        const X11Connection::Answer<xcb_get_atom_name_reply_t> answer =
            co_await m_connection.replyLater(m_clock, until, xcb_get_atom_name_reply, cookie);
        if (!watch)
            co_return false;
        if (!answer.reply) {
            all = false;
            continue;
        }
        m_names.insert(atom, QByteArray(xcb_get_atom_name_name(answer.reply.get()),
                                        xcb_get_atom_name_name_length(answer.reply.get())));
    }
    co_return all;
}

void X11SelectionReader::onEvent(const xcb_generic_event_t &event) {
    const std::uint8_t type = event.response_type & 0x7f;
    std::shared_ptr<Waiter> found;
    if (type == XCB_SELECTION_NOTIFY) {
        const auto &notify = reinterpret_cast<const xcb_selection_notify_event_t &>(event);
        if (notify.requestor != m_window)
            return;
        for (const auto &w : std::as_const(m_waiters))
            if (w->what == Awaited::selectionNotify && !w->resumed && w->selection == notify.selection &&
                w->target == notify.target) {
                found = w;
                found->result = notify.property;
                break;
            }
    } else if (type == XCB_PROPERTY_NOTIFY) {
        const auto &notify = reinterpret_cast<const xcb_property_notify_event_t &>(event);
        if (notify.window != m_window || notify.state != XCB_PROPERTY_NEW_VALUE)
            return;
        for (const auto &w : std::as_const(m_waiters))
            if (w->what == Awaited::propertyNewValue && !w->resumed && w->property == notify.atom) {
                found = w;
                found->result = notify.atom;
                break;
            }
        if (!found)
            m_unclaimedNewValues.insert(notify.atom);
    }
    if (!found)
        return;
    found->resumed = true;
    m_waiters.removeOne(found);
    if (found->timer)
        m_clock.cancel(std::exchange(found->timer, 0));
    // Resumed from the main loop, not from inside the connection's dispatch.
    m_clock.schedule(Clock::Duration::zero(), [found] { found->handle.resume(); });
}

QCoro::Task<std::optional<xcb_atom_t>> X11SelectionReader::await(Awaited what, xcb_atom_t selection,
                                                                 xcb_atom_t property, xcb_atom_t target,
                                                                 Clock::Duration until) {
    const Clock::Duration left = until - m_clock.now();
    if (what == Awaited::propertyNewValue && m_unclaimedNewValues.remove(property))
        co_return property;
    if (left <= Clock::Duration::zero() || m_window == XCB_WINDOW_NONE)
        co_return std::nullopt;
    auto waiter = std::make_shared<Waiter>();
    waiter->what = what;
    waiter->property = property;
    waiter->target = target;
    waiter->selection = selection;
    m_waiters.append(waiter);

    // The timer holds the waiter, not the reader: it may fire after the reader is gone. Nothing
    // can fire before the coroutine is suspended (both come from the event loop).
    waiter->timer = m_clock.schedule(left, [w = waiter] {
        w->timer = 0;
        if (std::exchange(w->resumed, true))
            return;
        w->handle.resume();
    });
    // A plain pointer: g++ 12 mishandles a temporary with a destructor in a co_await expression.
    struct Suspend {
        Waiter *waiter;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { waiter->handle = handle; }
        void await_resume() const noexcept {}
    };
    const Lifetime::Watch watch = m_lifetime.watch();
    co_await Suspend{waiter.get()};
    if (!watch)
        co_return std::nullopt;
    m_waiters.removeOne(waiter);
    co_return waiter->result;
}

QCoro::Task<std::optional<X11SelectionReader::Read>> X11SelectionReader::take(xcb_atom_t property, qsizetype maxBytes,
                                                                              Clock::Duration until) {
    const Lifetime::Watch watch = m_lifetime.watch();
    xcb_connection_t *c = m_connection.xcb();
    // One unit more than the cap tells a value over it; the server deletes the property only
    // when it was read whole.
    const std::uint32_t units = std::uint32_t(std::max<qsizetype>(maxBytes, 0) / 4 + 1);
    const X11Connection::Answer<xcb_get_property_reply_t> answer = co_await m_connection.replyLater(
        m_clock, until, xcb_get_property_reply,
        xcb_get_property(c, 1, m_window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, units));
    if (!watch)
        co_return outcome(Read::Status::failed);
    if (!answer.reply)
        co_return outcome(answer.timedOut ? Read::Status::timedOut : Read::Status::failed);
    const xcb_get_property_reply_t *reply = answer.reply.get();
    const int length = xcb_get_property_value_length(reply);
    if (reply->bytes_after > 0 || length > maxBytes) {
        xcb_delete_property(c, m_window, property);
        m_connection.flush();
        co_return std::nullopt;
    }
    Read read;
    read.status = Read::Status::ok;
    read.type = reply->type;
    read.format = reply->format;
    read.bytes = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), length);
    co_return read;
}

QCoro::Task<X11SelectionReader::Read> X11SelectionReader::read(xcb_atom_t selection, xcb_atom_t target,
                                                               Clock::Duration perRequest, Clock::Duration until,
                                                               qsizetype maxBytes) {
    const Lifetime::Watch watch = m_lifetime.watch();
    if (m_connection.isBroken() || m_window == XCB_WINDOW_NONE || target == XCB_ATOM_NONE)
        co_return Read{};
    xcb_connection_t *c = m_connection.xcb();
    const std::optional<xcb_window_t> owner =
        co_await this->owner(selection, earlier(until, m_clock.now() + perRequest));
    if (!watch || m_connection.isBroken())
        co_return Read{};
    if (!owner)
        co_return outcome(Read::Status::timedOut);
    if (*owner == XCB_WINDOW_NONE)
        co_return outcome(Read::Status::none);

    // The answer goes into a property named like the target: a late answer to an earlier
    // request for it holds the same data.
    const xcb_atom_t property = target;
    xcb_delete_property(c, m_window, property);
    xcb_convert_selection(c, m_window, selection, target, property, XCB_CURRENT_TIME);
    m_connection.flush();
    const std::optional<xcb_atom_t> answered = co_await await(Awaited::selectionNotify, selection, property, target,
                                                              earlier(until, m_clock.now() + perRequest));
    if (!watch || m_connection.isBroken())
        co_return Read{};
    if (!answered)
        co_return outcome(Read::Status::timedOut);
    if (*answered == XCB_ATOM_NONE)
        co_return outcome(Read::Status::none);

    // A new value seen so far was the answer's own (or an earlier transfer's); the chunks come after.
    m_unclaimedNewValues.remove(*answered);
    std::optional<Read> got = co_await take(*answered, maxBytes, earlier(until, m_clock.now() + perRequest));
    if (!watch)
        co_return Read{};
    if (!got)
        co_return outcome(Read::Status::tooLarge);
    if (got->status != Read::Status::ok || got->type == XCB_ATOM_NONE || got->type != m_incr)
        co_return *got;

    // INCR: the owner announced at least this many bytes, and sends them in chunks, each after
    // we deleted the one before (take() did); an empty chunk ends the transfer.
    qsizetype announced = 0;
    if (got->format == 32 && got->bytes.size() >= 4) {
        std::uint32_t value = 0;
        std::memcpy(&value, got->bytes.constData(), 4);
        announced = qsizetype(value);
    }
    if (announced > maxBytes)
        co_return outcome(Read::Status::tooLarge);
    Read whole = outcome(Read::Status::ok);
    // The whole cap reserved at once (address space only): growing by doubling instead would copy
    // the bytes so far into fresh memory each time, and the last copies of a long transfer hold up
    // the loop for tens of milliseconds. Each chunk now touches only the pages it fills.
    whole.bytes.reserve(maxBytes);
    for (;;) {
        const std::optional<xcb_atom_t> chunkReady = co_await await(Awaited::propertyNewValue, selection, *answered,
                                                                    target, earlier(until, m_clock.now() + perRequest));
        if (!watch || m_connection.isBroken())
            co_return Read{};
        if (!chunkReady)
            co_return outcome(Read::Status::timedOut);
        std::optional<Read> chunk =
            co_await take(*answered, maxBytes - whole.bytes.size(), earlier(until, m_clock.now() + perRequest));
        if (!watch)
            co_return Read{};
        if (!chunk)
            co_return outcome(Read::Status::tooLarge);
        if (chunk->status != Read::Status::ok)
            co_return *chunk;
        if (chunk->type == XCB_ATOM_NONE)
            continue; // a notice for a property deleted before we read it
        if (chunk->bytes.isEmpty()) {
            whole.type = chunk->type;
            whole.format = chunk->format;
            whole.bytes.squeeze(); // shrinks in place, without a copy
            co_return whole;
        }
        whole.bytes += chunk->bytes;
    }
}

QCoro::Task<std::optional<QList<xcb_atom_t>>>
X11SelectionReader::targets(xcb_atom_t selection, Clock::Duration perRequest, Clock::Duration until) {
    const xcb_atom_t targetsAtom = m_connection.atom(X11Connection::Atom::targets);
    // a long list of targets is still small
    const Read read = co_await this->read(selection, targetsAtom, perRequest, until, 64 * 1024);
    if (read.status != Read::Status::ok || read.format != 32)
        co_return std::nullopt;
    QList<xcb_atom_t> atoms;
    for (qsizetype at = 0; at + 4 <= read.bytes.size(); at += 4) {
        xcb_atom_t atom = 0;
        std::memcpy(&atom, read.bytes.constData() + at, 4);
        if (atom != XCB_ATOM_NONE && !atoms.contains(atom))
            atoms.append(atom);
    }
    co_return atoms;
}

QList<std::pair<QByteArray, QString>> X11SelectionReader::formatsWorthKeeping(const QList<QByteArray> &offered) {
    QList<std::pair<QByteArray, QString>> formats;
    for (const QByteArray &name : utf8TextTargets)
        if (offered.contains(name)) {
            formats.append({name, Pasteboard::plainTextType});
            break;
        }
    if (formats.isEmpty())
        for (const QByteArray &name : legacyTextTargets)
            if (offered.contains(name)) {
                formats.append({name, QString::fromLatin1(name)});
                break;
            }
    const bool png = offered.contains("image/png");
    for (const QByteArray &name : offered) {
        if (name.isEmpty() || isProtocolTarget(name) || utf8TextTargets.contains(name) ||
            legacyTextTargets.contains(name))
            continue;
        // other encodings of the same picture, made by the owner on request
        if (png && name.startsWith("image/") && name != "image/png")
            continue;
        if (std::none_of(formats.cbegin(), formats.cend(), [&](const auto &f) { return f.first == name; }))
            formats.append({name, QString::fromUtf8(name)});
    }
    return formats;
}

QCoro::Task<X11SelectionReader::Snapshot> X11SelectionReader::snapshot(xcb_atom_t selection, Limits limits) {
    const Lifetime::Watch watch = m_lifetime.watch();
    Snapshot snapshot;
    if (m_connection.isBroken()) {
        snapshot.complete = false;
        co_return snapshot;
    }
    const Clock::Duration until = m_clock.now() + limits.whole;
    const std::optional<xcb_window_t> owner =
        co_await this->owner(selection, earlier(until, m_clock.now() + limits.perRequest));
    if (!watch)
        co_return Snapshot{{}, false, {}, false};
    if (!owner || *owner == XCB_WINDOW_NONE) {
        snapshot.complete = bool(owner);
        if (!owner)
            Diagnostics::write(u"Selection snapshot incomplete: the X server didn't tell the owner in time"_s);
        co_return snapshot;
    }
    snapshot.hadOwner = true;
    // for the log, without asking the server
    const QString selectionName = selection == XCB_ATOM_PRIMARY                                    ? u"PRIMARY"_s
                                  : selection == m_connection.atom(X11Connection::Atom::clipboard) ? u"CLIPBOARD"_s
                                                                                                   : u"Selection"_s;

    const std::optional<QList<xcb_atom_t>> offered = co_await targets(selection, limits.perRequest, until);
    if (!watch)
        co_return Snapshot{{}, false, {}, true};
    if (!offered) {
        snapshot.complete = false;
        snapshot.missing.append(u"TARGETS"_s);
        Diagnostics::write(
            u"%1 snapshot incomplete: its owner didn't list its formats in time; nothing kept"_s.arg(selectionName));
        co_return snapshot;
    }
    const bool named = co_await learnNames(*offered, earlier(until, m_clock.now() + limits.perRequest));
    if (!watch)
        co_return Snapshot{{}, false, {}, true};
    QList<QByteArray> names;
    QHash<QByteArray, xcb_atom_t> atoms;
    for (const xcb_atom_t atom : *offered)
        if (const QByteArray name = m_names.value(atom); !name.isEmpty()) {
            names.append(name);
            atoms.insert(name, atom);
        }
    if (!named) {
        // formats whose names didn't come can't be told apart: they are left out
        snapshot.missing.append(u"%1 unnamed formats"_s.arg(offered->size() - names.size()));
        Diagnostics::write(u"%1 snapshot: the X server didn't name %2 of %3 formats in time; they are left out"_s.arg(
            selectionName, QString::number(offered->size() - names.size()), QString::number(offered->size())));
    }
    const QList<std::pair<QByteArray, QString>> formats = formatsWorthKeeping(names);

    QStringList reasons;
    qsizetype total = 0;
    bool hung = false;
    for (const auto &[name, type] : formats) {
        if (hung || m_clock.now() >= until) {
            snapshot.missing.append(QString::fromUtf8(name));
            reasons.append(u"%1 (not asked: out of time)"_s.arg(QString::fromUtf8(name)));
            continue;
        }
        const Read read =
            co_await this->read(selection, atoms.value(name), limits.perRequest, until, limits.maxBytes - total);
        if (!watch)
            co_return Snapshot{{}, false, {}, true};
        switch (read.status) {
        case Read::Status::ok:
            if (!read.bytes.isEmpty()) {
                snapshot.item.set(type, read.bytes);
                total += read.bytes.size();
            }
            break;
        case Read::Status::none:
            break; // offered but not given: left out, as a type that can't be read
        case Read::Status::timedOut:
            // an owner that let one request pass its deadline is taken as hung for the rest
            hung = true;
            [[fallthrough]];
        case Read::Status::tooLarge:
        case Read::Status::failed:
            snapshot.missing.append(QString::fromUtf8(name));
            reasons.append(u"%1 (%2)"_s.arg(QString::fromUtf8(name), statusName(read.status)));
            break;
        }
    }
    // An owner that offered formats and gave none (it may have gone meanwhile) left nothing to give
    // back: that is no empty clipboard.
    if (!formats.isEmpty() && snapshot.item.data.isEmpty() && snapshot.missing.isEmpty()) {
        snapshot.missing.append(u"all %1 formats"_s.arg(formats.size()));
        reasons.append(u"none given"_s);
    }
    snapshot.complete = snapshot.missing.isEmpty();
    if (!snapshot.complete)
        Diagnostics::write(u"%1 snapshot incomplete: kept %2 of %3 formats (%4 bytes); left out: %5"_s.arg(
            selectionName, QString::number(snapshot.item.data.size()), QString::number(formats.size()),
            QString::number(total), reasons.join(u", "_s)));
    co_return snapshot;
}

QCoro::Task<std::optional<QString>> X11SelectionReader::text(xcb_atom_t selection, Limits limits) {
    const Lifetime::Watch watch = m_lifetime.watch();
    const Clock::Duration until = m_clock.now() + limits.whole;
    const std::optional<QList<xcb_atom_t>> offered = co_await targets(selection, limits.perRequest, until);
    if (!watch || !offered)
        co_return std::nullopt;
    xcb_atom_t target = XCB_ATOM_NONE;
    for (const QByteArray &name : utf8TextTargets) {
        const xcb_atom_t atom = m_connection.atom(name);
        if (offered->contains(atom)) {
            target = atom;
            break;
        }
    }
    if (target == XCB_ATOM_NONE)
        co_return std::nullopt;
    const Read read = co_await this->read(selection, target, limits.perRequest, until, limits.maxBytes);
    if (!watch || read.status != Read::Status::ok)
        co_return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(read.bytes);
    if (decoder.hasError())
        co_return std::nullopt;
    co_return text;
}
