#include "DictationKit/Abbreviations.h"

#include "DictationKit/PostProcessor.h"
#include "Unicode/Regex.h"
#include "Unicode/Text.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

namespace Abbreviations {

Entry::Entry(const QString &rawShortForm, const QStringList &rawPhrases)
    : shortForm(Unicode::trimWhiteSpace(rawShortForm)) {
    for (const QString &phrase : rawPhrases) {
        QString trimmed = Unicode::trimWhiteSpace(phrase);
        if (!trimmed.isEmpty())
            phrases.append(std::move(trimmed));
    }
}

size_t qHash(const Entry &entry, size_t seed) { return qHashMulti(seed, entry.phrases, entry.shortForm, entry.alone); }

namespace {

Entry entry(const char16_t *shortForm, std::initializer_list<const char16_t *> phrases, bool alone = false) {
    QStringList list;
    for (const char16_t *phrase : phrases)
        list.append(QString::fromUtf16(phrase));
    Entry e(QString::fromUtf16(shortForm), list);
    e.alone = alone;
    return e;
}

bool isValid(const Entry &e) { return !e.shortForm.isEmpty() && !e.phrases.isEmpty(); }

QList<Entry> validOnly(const QList<Entry> &entries) {
    QList<Entry> out;
    for (const Entry &e : entries)
        if (isValid(e))
            out.append(e);
    return out;
}

struct Rule {
    Regex regex;
    QString shortForm;
    // whether the regex checks its own clause boundaries; otherwise word boundaries are checked
    // around each match in code
    bool alone = false;
    // the phrase's literal pieces, case-folded, longest first: a text whose folded form lacks one
    // of them cannot match, which spares most rules a regex scan
    QStringList needles;
    // the phrase's first piece, case-folded: where a match starts, the folded text begins with it
    // (empty for a phrase that starts with an apostrophe)
    QString lead;
};

struct Pattern {
    QString source;
    QStringList needles;
    QString lead;
};

// The phrase as a pattern: each word matched literally, a straight or curly apostrophe for
// every "'", any run of white space (line breaks too) between the words.
Pattern phrasePattern(const QString &phrase, bool alone) {
    QStringList words;
    QStringList needles;
    QString lead;
    for (const QString &word : phrase.split(u' ', Qt::SkipEmptyParts)) {
        QStringList pieces;
        for (const QString &piece : word.split(u'\'')) {
            pieces.append(Unicode::escapePattern(piece));
            const QString folded = Unicode::fold(piece, Unicode::CaseFold);
            if (words.isEmpty() && pieces.size() == 1)
                lead = folded;
            if (!folded.isEmpty() && !needles.contains(folded))
                needles.append(folded);
        }
        words.append(pieces.join(QStringLiteral("['\u2019]")));
    }
    if (words.isEmpty())
        return {};
    const QString body = words.join(QStringLiteral("\\s+"));
    // the rarest piece is most likely the longest: tried first, it rules most texts out at once
    std::stable_sort(needles.begin(), needles.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    if (alone)
        return {QStringLiteral("(?i)(^|[.!?,;:(\\n]\\s*)") + body + QStringLiteral("(?=\\s*(?:[.!?,;:)\\n]|$))"),
                needles, lead};
    // The word boundaries, (?<![\p{L}\p{N}'’]) before and (?![\p{L}\p{N}'’]) after, are checked
    // in code (see replaceWords): as look-arounds they cost a Unicode property set per compile
    // and keep ICU from skipping ahead to the phrase's first letter.
    return {QStringLiteral("(?i)") + body, needles, lead};
}

struct Triple {
    const Entry *entry;
    QString phrase;
    qsizetype length;
};

// One triple per distinct phrase (ignoring case), the first entry to name it taking it; longer
// phrases first, so "direct messages" wins over "direct message".
QList<Triple> triplesFor(const QList<Entry> &entries) {
    QList<Triple> triples;
    QSet<QString> seen;
    for (const Entry &e : entries) {
        for (const QString &phrase : e.phrases) {
            const QString key = Unicode::toLower(phrase);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            triples.append({&e, phrase, Unicode::graphemeCount(phrase)});
        }
    }
    std::stable_sort(triples.begin(), triples.end(),
                     [](const Triple &a, const Triple &b) { return a.length > b.length; });
    return triples;
}

// `compiled` holds patterns compiled before (the built-in ones); anything else is compiled here.
QList<Rule> rulesFor(const QList<Entry> &entries, const QHash<QString, Regex> &compiled) {
    const QList<Triple> triples = triplesFor(entries);
    QList<Rule> rules;
    rules.reserve(triples.size());
    for (const Triple &t : triples) {
        const Pattern pattern = phrasePattern(t.phrase, t.entry->alone);
        if (pattern.source.isEmpty())
            continue;
        const auto known = compiled.constFind(pattern.source);
        Regex regex = known != compiled.constEnd() ? *known : Regex(pattern.source);
        if (regex.isValid())
            rules.append({std::move(regex), t.entry->shortForm, t.entry->alone, pattern.needles, pattern.lead});
    }
    return rules;
}

const QList<Rule> &builtInRules() {
    static const QList<Rule> rules = rulesFor(all(), {});
    return rules;
}

const QHash<QString, Regex> &builtInPatterns() {
    static const QHash<QString, Regex> patterns = [] {
        QHash<QString, Regex> out;
        for (const Rule &rule : builtInRules())
            out.insert(rule.regex.pattern(), rule.regex);
        return out;
    }();
    return patterns;
}

// A letter, a digit or an apostrophe of either kind, with the case closure that (?i) gives it.
bool isWordCharacter(char32_t c) {
    if (c < 0x80)
        return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'\'';
    static const Regex wordCharacter(QStringLiteral("[\\p{L}\\p{N}'\u2019]"), Regex::CaseInsensitive);
    return wordCharacter.matchesWhole(QString::fromUcs4(&c, 1));
}

char32_t codePointBefore(const QString &text, qsizetype offset) {
    if (offset >= 2 && text[offset - 1].isLowSurrogate() && text[offset - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[offset - 2], text[offset - 1]);
    return text[offset - 1].unicode();
}

// Where a match can start, from the folded text where that has the text's own offsets: when each
// character is ASCII (which folds to its lower case) or has no case (such a character folds to
// itself), the folded text is the text with A-Z lowered, and a match starts only where it holds
// the folded first piece of the phrase. A search for the phrase then begins at the first of those
// places: no match starts before it. Folded again only when a rule wants it after a rewrite.
class Starts {
public:
    explicit Starts(const QString &text) : m_text(text) {}

    // The first offset at or after `from` where a match with folded first piece `lead` may
    // start, -1 where none can; `from` itself where the text allows no such answer.
    qsizetype next(const QString &lead, qsizetype from) {
        if (lead.isEmpty())
            return from;
        if (!m_made) {
            m_usable = lowered(m_text, m_folded);
            m_made = true;
        }
        return m_usable ? m_folded.indexOf(lead, from) : from;
    }

    // After the rule's matches at `spans` became `shortForm`, giving `text`: the folded text
    // follows the same way, and stays usable while the short form is.
    void replaced(const QString &text, const QList<std::pair<qsizetype, qsizetype>> &spans, const QString &shortForm) {
        m_text = text;
        if (!m_made || !m_usable)
            return;
        QString lead;
        if (!lowered(shortForm, lead)) {
            m_usable = false;
            return;
        }
        QString folded;
        folded.reserve(text.size());
        qsizetype copied = 0;
        for (const auto &[start, end] : spans) {
            folded += QStringView(m_folded).mid(copied, start - copied);
            folded += lead;
            copied = end;
        }
        folded += QStringView(m_folded).mid(copied);
        m_folded = std::move(folded);
    }

    // After a rewrite of some other kind: folded again when next wanted.
    void rewritten(const QString &text) {
        m_text = text;
        m_made = false;
    }

private:
    // `text` with A-Z lowered into `out`; false where a character beyond ASCII has case.
    static bool lowered(const QString &text, QString &out) {
        const char16_t *const chars = reinterpret_cast<const char16_t *>(text.utf16());
        bool upper = false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = chars[i];
            if (c < 0x80) {
                upper = upper || (c >= u'A' && c <= u'Z');
                continue;
            }
            const char32_t point = Unicode::firstCodePoint(QStringView(text).mid(i));
            if (Unicode::isCased(point))
                return false;
            if (QChar::requiresSurrogates(point))
                ++i;
        }
        out = text;
        if (upper) {
            QChar *const lower = out.data();
            for (qsizetype i = 0; i < out.size(); ++i)
                if (chars[i] >= u'A' && chars[i] <= u'Z')
                    lower[i] = QChar(char16_t(chars[i] + (u'a' - u'A')));
        }
        return true;
    }

    QString m_text;
    QString m_folded;
    bool m_made = false;
    bool m_usable = false;
};

// Every match not preceded or followed by a word character becomes `shortForm`. A match that
// fails the check is dropped and the search resumes one code point after its start, as the
// look-arounds would.
QString replaceWords(const QString &text, const Rule &rule, const QString &shortForm, Starts &starts) {
    const Regex &regex = rule.regex;
    QString out;
    QList<std::pair<qsizetype, qsizetype>> spans;
    qsizetype copied = 0;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = starts.next(rule.lead, from);
        if (at < 0)
            break;
        const std::optional<Regex::Match> match = regex.find(text, at);
        if (!match)
            break;
        const qsizetype start = match->start();
        const qsizetype end = match->end();
        const bool freeBefore = start == 0 || !isWordCharacter(codePointBefore(text, start));
        const bool freeAfter =
            end == text.size() || !isWordCharacter(Unicode::firstCodePoint(QStringView(text).mid(end)));
        const bool bounded = freeBefore && freeAfter;
        if (bounded && end > start) {
            out += QStringView(text).mid(copied, start - copied);
            out += shortForm;
            spans.append({start, end});
            copied = from = end;
        } else {
            const bool pair =
                start + 1 < text.size() && text[start].isHighSurrogate() && text[start + 1].isLowSurrogate();
            from = start + (pair ? 2 : 1);
        }
        if (from > text.size())
            break;
    }
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    starts.replaced(out, spans, shortForm);
    return out;
}

// A letter or a digit: what a phrase's words are made of between their other characters.
bool isTokenCharacter(char32_t c) {
    if (c < 0x80)
        return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
    return Unicode::isLetter(c) || Unicode::isNumber(c);
}

bool madeOfTokenCharacters(QStringView text) {
    if (text.isEmpty())
        return false;
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = Unicode::firstCodePoint(text.mid(i));
        if (!isTokenCharacter(c))
            return false;
        i += QChar::requiresSurrogates(c) ? 2 : 1;
    }
    return true;
}

// Adds the runs of letters and digits of a folded text.
void addTokens(QStringView folded, QSet<QStringView> &tokens) {
    qsizetype start = -1;
    for (qsizetype i = 0; i <= folded.size();) {
        const char32_t c = i < folded.size() ? Unicode::firstCodePoint(folded.mid(i)) : 0;
        const bool inside = i < folded.size() && isTokenCharacter(c);
        if (inside && start < 0)
            start = i;
        if (!inside && start >= 0) {
            tokens.insert(folded.mid(start, i - start));
            start = -1;
        }
        i += i < folded.size() && QChar::requiresSurrogates(c) ? 2 : 1;
    }
}

// What may hold all of a rule's needles: wherever a phrase matches, each of its pieces is delimited by
// white space, an apostrophe or (at its ends) a character that is no letter or digit, so a
// needle of letters and digits alone is one of the folded text's runs of them. A rewrite puts a
// short form where the phrase was, delimited as it was: the runs of the text after it are among
// those before and the short form's own, so the set only grows, and the text needs no folding
// again. Other needles are looked for in the folded text itself, folded again after a rewrite.
class NeedleFilter {
public:
    explicit NeedleFilter(const QString &text) : m_text(text) {}

