#pragma once

#include "Platform/ClipboardSwap.h"
#include "Platform/Desktop.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace TextInserter {
struct PendingRestore;
}

// What the services remember about one desktop from one call to the next. The desktop owns it
// (Desktop::serviceState()), so a new desktop starts with nothing remembered, and nothing of one
// desktop's reaches another's. Each part is read and written only by the service it is named
// after. Main thread only.
struct ServiceState {
    // FocusedText: why the last lookup that found nothing failed, and the processes whose manual
    // accessibility a lookup already tried to turn on (each gets one attempt).
    struct Focus {
        QString lastError;
        QSet<std::int32_t> exposedPIDs;
    };
    Focus focus;

    // ClipboardSwap: per pasteboard, the text a swap lent it and has not given back yet: the
    // change count of that write and the snapshot it will restore (gone once that swap restored
    // or was dropped). And every swap alive, for restoreAll().
    struct Lent {
        std::int64_t changeCount = 0;
        std::weak_ptr<const Pasteboard::Contents> snapshot;
    };
    std::map<const Pasteboard *, Lent> lentPasteboards;
    std::vector<std::weak_ptr<ClipboardSwap::State>> liveSwaps;

    // TextInserter: per pasteboard, the insertion that still holds it, held weakly (the insertion
    // and its scheduled restore keep it alive while it matters).
    std::map<const Pasteboard *, std::weak_ptr<TextInserter::PendingRestore>> pendingRestores;
};
