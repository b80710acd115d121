#include "Tavlo/UI/Pages/Transforms/RecorderMachine.h"

#include "Platform/KeyCodes.h"

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace RecorderMachine {

QString includeModifierMessage() { return u"Include Alt, Ctrl or Super"_s; }

RecorderOutcome handle(const KeyPress &press, const Validate &validate) {
    constexpr std::uint32_t counted = Shortcut::command | Shortcut::shift | Shortcut::option | Shortcut::control;
    constexpr std::uint32_t commanding = Shortcut::command | Shortcut::option | Shortcut::control;
    const std::uint32_t mask = press.mask & counted;

    if (press.keyCode == KeyCodes::escape)
        return {RecorderOutcome::Kind::stop, std::nullopt, {}};
    const bool deleting = press.keyCode == KeyCodes::deleteKey || press.keyCode == KeyCodes::forwardDelete;
    if (deleting && (mask & commanding) == 0)
        return {RecorderOutcome::Kind::clearAndStop, std::nullopt, {}};
    if ((mask & commanding) == 0)
        return {RecorderOutcome::Kind::message, std::nullopt, includeModifierMessage()};

    Shortcut candidate{int(press.keyCode), int(mask), fixedLabel(press.keyCode).value_or(press.label)};
    if (validate) {
        if (std::optional<QString> refusal = validate(candidate))
            return {RecorderOutcome::Kind::message, std::nullopt, *refusal};
    }
    return {RecorderOutcome::Kind::accept, std::move(candidate), {}};
}

std::optional<QString> fixedLabel(std::uint16_t keyCode) {
    struct Entry {
        std::uint16_t keyCode;
        const char16_t *label;
    };
    static constexpr std::array<Entry, 19> entries{{
        {49, u"Space"}, {36, u"Return"}, {48, u"Tab"},  {123, u"←"},   {124, u"→"},   {126, u"↑"}, {125, u"↓"},
        {122, u"F1"},   {120, u"F2"},    {99, u"F3"},   {118, u"F4"},  {96, u"F5"},   {97, u"F6"}, {98, u"F7"},
        {100, u"F8"},   {101, u"F9"},    {109, u"F10"}, {103, u"F11"}, {111, u"F12"},
    }};
    for (const Entry &entry : entries) {
        if (entry.keyCode == keyCode)
            return QString::fromUtf16(entry.label);
    }
    return std::nullopt;
}

} // namespace RecorderMachine
