// The program's own command line (apart at NUL bytes): the first --help, --version or fault
// decides, so what follows it changes nothing; a fault names the argument it is about; and a
// line without a single dash-led argument runs.
#include "Tavlo/Decoders/CommandLine.h"
#include "fuzz/FuzzCheck.h"

namespace {

bool same(const CommandLine &a, const CommandLine &b) { return a.action == b.action && a.message == b.message; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QStringList arguments = fuzzArguments(data, size);
    const CommandLine line = CommandLine::parse(arguments);
    fuzzCheck(same(line, CommandLine::parse(arguments)), "the command line reads the same twice");
    fuzzCheck((line.action == CommandLine::Action::error) != line.message.isEmpty(), "only a fault has a message",
              line.message);
    if (line.action == CommandLine::Action::error) {
        bool named = false;
        for (qsizetype i = 1; i < arguments.size() && !named; ++i)
            named = !arguments[i].isEmpty() && line.message.contains(arguments[i]);
        fuzzCheck(named, "a fault names its argument", line.message);
    }
    if (line.action != CommandLine::Action::run) {
        QStringList longer = arguments;
        longer << QStringLiteral("--nonsense") << QStringLiteral("-section");
        fuzzCheck(same(line, CommandLine::parse(longer)), "what follows the deciding argument changes nothing",
                  line.message);
    }
    const bool dashed =
        std::any_of(arguments.begin() + 1, arguments.end(), [](const QString &a) { return a.startsWith(u'-'); });
    if (!dashed)
        fuzzCheck(line.action == CommandLine::Action::run, "plain arguments (links) run", line.message);
    return 0;
}
