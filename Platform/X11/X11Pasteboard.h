#pragma once

#include "Platform/Desktop.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <optional>

class QClipboard;
class LentMimeData;

// The X clipboard (the CLIPBOARD selection; PRIMARY is never touched) through Qt's clipboard,
// which serves our contents from the main loop and hears of other clients' copies through XFixes.
// X holds one item: a write keeps the first, and the contents read back as at most one.
//
// Nothing here waits for another client while our contents are on the clipboard: the client
// pasting them can only fetch them while the main loop runs.
class X11Pasteboard : public QObject, public Pasteboard {
    Q_OBJECT

public:
    // The type clipboard managers read to keep contents out of their history.
    static inline const QString transientHintType = QStringLiteral("x-kde-passwordManagerHint");
    static inline const QByteArray transientHintValue = QByteArrayLiteral("secret");

    // Needs the QGuiApplication on the X display.
    X11Pasteboard();
    ~X11Pasteboard() override;

    QList<PasteboardItem> items() const override;
    std::int64_t changeCount() const override { return m_changeCount; }
    std::int64_t write(const QList<PasteboardItem> &items, Transient transient) override;
    using Pasteboard::write;
    // How often other clients asked for our contents since we wrote them; 0 once anyone else's
    // contents (or none) are on the clipboard.
    std::optional<std::int64_t> fetchCount() const override;
    std::optional<QString> text() const override;

private:
    // Our own contents while they are on the clipboard, else nullptr.
    LentMimeData *ours() const;

    QClipboard *m_clipboard;
    QPointer<LentMimeData> m_written;
    std::int64_t m_changeCount = 0;
    bool m_inOwnChange = false;      // inside our own setMimeData or clear
    bool m_quiet = false;            // a step of ours that is no change of its own
    bool m_clearEchoPending = false; // Qt's late second notice of our clear is still to come
};
