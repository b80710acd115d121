#include "Tavlo/UI/Pages/Transforms/RecorderMachine.h"

#include "Platform/KeyCodes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;
using Kind = RecorderOutcome::Kind;

namespace {

constexpr std::uint32_t alt = Shortcut::option;
constexpr std::uint32_t ctrl = Shortcut::control;
constexpr std::uint32_t shift = Shortcut::shift;
constexpr std::uint32_t super = Shortcut::command;

// The editor's rule in miniature: Alt+O belongs to the changes panel.
std::optional<QString> editorRule(const Shortcut &candidate) {
    const Shortcut &reserved = Shortcut::viewChanges();
    if (candidate.keyCode == reserved.keyCode && candidate.modifiers == reserved.modifiers)
        return u"Used by View changes"_s;
    return std::nullopt;
}

struct Case {
    const char *name;
    KeyPress press;
    RecorderOutcome expected;
};

} // namespace

TEST(RecorderMachine, JudgesEachKeyPress) {
    const QString include = RecorderMachine::includeModifierMessage();
    const std::vector<Case> cases = {
        {"Alt-3", {20, alt, u"3"_s}, {Kind::accept, Shortcut{20, int(alt), u"3"_s}, {}}},
        {"a alone", {KeyCodes::a, 0, u"A"_s}, {Kind::message, std::nullopt, include}},
        {"Shift-A", {KeyCodes::a, shift, u"A"_s}, {Kind::message, std::nullopt, include}},
        {"Alt-A", {KeyCodes::a, alt, u"A"_s}, {Kind::accept, Shortcut{0, int(alt), u"A"_s}, {}}},
        {"Alt-O, reserved", {KeyCodes::o, alt, u"O"_s}, {Kind::message, std::nullopt, u"Used by View changes"_s}},
        {"Ctrl-Alt-O, free",
         {KeyCodes::o, ctrl | alt, u"O"_s},
         {Kind::accept, Shortcut{31, int(ctrl | alt), u"O"_s}, {}}},
        {"Delete", {KeyCodes::deleteKey, 0, u"?"_s}, {Kind::clearAndStop, std::nullopt, {}}},
        {"Shift-Delete", {KeyCodes::deleteKey, shift, u"?"_s}, {Kind::clearAndStop, std::nullopt, {}}},
        {"Forward Delete", {KeyCodes::forwardDelete, 0, u"?"_s}, {Kind::clearAndStop, std::nullopt, {}}},
        {"Super-Delete", {KeyCodes::deleteKey, super, u"⌫"_s}, {Kind::accept, Shortcut{51, int(super), u"⌫"_s}, {}}},
        {"Escape", {KeyCodes::escape, 0, u""_s}, {Kind::stop, std::nullopt, {}}},
        {"Ctrl-Alt-Shift-Super-Escape",
         {KeyCodes::escape, ctrl | alt | shift | super, u""_s},
         {Kind::stop, std::nullopt, {}}},
        // Table keys take their fixed label, whatever the layout answered.
        {"Super-F5", {96, super, u"?"_s}, {Kind::accept, Shortcut{96, int(super), u"F5"_s}, {}}},
        {"Ctrl-Space", {KeyCodes::space, ctrl, u" "_s}, {Kind::accept, Shortcut{49, int(ctrl), u"Space"_s}, {}}},
        // Bits beyond the four modifiers are not stored.
        {"Alt-3 with stray bits", {20, alt | 0x10000 | 1, u"3"_s}, {Kind::accept, Shortcut{20, int(alt), u"3"_s}, {}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecorderMachine::handle(c.press, editorRule), c.expected);
    }
}

TEST(RecorderMachine, AsksTheRuleOnlyForACandidateAndJudgesEachPressAfresh) {
    int asked = 0;
    bool refuse = true;
    const RecorderMachine::Validate rule = [&](const Shortcut &) -> std::optional<QString> {
        ++asked;
        return refuse ? std::optional<QString>(u"Taken"_s) : std::nullopt;
    };
    RecorderMachine::handle({KeyCodes::a, shift, u"A"_s}, rule);
    RecorderMachine::handle({KeyCodes::escape, alt, u""_s}, rule);
    RecorderMachine::handle({KeyCodes::deleteKey, 0, u""_s}, rule);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(RecorderMachine::handle({KeyCodes::a, alt, u"A"_s}, rule).kind, Kind::message);
    refuse = false;
    EXPECT_EQ(RecorderMachine::handle({KeyCodes::a, alt, u"A"_s}, rule).kind, Kind::accept);
    EXPECT_EQ(asked, 2);
}

TEST(RecorderMachine, FixedLabels) {
    const std::vector<std::pair<std::uint16_t, QString>> labels = {
        {49, u"Space"_s}, {36, u"Return"_s}, {48, u"Tab"_s},  {123, u"←"_s},   {124, u"→"_s},
        {126, u"↑"_s},    {125, u"↓"_s},     {122, u"F1"_s},  {120, u"F2"_s},  {99, u"F3"_s},
        {118, u"F4"_s},   {96, u"F5"_s},     {97, u"F6"_s},   {98, u"F7"_s},   {100, u"F8"_s},
        {101, u"F9"_s},   {109, u"F10"_s},   {103, u"F11"_s}, {111, u"F12"_s},
    };
    for (const auto &[keyCode, label] : labels) {
        SCOPED_TRACE(keyCode);
        EXPECT_EQ(RecorderMachine::fixedLabel(keyCode), label);
    }
    for (std::uint16_t other : {std::uint16_t(0), std::uint16_t(20), KeyCodes::escape, KeyCodes::deleteKey})
        EXPECT_EQ(RecorderMachine::fixedLabel(other), std::nullopt) << other;
}
