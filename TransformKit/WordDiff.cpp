#include "TransformKit/WordDiff.h"

#include "Unicode/Text.h"

#include <QHash>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace WordDiff {

namespace {

// One unit of comparison: `key` is what is compared (a word, or one character), `text` what is
// shown (the word with the white space after it).
struct Token {
    QStringView key;
    QStringView text;
};

// A leading run of white space is a token with an empty word; after that each word takes the
// white space that follows it.
QList<Token> tokens(QStringView text) {
    QList<Token> out;
    const qsizetype n = text.size();
    auto spaceAt = [&](qsizetype i, qsizetype next) { return Unicode::isWhiteSpace(text.mid(i, next - i)); };
    qsizetype i = 0;
    while (i < n) {
        const qsizetype start = i;
        while (i < n) {
            const qsizetype next = Unicode::nextGraphemeBoundary(text, i);
            if (spaceAt(i, next))
                break;
            i = next;
        }
        const qsizetype wordEnd = i;
        while (i < n) {
            const qsizetype next = Unicode::nextGraphemeBoundary(text, i);
            if (!spaceAt(i, next))
                break;
            i = next;
        }
        out.append({text.mid(start, wordEnd - start), text.mid(start, i - start)});
    }
    return out;
}

QList<Token> characterTokens(QStringView text) {
    QList<Token> out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype next = Unicode::nextGraphemeBoundary(text, i);
        out.append({text.mid(i, next - i), text.mid(i, next - i)});
        i = next;
    }
    return out;
}

// cell(i, j) of the (n + 1) × (m + 1) table, row by row: the length of the longest common
// subsequence of x[i..] and y[j..]. Only the last row and column start at zero; the rest is
// written before it is read, and leaving it unset spares touching every page twice.
std::unique_ptr<int32_t[]> commonTable(const std::vector<int32_t> &x, const std::vector<int32_t> &y) {
    const std::size_t n = x.size();
    const std::size_t m = y.size();
    const std::size_t width = m + 1;
    std::unique_ptr<int32_t[]> table(new int32_t[(n + 1) * width]);
    std::fill_n(table.get() + n * width, width, 0);
    for (std::size_t i = n; i-- > 0;) {
        int32_t *row = table.get() + i * width;
        row[m] = 0;
        const int32_t *below = row + width;
        for (std::size_t j = m; j-- > 0;)
            row[j] = x[i] == y[j] ? below[j + 1] + 1 : std::max(below[j], row[j + 1]);
    }
    return table;
}

void push(QList<Segment> &segments, Kind kind, QStringView text) {
    if (text.isEmpty())
        return;
    if (!segments.isEmpty() && segments.last().kind == kind)
        segments.last().text += text;
    else
        segments.append({kind, text.toString()});
}

QStringView joined(const QList<Token> &list, qsizetype from) {
    if (from >= list.size())
        return {};
    const QChar *begin = list[from].text.data();
    const QChar *end = list.last().text.data() + list.last().text.size();
    return QStringView(begin, end - begin);
}

QList<Segment> compare(const QList<Token> &a, const QList<Token> &b) {
    QList<Segment> segments;

    // An unchanged word takes the new text's spacing. The new text's last word has none, so when
    // old words follow it (they can only be removed) they get the old spacing in front, or the
    // old words would run together and the panel would show "endremoved".
    auto keep = [&](qsizetype i, qsizetype j) {
        push(segments, Kind::same, b[j].text);
        if (j + 1 == b.size() && i + 1 < a.size() && b[j].text.size() == b[j].key.size())
            push(segments, Kind::removed, a[i].text.mid(a[i].key.size()));
    };

    // A common start walks straight down the diagonal of the table, so it needs no cells.
    qsizetype prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix].key == b[prefix].key) {
        keep(prefix, prefix);
        ++prefix;
    }
    const std::size_t n = std::size_t(a.size() - prefix);
    const std::size_t m = std::size_t(b.size() - prefix);
    // Nothing left on one side needs no table; a table past the budget is not built.
    if (n == 0 || m == 0 || (n + 1) > cellBudget / (m + 1)) {
        push(segments, Kind::removed, joined(a, prefix));
        push(segments, Kind::added, joined(b, prefix));
        return segments;
    }

    // Words as small integers, so filling the table compares numbers, not strings.
    QHash<QStringView, int32_t> ids;
    auto idsOf = [&](const QList<Token> &list) {
        std::vector<int32_t> out;
        out.reserve(list.size() - prefix);
        for (qsizetype k = prefix; k < list.size(); ++k) {
            auto it = ids.constFind(list[k].key);
            if (it == ids.constEnd())
                it = ids.insert(list[k].key, int32_t(ids.size()));
            out.push_back(*it);
        }
        return out;
    };
    const std::vector<int32_t> x = idsOf(a);
    const std::vector<int32_t> y = idsOf(b);

    const std::size_t width = m + 1;
    const std::unique_ptr<int32_t[]> table = commonTable(x, y);
    auto cell = [&](std::size_t i, std::size_t j) { return table[i * width + j]; };

    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n) {
        if (j < m && x[i] == y[j]) {
            keep(prefix + qsizetype(i), prefix + qsizetype(j));
            ++i;
            ++j;
        } else if (j < m && cell(i + 1, j) < cell(i, j + 1)) {
            push(segments, Kind::added, b[prefix + j].text);
            ++j;
        } else {
            // on a tie the removal comes first: a replaced word reads as removal, then replacement
            push(segments, Kind::removed, a[prefix + i].text);
            ++i;
        }
    }
    for (; j < m; ++j)
        push(segments, Kind::added, b[prefix + j].text);
    return segments;
}

} // namespace

QList<Segment> diff(const QString &oldText, const QString &newText) {
    return compare(tokens(oldText), tokens(newText));
}

QList<Segment> characters(const QString &oldText, const QString &newText) {
    return compare(characterTokens(oldText), characterTokens(newText));
}

int changeCount(const QList<Segment> &segments) {
    int count = 0;
    bool inChange = false;
    for (const Segment &segment : segments) {
        if (segment.kind != Kind::same) {
            if (!inChange)
                ++count;
            inChange = true;
            continue;
        }
        for (const QStringView ch : Unicode::graphemes(segment.text)) {
            if (!Unicode::isWhiteSpace(ch)) {
                inChange = false;
                break;
            }
        }
    }
    return count;
}

} // namespace WordDiff
