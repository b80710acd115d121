#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for before anything else starts: --help and --version are
// answered at once, without a display and without a word to a running Tavlo; an option the
// program doesn't know ends it with the usage.
struct CommandLine {
    enum class Action { run, help, version, error };
    Action action = Action::run;
    QString message; // the error, for Action::error

    // `arguments` as main() gets them, the program first.
    static CommandLine parse(const QStringList &arguments);

    // The usage: the arguments and the environment variables the program reads.
    static QString usage();
    // "Tavlo 0.1.0".
    static QString versionLine(const QString &version);
};
