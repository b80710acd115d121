#pragma once

#include "Base/EnumTable.h"
#include "Tavlo/Decoders/LaunchArgs.h"
#include "Tavlo/Models/Navigation.h"
#include "Tavlo/Models/OnboardingStep.h"

#include <QString>

#include <array>
#include <optional>
#include <utility>

// What the launch arguments ask the start to stage instead of a real first window: a welcome
// step, the sample dictionary, a page (with a transform's editor), the changes panel, or a state
// or scripted sequence of the indicator. Decided from the arguments alone, so the rules can be
// checked without building anything.
struct PreviewPlan {
    // The indicator stagings: kept states, loops and scripted sequences.
    enum class Pill {
        listening,
        writing,
        transforming,
        translit,
        translate,
        done,
        ending,
        nothing,
        transform,
        changes,
        peek,
        quick
    };

    // "-previewWelcome <step>": the named step, the first for any other name.
    std::optional<OnboardingStep> welcome;
    // "-previewWords <any>".
    bool words = false;
    // "-section <page>", only a page's raw name; "-edit <id>" comes along only with it.
    std::optional<Navigation::Section> section;
    std::optional<QString> pendingEdit;
    // "-previewChanges <any>": staged, but leaves the normal choice of window alone.
    bool changes = false;
    // "-previewPill <any>" is present: no hot keys, pointer watch or fn monitor, and no window
    // opens by itself, whether or not the value names a staging.
    bool previewingPill = false;
    std::optional<Pill> pill;

    static PreviewPlan from(const LaunchArgs &arguments);

    // Whether the start leaves its own choice of window out.
    bool staged() const { return welcome || words || section || previewingPill; }

    bool operator==(const PreviewPlan &) const = default;
};

template <> struct EnumTable<PreviewPlan::Pill> {
    static constexpr std::array cases{
        std::pair{PreviewPlan::Pill::listening, u"listening"},
        std::pair{PreviewPlan::Pill::writing, u"writing"},
        std::pair{PreviewPlan::Pill::transforming, u"transforming"},
        std::pair{PreviewPlan::Pill::translit, u"translit"},
        std::pair{PreviewPlan::Pill::translate, u"translate"},
        std::pair{PreviewPlan::Pill::done, u"done"},
        std::pair{PreviewPlan::Pill::ending, u"ending"},
        std::pair{PreviewPlan::Pill::nothing, u"nothing"},
        std::pair{PreviewPlan::Pill::transform, u"transform"},
        std::pair{PreviewPlan::Pill::changes, u"changes"},
        std::pair{PreviewPlan::Pill::peek, u"peek"},
        std::pair{PreviewPlan::Pill::quick, u"quick"},
    };
};
