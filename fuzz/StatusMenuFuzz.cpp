// The tray menu's texts from outside data (parts apart at NUL bytes: the blocking application,
// the last dictation, the fn key's name, then transforms as JSON objects): every runnable
// transform has its item under its own name, a shortcut shows a key only for a one-character
// label, and the blocker is named as given.
#include "Base/Json.h"
#include "Tavlo/Models/StatusMenu.h"
#include "fuzz/FuzzCheck.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // A menu's worth of transforms (1 KiB holds several, or ten without their optional fields);
    // more only repeats the same items, and each costs a JSON parse and a decode, together half of
    // the target's time. The parts are views of the input, not copies.
    const char *const begin = reinterpret_cast<const char *>(data);
    const char *const end = begin + std::min<size_t>(size, 1024);
    QList<QByteArray> parts;
    parts.reserve(qsizetype(std::count(begin, end, '\0')) + 1);
    for (const char *part = begin;;) {
        const char *const stop = std::find(part, end, '\0');
        parts << QByteArray::fromRawData(part, stop - part);
        if (stop == end)
            break;
        part = stop + 1;
    }
    if (parts.size() < 3)
        return 0;
    StatusMenu::State state;
    state.ready = size % 3 != 0;
    state.fnRunning = size % 5 != 0;
    state.phase = size % 7 == 0 ? DictationPhase::recording(false) : DictationPhase::idle();
    state.blocker = parts[0].isEmpty() ? std::nullopt : std::optional(QString::fromUtf8(parts[0]));
    state.lastDictation = QString::fromUtf8(parts[1]);
    state.fnKey = QString::fromUtf8(parts[2]);
    for (qsizetype i = 3; i < parts.size(); ++i)
        if (const std::optional<QJsonObject> object = Json::parseObject(parts[i]))
            if (std::optional<Transform> transform = Transform::fromJson(*object))
                state.transforms.append(*transform);

    const QString status = StatusMenu::statusLine(state);
    fuzzCheck(!status.isEmpty(), "the menu always says how things stand");
    const QList<StatusMenu::Item> items = StatusMenu::build(state, {});
    fuzzCheck(!items.isEmpty() && items.first().title == status, "the menu starts with the status line");
    if (state.blocker) {
        const QString blocked = QStringLiteral("Shortcuts blocked by ") + *state.blocker + QStringLiteral("…");
        fuzzCheck(std::any_of(items.begin(), items.end(), [&](const auto &item) { return item.title == blocked; }),
                  "the blocker is named as given", *state.blocker);
    }
    for (const Transform &transform : state.transforms) {
        if (transform.shortcut) {
            const QKeySequence key = StatusMenu::keyEquivalent(*transform.shortcut);
            if (transform.shortcut->key.size() != 1)
                fuzzCheck(key.isEmpty(), "only a one-character label shows a key", transform.shortcut->key);
        }
        if (!transform.isRunnable())
            continue;
        fuzzCheck(std::any_of(items.begin(), items.end(),
                              [&](const StatusMenu::Item &item) { return item.title == transform.name; }),
                  "a runnable transform has its item", transform.name);
    }
    return 0;
}
