#include "Tavlo/UI/Controls/TextMeasures.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QWidget>

namespace TextMeasures {

namespace {

// Enough for every text of every page at a few widths; the characters are counted too, so a few
// long texts (a dictation of pages) can't hold much memory.
constexpr qsizetype maxEntries = 8192;
constexpr qsizetype maxCharacters = 1 << 20;

struct Key {
    const char *kind;
    QString text;
    QFont font;
    QRect rect;
    int flags;
    bool operator==(const Key &other) const {
        return kind == other.kind && rect == other.rect && flags == other.flags && text == other.text &&
               font == other.font;
    }
};

size_t qHash(const Key &key, size_t seed = 0) {
    return qHashMulti(seed, quintptr(key.kind), key.text, key.font, key.rect.x(), key.rect.y(), key.rect.width(),
                      key.rect.height(), key.flags);
}

struct Value {
    QRect rect;
    QString text;
    qreal advance = 0;
};

struct Cache {
    QHash<Key, Value> entries;
    qsizetype characters = 0;

    template <typename Compute> const Value &find(Key key, Compute compute) {
        const auto it = entries.constFind(key);
        if (it != entries.cend())
            return *it;
        if (entries.size() >= maxEntries || characters + key.text.size() > maxCharacters) {
            entries.clear();
            characters = 0;
        }
        characters += key.text.size();
        Value value = compute();
        return *entries.insert(std::move(key), std::move(value));
    }
};

// The widgets live on the main thread only.
Cache &cache() {
    static Cache kept;
    static const bool following = [] {
        // a font added or taken away can change what any text measures
        if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QObject::connect(app, &QGuiApplication::fontDatabaseChanged, app, [] {
                cache().entries.clear();
                cache().characters = 0;
            });
        return true;
    }();
    Q_UNUSED(following);
    return kept;
}

constexpr char metricsKind[] = "boundingRect";
constexpr char advanceKind[] = "advance";

} // namespace

QRect boundingRect(const QFont &font, const QRect &rect, int flags, const QString &text) {
    return cache()
        .find({metricsKind, text, font, rect, flags},
              [&] {
                  return Value{QFontMetrics(font).boundingRect(rect, flags, text), {}};
              })
        .rect;
}

QSize unwrapped(const QFont &font, const QString &text) {
    return boundingRect(font, QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), Qt::AlignLeft | Qt::TextExpandTabs, text)
        .size();
}

qreal advance(const QFont &font, const QString &line) {
    return cache()
        .find({advanceKind, line, font, QRect(), 0},
              [&] {
                  Value value;
                  value.advance = QFontMetricsF(font).horizontalAdvance(line);
                  return value;
              })
        .advance;
}

int measure(const char *kind, const QString &text, const QFont &font, int width, const std::function<int()> &compute) {
    return cache()
        .find({kind, text, font, QRect(0, 0, width, 0), 0},
              [&] {
                  return Value{QRect(0, 0, 0, compute()), {}};
              })
        .rect.height();
}

QString shown(const char *kind, const QString &text, const QFont &font, int width, int lines,
              const std::function<QString()> &compute) {
    return cache().find({kind, text, font, QRect(0, 0, width, 0), lines}, [&] { return Value{{}, compute()}; }).text;
}

int keptCount() { return int(cache().entries.size()); }

void forget() {
    cache().entries.clear();
    cache().characters = 0;
}

} // namespace TextMeasures
