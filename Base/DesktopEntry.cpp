#include "Base/DesktopEntry.h"

#include <QFile>
#include <QStringDecoder>

namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

} // namespace

QString DesktopEntry::unescape(QStringView value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        const QChar n = value[++i];
        switch (n.unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        case '\\':
            out += u'\\';
            break;
        default:
            out += c;
            out += n;
            break;
        }
    }
    return out;
}

QStringList DesktopEntry::localeKeys(const QString &locale) {
    QString base = locale.section(u'.', 0, 0);
    QString modifier;
    if (const auto at = locale.indexOf(u'@'); at >= 0) {
        modifier = locale.mid(at);
        base = base.section(u'@', 0, 0);
    }
    const QString lang = base.section(u'_', 0, 0);
    QStringList keys;
    for (const QString &k : {base + modifier, base, lang + modifier, lang})
        if (!k.isEmpty() && !keys.contains(k))
            keys << k;
    return keys;
}

QString DesktopEntry::localized(const QString &key, const QString &locale) const {
    for (const QString &k : localeKeys(locale)) {
        const QString value = m_values.value(key + u'[' + k + u']');
        if (!value.isEmpty())
            return value;
    }
    return m_values.value(key);
}

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray &contents) {
    if (contents.size() > maxSize)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(contents);
    if (decoder.hasError())
        return std::nullopt;

    DesktopEntry entry;
    bool inEntry = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r')) // a file saved with CRLF line ends
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.trimmed().startsWith(u'[')) {
            // Only the first group is the entry; later groups are actions and such.
            if (inEntry)
                break;
            if (line.trimmed() != u"[Desktop Entry]")
                return std::nullopt;
            inEntry = true;
            continue;
        }
        if (!inEntry)
            continue; // a key before any group belongs to none
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        qsizetype keyEnd = eq;
        while (keyEnd > 0 && isBlank(line[keyEnd - 1]))
            --keyEnd;
        qsizetype valueStart = eq + 1;
        while (valueStart < line.size() && isBlank(line[valueStart]))
            ++valueStart;
        const QString key = line.left(keyEnd).toString();
        if (key.isEmpty() || entry.m_values.contains(key))
            continue;
        entry.m_values.insert(key, unescape(line.mid(valueStart)));
    }
    if (!inEntry)
        return std::nullopt;
    return entry;
}

std::optional<DesktopEntry> DesktopEntry::read(const QString &path) {
    QFile file(path);
    if (file.size() > maxSize || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parse(file.read(maxSize + 1));
}
