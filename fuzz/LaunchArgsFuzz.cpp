// The preview harness's launch arguments (apart at NUL bytes): every value is the argument after
// its key, and the staging follows its rules (an editor only with a page).
#include "Tavlo/Decoders/LaunchArgs.h"
#include "Tavlo/Preview/PreviewPlan.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QStringList arguments = fuzzArguments(data, size);
    const LaunchArgs args(arguments);
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a.size() < 2 || a[0] != u'-' || !a[1].isLetter())
            continue;
        const std::optional<QString> value = args.value(a.mid(1));
        if (value)
            fuzzCheck(arguments.indexOf(*value, 1) > 0, "a value is one of the arguments", *value);
    }
    const PreviewPlan plan = PreviewPlan::from(args);
    fuzzCheck(plan == PreviewPlan::from(LaunchArgs(arguments)), "the plan follows the arguments alone");
    fuzzCheck(!plan.pendingEdit || plan.section, "an editor opens only with its page");
    fuzzCheck(plan.previewingPill == args.isPreviewingPill(), "a pill preview is its argument");
    if (plan.section)
        fuzzCheck(args.value(QStringLiteral("section")) == toString(*plan.section), "a page is named by its raw name");
    return 0;
}
