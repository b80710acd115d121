#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The values given on the command line as "-key value" pairs, the way previews and tests pick a
// page, a section or a highlighted card without clicking. Every value is text; a key with no value
// after it (the last argument, or one followed by another key) is absent.
class LaunchArgs {
public:
    LaunchArgs() = default;
    // `arguments` as QCoreApplication::arguments() gives them: the program first.
    explicit LaunchArgs(const QStringList &arguments);

    std::optional<QString> value(const QString &key) const;

    // "-previewPill <value>" is given, whatever the value: the start stays off the keyboard and
    // the pointer and opens no window by itself.
    bool isPreviewingPill() const { return m_values.contains(QStringLiteral("previewPill")); }

private:
    QMap<QString, QString> m_values;
};
