#pragma once

#include "Platform/Desktop.h"
#include "Platform/X11/X11SelectionReader.h"

#include <QClipboard>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>

class Clock;
class LentMimeData;
class X11Connection;

// An X selection as a pasteboard: the clipboard (CLIPBOARD), or PRIMARY, which the xterm family
// pastes and every highlight replaces; each object touches only its own. Written through Qt's
// clipboard, which serves our contents from the main loop and hears of other clients' copies
// through XFixes; another client's contents are read on our own connection, asynchronously
// with deadlines and size caps (X11SelectionReader), never through Qt's blocking reads.
// X holds one item: a write keeps the first, and the contents read back as at most one.
//
// Nothing here waits for another client: the client pasting our contents can only fetch them
// while the main loop runs, and the owner of anyone else's may be hung.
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

private:
    // Our own contents while they are on the clipboard, else nullptr.
    LentMimeData *ours() const;

    bool ownsSelection() const;
    xcb_atom_t selectionAtom() const;

    QClipboard *m_clipboard;
    X11Connection &m_connection;
    Selection m_selection;
    QClipboard::Mode m_mode;
    std::unique_ptr<X11SelectionReader> m_reader;
    X11SelectionReader::Limits m_limits;
    QPointer<LentMimeData> m_written;
    std::int64_t m_changeCount = 0;
    bool m_inOwnChange = false;      // inside our own setMimeData or clear
    bool m_quiet = false;            // a step of ours that is no change of its own
    bool m_clearEchoPending = false; // Qt's late second notice of our clear is still to come
};