    bool mayHold(const Rule &rule) {
        return std::all_of(rule.needles.begin(), rule.needles.end(),
                           [this](const QString &needle) { return mayHold(needle); });
    }

    void rewritten(const QString &text, const QString &shortForm) {
        m_text = text;
        m_folded.reset();
        if (m_tokensMade) {
            m_keep.append(Unicode::fold(shortForm, Unicode::CaseFold));
            addTokens(m_keep.constLast(), m_tokens);
        }
    }

private:
    bool mayHold(const QString &needle) {
        if (madeOfTokenCharacters(needle)) {
            if (!m_tokensMade) {
                m_keep.append(Unicode::fold(m_text, Unicode::CaseFold));
                addTokens(m_keep.constLast(), m_tokens);
                m_tokensMade = true;
            }
            return m_tokens.contains(needle);
        }
        if (!m_folded) {
            m_folded = Unicode::fold(m_text, Unicode::CaseFold);
        }
        return m_folded->contains(needle);
    }

    QString m_text;
    std::optional<QString> m_folded;
    bool m_tokensMade = false;
    QStringList m_keep; // the folded texts the tokens view
    QSet<QStringView> m_tokens;
};

QString applyRules(const QString &text, bool lowercase, const QList<Rule> &rules) {
    QList<QString> shortForms;
    shortForms.reserve(rules.size());
    for (const Rule &rule : rules)
        shortForms.append(lowercase ? Unicode::toLower(rule.shortForm) : rule.shortForm);

    return PostProcessor::mapProse(text, [&](const QString &prose) {
        QString out = prose;
        NeedleFilter filter(out);
        Starts starts(out);
        for (qsizetype i = 0; i < rules.size(); ++i) {
            if (!filter.mayHold(rules[i]))
                continue;
            const QString &shortForm = shortForms[i];
            const QString previous = out;
            // inserted as typed: a "$" or "\" in a short form is plain text
            if (rules[i].alone)
                out = rules[i].regex.replace(out,
                                             [&shortForm](const Regex::Match &m) { return m.captured(1) + shortForm; });
            else
                out = replaceWords(out, rules[i], shortForm, starts);
            // an inserted short form may hold a later rule's phrase; an untouched text comes
            // back sharing its buffer
            if (out.constData() != previous.constData()) {
                filter.rewritten(out, shortForm);
                if (rules[i].alone)
                    starts.rewritten(out);
            }
        }
        return out;
    });
}

} // namespace

