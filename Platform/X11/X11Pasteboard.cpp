#include "Platform/X11/X11Pasteboard.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11SelectionReader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringDecoder>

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
    : m_clipboard(QGuiApplication::clipboard()), m_connection(connection), m_selection(selection),
      m_mode(selection == Selection::primary ? QClipboard::Selection : QClipboard::Clipboard),
      m_reader(std::make_unique<X11SelectionReader>(connection, clock)) {
    // Qt emits this inside our own setMimeData and clear, and once per XFixes owner change by
    // another client (a second copy by the same owner included).
    connect(m_clipboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode != m_mode || m_quiet)
            return;
        if (!m_inOwnChange && std::exchange(m_clearEchoPending, false))
            return;
        ++m_changeCount;
    });
}

X11Pasteboard::~X11Pasteboard() = default;

LentMimeData *X11Pasteboard::ours() const {
    if (!m_written || m_clipboard->mimeData(m_mode) != m_written.data())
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
    if (ours())
        co_return text();
    co_return co_await m_reader->text(selectionAtom(), m_limits);
}

std::int64_t X11Pasteboard::write(const QList<PasteboardItem> &items, Transient transient) {
    const bool wasOwner = ownsSelection();
    m_inOwnChange = true;
    m_clearEchoPending = false;
    if (items.isEmpty()) {
        // Qt only gives up a clipboard it owns: owning it for a moment lets clear() release
        // anyone else's contents too. That moment is no change of its own.
        if (!wasOwner) {
            m_quiet = true;
            m_clipboard->setMimeData(new QMimeData, m_mode);
            m_quiet = false;
        }
        m_clipboard->clear(m_mode);
        m_inOwnChange = false;
        // Qt tells of our own clear a second time, when the server's owner notice for it comes
        // back (a notice of a later write of ours it ignores, so a write ends the wait).
        m_clearEchoPending = true;
        return m_changeCount;
    }
    auto *data = new LentMimeData;
    for (const auto &[type, bytes] : items.front().data)
        data->setData(type, bytes);
    if (transient == Transient::yes)
        data->setData(transientHintType, transientHintValue);
    m_written = data;
    // Qt takes ownership and deletes it when it is replaced.
    m_clipboard->setMimeData(data, m_mode);
    m_inOwnChange = false;
    return m_changeCount;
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
