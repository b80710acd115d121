#include "Tavlo/Decoders/CommandLine.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(CommandLine, AnswersHelpAndVersionAndRefusesWhatItDoesNotKnow) {
    using Action = CommandLine::Action;
    struct Case {
        const char *name;
        QStringList arguments; // after the program
        Action action;
        QString message;
    };
    const Case cases[] = {
        {"nothing", {}, Action::run, {}},
        {"the desktop and a preview", {u"--desktop=sim"_s, u"-section"_s, u"home"_s}, Action::run, {}},
        {"a link from the browser", {u"tavlo://auth?state=s&code=c"_s}, Action::run, {}},
        {"Qt's own options", {u"-platform"_s, u"offscreen"_s, u"-reverse"_s}, Action::run, {}},
        {"every preview key",
         {u"-edit"_s, u"polish"_s, u"-previewWelcome"_s, u"tryIt"_s, u"-previewWords"_s, u"1"_s, u"-previewChanges"_s,
          u"1"_s, u"-previewPill"_s, u"quick"_s, u"-previewHover"_s, u"excited"_s, u"-appearance"_s, u"dark"_s},
         Action::run,
         {}},
        {"help", {u"--help"_s}, Action::help, {}},
        {"help, short", {u"-h"_s}, Action::help, {}},
        {"version", {u"--version"_s}, Action::version, {}},
        {"the first of help and version wins", {u"--version"_s, u"--help"_s}, Action::version, {}},
        {"help before an unknown option", {u"--help"_s, u"--bogus"_s}, Action::help, {}},
        {"an unknown long option", {u"--bogus"_s}, Action::error, u"unknown option --bogus"_s},
        {"an unknown option before help", {u"--bogus"_s, u"--help"_s}, Action::error, u"unknown option --bogus"_s},
        {"an unknown short option", {u"-sectoin"_s, u"home"_s}, Action::error, u"unknown option -sectoin"_s},
        {"a key without its value", {u"-section"_s}, Action::error, u"-section needs a value"_s},
        {"a key followed by another",
         {u"-section"_s, u"-edit"_s, u"polish"_s},
         Action::error,
         u"-section needs a value"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine parsed = CommandLine::parse(QStringList{u"tavlo"_s} + c.arguments);
        EXPECT_EQ(parsed.action, c.action);
        EXPECT_EQ(parsed.message, c.message);
    }
}