const QList<Entry> &all() {
    static const QList<Entry> entries = {
        entry(u"BTW", {u"by the way"}),
        entry(u"LMK", {u"let me know"}),
        entry(u"ASAP", {u"as soon as possible"}),
        entry(u"FYI", {u"for your information"}),
        entry(u"TBH", {u"to be honest"}),
        entry(u"IMO", {u"in my opinion"}),
        entry(u"IMHO", {u"in my humble opinion"}),
        entry(u"IDK", {u"I don't know", u"I do not know"}),
        entry(u"AFAIK", {u"as far as I know"}),
        entry(u"IIRC", {u"if I remember correctly"}),
        entry(u"FWIW", {u"for what it's worth"}),
        entry(u"NGL", {u"not gonna lie", u"not going to lie"}),
        entry(u"ICYMI", {u"in case you missed it"}),
        entry(u"TIL", {u"today I learned"}),
        entry(u"IRL", {u"in real life"}),
        entry(u"OMW", {u"on my way"}),
        entry(u"OMG", {u"oh my god", u"oh my gosh"}),
        entry(u"LOL", {u"laughing out loud"}),
        entry(u"ROFL", {u"rolling on the floor laughing"}),
        entry(u"SMH", {u"shaking my head"}),
        entry(u"YOLO", {u"you only live once"}),
        entry(u"WDYT", {u"what do you think"}),
        entry(u"TIA", {u"thanks in advance"}),
        entry(u"EOD", {u"end of day"}),
        entry(u"EOW", {u"end of week"}),
        entry(u"OOO", {u"out of office", u"out of the office"}),
        entry(u"WFH", {u"working from home", u"work from home"}),
        entry(u"ETA", {u"estimated time of arrival"}),
        entry(u"TBD", {u"to be determined"}),
        entry(u"TBC", {u"to be confirmed"}),
        entry(u"LGTM", {u"looks good to me"}),
        entry(u"PTAL", {u"please take a look"}),
        entry(u"DMs", {u"direct messages"}),
        entry(u"DM", {u"direct message"}),
        entry(u"BRB", {u"be right back"}, true),
        entry(u"BBL", {u"be back later"}, true),
        entry(u"TTYL", {u"talk to you later"}, true),
        entry(u"TTYS", {u"talk to you soon"}, true),
        entry(u"NVM", {u"never mind"}, true),
        entry(u"JK", {u"just kidding"}, true),
        entry(u"NP", {u"no problem"}, true),
    };
    return entries;
}

