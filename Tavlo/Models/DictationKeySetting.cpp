#include "Tavlo/Models/DictationKeySetting.h"

#include "Platform/DictationKey.h"
#include "Platform/KeyCodes.h"
#include "Tavlo/System/Log.h"

#include <QSettings>
#include <QtGlobal>

using namespace Qt::StringLiterals;

DictationKeySetting::DictationKeySetting(QSettings &defaults, std::optional<QString> environment)
    : m_defaults(defaults) {
    const QVariant stored = m_defaults.value(QLatin1StringView(defaultsKey));
    m_chosen = DictationKey::fromStored(stored.isValid() ? std::optional<QString>(stored.toString()) : std::nullopt);
    if (stored.isValid() && DictationKey::nameOf(m_chosen) != stored.toString().trimmed())
        m_startNotes << u"%1=%2 in Tavlo.conf can't play fn"_s.arg(QLatin1StringView(defaultsKey), stored.toString());
    if (environment) {
        if (const std::optional<std::uint32_t> keysym = DictationKey::fromName(*environment)) {
            m_override = keysym;
            m_startNotes = {u"from "_s + QLatin1StringView(KeyCodes::fnKeyVariable)};
        } else {
            // the stored choice (or its default) stays in effect
            m_startNotes << u"%1 names no key: %2"_s.arg(QLatin1StringView(KeyCodes::fnKeyVariable), *environment);
        }
    }
}

QString DictationKeySetting::startLine() const {
    QString line = u"dictation key: "_s + DictationKey::nameOf(keysym());
    if (!m_startNotes.isEmpty())
        line += u" ("_s + m_startNotes.join(u"; "_s) + u')';
    return line;
}

std::optional<QString> DictationKeySetting::environmentValue() {
    if (!qEnvironmentVariableIsSet(KeyCodes::fnKeyVariable))
        return std::nullopt;
    return qEnvironmentVariable(KeyCodes::fnKeyVariable);
}

QString DictationKeySetting::keyName() const { return KeyCodes::keyName(keysym()); }

std::optional<QString> DictationKeySetting::choose(std::uint32_t keysym) {
    if (std::optional<QString> reason = DictationKey::refusal(keysym))
        return reason;
    m_defaults.setValue(QLatin1StringView(defaultsKey), DictationKey::nameOf(keysym));
    m_defaults.sync();
    if (m_defaults.status() != QSettings::NoError) {
        // not kept for the next start: nothing changes now either
        m_defaults.setValue(QLatin1StringView(defaultsKey), DictationKey::nameOf(m_chosen));
        Log::write(u"dictation key: Tavlo.conf was not written"_s);
        return u"Tavlo.conf could not be written: the dictation key stays %1."_s.arg(KeyCodes::keyName(m_chosen));
    }
    const std::uint32_t before = this->keysym();
    m_chosen = keysym;
    Log::write(u"dictation key: "_s + DictationKey::nameOf(keysym));
    if (this->keysym() != before)
        emit changed();
    return std::nullopt;
}
