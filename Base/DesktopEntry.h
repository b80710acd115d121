#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The [Desktop Entry] group of an XDG desktop entry file, as the format reads it: the group must
// be the file's first, later groups (actions, a repeated group) are not the entry; the first of
// a repeated key counts; spaces around "=" are no part of key or value; values lose their
// \s \n \t \r \\ escapes. What the keys mean (Type, Hidden, NoDisplay) is up to the caller.
class DesktopEntry {
public:
    // A file this large is no desktop entry.
    static constexpr qint64 maxSize = 256 * 1024;

    // Nothing when the text is too large, isn't UTF-8 or doesn't start with the entry group.
    static std::optional<DesktopEntry> parse(const QByteArray &contents);
    // The file at `path`, read as `parse` reads it; nothing when it can't be read.
    static std::optional<DesktopEntry> read(const QString &path);

    // The value of `key` unescaped; empty when absent.
    QString value(const QString &key) const { return m_values.value(key); }
    bool contains(const QString &key) const { return m_values.contains(key); }
    // `key` for `locale` ("de_AT.UTF-8@euro"): key[lang_COUNTRY@MODIFIER], key[lang_COUNTRY],
    // key[lang@MODIFIER], key[lang], then key itself; the first that is there and not empty.
    QString localized(const QString &key, const QString &locale) const;

    // The keys to try for `locale`, most specific first, without the plain key.
    static QStringList localeKeys(const QString &locale);
    // A value with its escapes replaced; an unknown escape stays as written.
    static QString unescape(QStringView value);

    const QMap<QString, QString> &values() const { return m_values; }

private:
    QMap<QString, QString> m_values;
};