QList<Entry> merged(const QList<Entry> &custom) {
    QList<Entry> out = validOnly(custom);
    QSet<QString> taken;
    for (const Entry &e : out)
        for (const QString &phrase : e.phrases)
            taken.insert(Unicode::toLower(phrase));
    for (const Entry &e : all()) {
        const bool shared = std::any_of(e.phrases.begin(), e.phrases.end(),
                                        [&taken](const QString &p) { return taken.contains(Unicode::toLower(p)); });
        if (!shared)
            out.append(e);
    }
    return out;
}

namespace {

// The rules of the last custom entries applied: a user's entries change seldom, and compiling
// their patterns anew for every dictation cost more than applying all the rules.
std::shared_ptr<const QList<Rule>> rulesWith(const QList<Entry> &valid) {
    static std::mutex mutex;
    static QList<Entry> lastEntries;
    static std::shared_ptr<const QList<Rule>> lastRules;
    {
        std::lock_guard lock(mutex);
        if (lastRules && lastEntries == valid)
            return lastRules;
    }
    auto rules = std::make_shared<const QList<Rule>>(rulesFor(valid + all(), builtInPatterns()));
    std::lock_guard lock(mutex);
    lastEntries = valid;
    lastRules = rules;
    return rules;
}

} // namespace

QString apply(const QString &text, bool lowercase, const QList<Entry> &custom) {
    const QList<Entry> valid = validOnly(custom);
    if (valid.isEmpty())
        return applyRules(text, lowercase, builtInRules());
    const std::shared_ptr<const QList<Rule>> rules = rulesWith(valid);
    return applyRules(text, lowercase, *rules);
}

} // namespace Abbreviations
