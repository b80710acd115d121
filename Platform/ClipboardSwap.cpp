#include "Platform/ClipboardSwap.h"

#include <map>
#include <utility>

namespace {

// The text a swap lent the clipboard and not yet given back, per clipboard: the change count of
// that write and the snapshot it will restore (gone once that swap restored or was dropped).
struct Lent {
    std::int64_t changeCount = 0;
    std::weak_ptr<const ClipboardSwap::Snapshot> snapshot;
};

std::map<const Pasteboard *, Lent> &lentClipboards() {
    static std::map<const Pasteboard *, Lent> lent; // main thread only
    return lent;
}

// What the user had before our text, when the clipboard still holds what another swap put there.
std::shared_ptr<const ClipboardSwap::Snapshot> pendingSnapshot(const Pasteboard &pasteboard) {
    auto &lent = lentClipboards();
    const auto it = lent.find(&pasteboard);
    if (it == lent.end())
        return nullptr;
    auto snapshot = it->second.snapshot.lock();
    if (!snapshot) {
        lent.erase(it);
        return nullptr;
    }
    if (it->second.changeCount != pasteboard.changeCount())
        return nullptr;
    return snapshot;
}

} // namespace

ClipboardSwap::ClipboardSwap(Pasteboard &pasteboard) : m_pasteboard(pasteboard), m_borrowed(pasteboard.changeCount()) {
    if (const auto earlier = pendingSnapshot(pasteboard))
        m_saved = std::make_shared<const Snapshot>(*earlier);
    else
        m_saved = std::make_shared<const Snapshot>(pasteboard.items());
}

const ClipboardSwap::Snapshot &ClipboardSwap::saved() const {
    static const Snapshot none;
    return m_saved ? *m_saved : none;
}

void ClipboardSwap::put(const QString &text) {
    m_borrowed = m_pasteboard.write({PasteboardItem::text(text)}, Pasteboard::Transient::yes);
    if (m_saved)
        lentClipboards()[&m_pasteboard] = Lent{m_borrowed, m_saved};
}

void ClipboardSwap::claim() { m_borrowed = m_pasteboard.changeCount(); }

bool ClipboardSwap::restore() {
    if (m_spent)
        return false;
    m_spent = true;
    const std::shared_ptr<const Snapshot> saved = std::exchange(m_saved, nullptr);
    if (m_pasteboard.changeCount() != m_borrowed)
        return false;
    m_pasteboard.write(*saved);
    return true;
}
