#include "Tavlo/Preview/PreviewPlan.h"

using namespace Qt::StringLiterals;

PreviewPlan PreviewPlan::from(const LaunchArgs &arguments) {
    PreviewPlan plan;
    if (const std::optional<QString> step = arguments.value(u"previewWelcome"_s))
        plan.welcome = fromString<OnboardingStep>(*step).value_or(OnboardingStep::welcome);
    plan.words = arguments.value(u"previewWords"_s).has_value();
    if (const std::optional<QString> section = arguments.value(u"section"_s)) {
        plan.section = fromString<Navigation::Section>(*section);
        if (plan.section)
            plan.pendingEdit = arguments.value(u"edit"_s);
    }
    plan.changes = arguments.value(u"previewChanges"_s).has_value();
    plan.previewingPill = arguments.isPreviewingPill();
    if (const std::optional<QString> pill = arguments.value(u"previewPill"_s))
        plan.pill = fromString<Pill>(*pill);
    return plan;
}
