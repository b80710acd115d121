#include "Platform/ClipboardSwap.h"

#include "Base/Diagnostics.h"
#include "Platform/ServiceState.h"

#include <utility>
#include <vector>

struct ClipboardSwap::State {
    ServiceState *services = nullptr;
    Pasteboard *pasteboard = nullptr;
    // Shared only so that an overlapping swap can find it while this one may still restore it.
    std::shared_ptr<const Pasteboard::Contents> saved;
    std::int64_t borrowed = 0; // change count of the contents we may replace
    std::optional<QString> lentText;
    bool lent = false; // put or claimed: the clipboard holds something that isn't the user's
    bool spent = false;

    bool restore();
};

namespace {

// What the user had before our text, when the clipboard still holds what another swap put there.
std::shared_ptr<const Pasteboard::Contents> pendingSnapshot(ServiceState &services, const Pasteboard &pasteboard) {
    auto &lent = services.lentPasteboards;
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

ClipboardSwap::ClipboardSwap(ServiceState &services, Pasteboard &pasteboard) : m_state(std::make_shared<State>()) {
    m_state->services = &services;
    m_state->pasteboard = &pasteboard;
    m_state->borrowed = pasteboard.changeCount();
    auto &swaps = services.liveSwaps;
    std::erase_if(swaps, [](const auto &swap) { return swap.expired(); });
    swaps.push_back(m_state);
}

ClipboardSwap::~ClipboardSwap() = default;

QCoro::Task<> ClipboardSwap::take() {
    const std::shared_ptr<State> state = m_state;
    if (const auto earlier = pendingSnapshot(*state->services, *state->pasteboard)) {
        state->saved = std::make_shared<const Pasteboard::Contents>(*earlier);
        co_return;
    }
    Pasteboard::Contents contents = co_await state->pasteboard->contents();
    if (!state->spent)
        state->saved = std::make_shared<const Pasteboard::Contents>(std::move(contents));
}

bool ClipboardSwap::isComplete() const { return !m_state || !m_state->saved || m_state->saved->complete; }

const ClipboardSwap::Snapshot &ClipboardSwap::saved() const {
    static const Snapshot none;
    return m_state && m_state->saved ? m_state->saved->items : none;
}

void ClipboardSwap::put(const QString &text) {
    State &state = *m_state;
    state.borrowed = state.pasteboard->write({PasteboardItem::text(text)}, Pasteboard::Transient::yes);
    state.lentText = text;
    state.lent = true;
    if (state.saved)
        state.services->lentPasteboards[state.pasteboard] = ServiceState::Lent{state.borrowed, state.saved};
}

void ClipboardSwap::claim() {
    m_state->borrowed = m_state->pasteboard->changeCount();
    m_state->lent = true;
}

bool ClipboardSwap::restore() { return m_state && m_state->restore(); }

bool ClipboardSwap::State::restore() {
    if (spent)
        return false;
    spent = true;
    const std::shared_ptr<const Pasteboard::Contents> contents = std::exchange(saved, nullptr);
    if (pasteboard->changeCount() != borrowed)
        return false;
    if (!contents) {
        // never taken (or taken while nobody owned it)
        pasteboard->write({});
        return true;
    }
    if (!contents->complete && contents->items.isEmpty()) {
        // Nothing of the owner's could be kept, so nothing comes back: what we lent stays, as
        // text the user may paste (no longer transient); a copy made for us stays as it is.
        Diagnostics::write(QStringLiteral("Clipboard not given back: its owner's contents couldn't be read in time"));
        if (lentText)
            pasteboard->write({PasteboardItem::text(*lentText)});
        return false;
    }
    pasteboard->write(contents->items);
    return true;
}

void ClipboardSwap::restoreAll(ServiceState &services) {
    // Copied first: a restore may end a swap.
    const std::vector<std::weak_ptr<State>> swaps = services.liveSwaps;
    for (const auto &weak : swaps)
        if (const auto state = weak.lock(); state && state->lent)
            state->restore();
}
