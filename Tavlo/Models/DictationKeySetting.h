#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class QSettings;

// The key that plays fn on the X11 desktop: chosen in Settings -> Shortcuts, kept as the user
// default "dictationKey" (its X name, "Super_R") in Tavlo.conf beside the pill's position.
// $TAVLO_FN_KEY overrides it for one run. Main thread only.
class DictationKeySetting final : public QObject {
    Q_OBJECT
public:
    static constexpr const char *defaultsKey = "dictationKey";

    // `environment`: the value of $TAVLO_FN_KEY, none when unset.
    DictationKeySetting(QSettings &defaults, std::optional<QString> environment);
    static std::optional<QString> environmentValue();

    // The key in effect now.
    std::uint32_t keysym() const { return m_override.value_or(m_chosen); }
    QString keyName() const;
    // The stored choice; it takes effect once nothing overrides it.
    std::uint32_t chosen() const { return m_chosen; }
    // Whether $TAVLO_FN_KEY decides the key for this run.
    bool overridden() const { return m_override.has_value(); }
    // The log line of the start: the key in effect and, when it isn't simply the stored choice,
    // why ("dictation key: Alt_L (from TAVLO_FN_KEY)", "dictation key: F13 (TAVLO_FN_KEY names no
    // key: Nonsense)").
    QString startLine() const;

    // Stores the key and puts it in effect (unless overridden); the one-line reason when the key
    // can't play fn, and nothing changes then.
    std::optional<QString> choose(std::uint32_t keysym);

signals:
    // The key in effect changed.
    void changed();

private:
    QSettings &m_defaults;
    std::uint32_t m_chosen;
    std::optional<std::uint32_t> m_override;
    // Why the key in effect isn't simply the stored one, at the start.
    QStringList m_startNotes;
};
