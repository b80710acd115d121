#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>

// A regular expression in ICU syntax, compiled once and usable from any thread.
// Offsets are UTF-16 code units into the searched QString.
class Regex {
public:
    enum Option { NoOptions = 0, CaseInsensitive = 1, Multiline = 2 };

    struct Match {
        // (start, end) per group; group 0 is the whole match; (-1, -1) for a group that did not take part
        QList<std::pair<qsizetype, qsizetype>> groups;
        QString subject;

        qsizetype start(int group = 0) const { return groups.value(group, {-1, -1}).first; }
        qsizetype end(int group = 0) const { return groups.value(group, {-1, -1}).second; }
        bool hasGroup(int group) const { return start(group) >= 0; }
        QString captured(int group = 0) const;
    };

    explicit Regex(const QString &pattern, int options = NoOptions);

    bool isValid() const { return m_pattern != nullptr; }
    QString errorString() const { return m_error; }
    QString pattern() const { return m_source; }

    // Whether the whole text matches.
    bool matchesWhole(const QString &text) const;
    // Whether some part of the text matches.
    bool contains(const QString &text) const;
    // The first match at or after `from`, if any.
    std::optional<Match> find(const QString &text, qsizetype from = 0) const;
    // Every non-overlapping match, left to right.
    QList<Match> findAll(const QString &text) const;

    // Replaces every match by `literal`, inserted as it stands ("$" and "\" are not special).
    QString replaceLiteral(const QString &text, const QString &literal) const;
    // Replaces every match by what `replacement` returns for it.
    QString replace(const QString &text, const std::function<QString(const Match &)> &replacement) const;
    // replaceLiteral's result, with the pattern tried only at the offsets `candidate` names:
    // candidate(text, from) returns the first offset at or after `from` where a match could start,
    // or -1 when none can. It may name offsets where nothing matches, but must never pass over
    // one where a match starts. For patterns that never match the empty text; lookarounds, "^"
    // and "$" still see the whole text.
    QString replaceLiteralAtCandidates(const QString &text, const QString &literal,
                                       const std::function<qsizetype(QStringView, qsizetype)> &candidate) const;
    // Replaces every match using an ICU template ("$1"). The template must be a constant of
    // ours: never build it from user text (use replace() with a function for that).
    QString replaceTemplate(const QString &text, const QString &constantTemplate) const;

private:
    QString m_source;
    QString m_error;
    struct Compiled;
    // shared and immutable, so copies are cheap and any thread may match with it
    std::shared_ptr<const Compiled> m_pattern;
};
