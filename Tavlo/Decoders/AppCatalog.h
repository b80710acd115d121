#pragma once

#include "Base/DesktopEntry.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The applications installed on this desktop, as their XDG desktop entries describe them: what
// the style page lists, and how it tells whether a context's application is present. An entry is
// only read, never run: its command line is not even looked at.
class AppCatalog {
public:
    struct Entry {
        // The id the X11 workspace reports for the application's windows: the entry's
        // StartupWMClass, else its file id without ".desktop".
        QString id;
        QString name; // plain text, localised when the entry has a name for the locale
        QString icon; // a theme icon name or an absolute path; may be empty
        QString file; // where the entry was read
        bool operator==(const Entry &) const = default;
    };

    AppCatalog() = default;

    // From $XDG_DATA_HOME and $XDG_DATA_DIRS (with their defaults when unset).
    static AppCatalog scan();
    // From the "applications" folder of each data folder, earlier folders first; for a file id
    // found twice the first folder wins. `locale` as "de_DE" picks the localised names.
    static AppCatalog scan(const QStringList &dataFolders, const QString &locale);

    // Sorted by name, case-insensitively.
    const QList<Entry> &entries() const { return m_entries; }
    // Ids compare without regard to ASCII case: the file "xterm" and the window class "XTerm" are
    // one application.
    std::optional<Entry> find(const QString &id) const;
    bool isInstalled(const QString &id) const { return find(id).has_value(); }

    // A file this large is no desktop entry.
    static constexpr qint64 maxEntrySize = DesktopEntry::maxSize;

    // One entry's text, or none when it isn't a shown application.
    static std::optional<Entry> parse(const QByteArray &contents, const QString &fileId, const QString &locale);

private:
    QList<Entry> m_entries;
};
