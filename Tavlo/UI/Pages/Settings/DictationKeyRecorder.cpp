#include "Tavlo/UI/Pages/Settings/DictationKeyRecorder.h"

#include "Platform/DictationKey.h"
#include "Platform/KeyCodes.h"
#include "Tavlo/Models/DictationKeySetting.h"
#include "Tavlo/UI/Controls/KeyCaps.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "TransformKit/Shortcut.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <utility>

using namespace Qt::StringLiterals;

DictationKeyRecorder::DictationKeyRecorder(DictationKeySetting &setting, const KeyName &name,
                                           Notifications &notifications, QWidget *parent)
    : KeyRecorder({.margins = {10, 5, 10, 5}, .spacing = 8, .smallCaps = true}, notifications, parent),
      m_setting(setting), m_name(name) {
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(row());

    connect(m_name.notifier(), &KeyName::Notifier::changed, this, [this] {
        refresh();
        emit textsChanged();
    });
    refresh();
}

void DictationKeyRecorder::starting() {
    if (!m_message)
        return;
    m_message.reset();
    emit textsChanged();
}

std::optional<QString> DictationKeyRecorder::note() const {
    if (!m_setting.overridden())
        return std::nullopt;
    return u"Overridden by %1 for this run; %2 applies without it."_s.arg(QLatin1StringView(KeyCodes::fnKeyVariable),
                                                                          KeyCodes::keyName(m_setting.chosen()));
}

std::optional<std::uint32_t> DictationKeyRecorder::keysymOf(const QKeyEvent &event) {
    // On X the event carries the keysym, which alone tells the left and right modifiers apart.
    if (event.nativeVirtualKey() != 0)
        return event.nativeVirtualKey();
    const int key = event.key();
    if (key == Qt::Key_Escape)
        return XKB_KEY_Escape;
    if (key == Qt::Key_Menu)
        return XKB_KEY_Menu;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return std::uint32_t(XKB_KEY_F1 + (key - Qt::Key_F1));
    // Latin-1 keys: their keysym is their character
    if ((key >= 0x20 && key <= 0x7e) || (key >= 0xa0 && key <= 0xff))
        return std::uint32_t(key);
    return std::nullopt;
}

void DictationKeyRecorder::handle(const QKeyEvent &event) {
    if (event.isAutoRepeat())
        return;
    const std::optional<std::uint32_t> keysym = keysymOf(event);
    if (!keysym)
        return;
    if (*keysym == XKB_KEY_Escape) {
        stop();
        return;
    }
    m_message = m_setting.choose(*keysym);
    // A refused key keeps the recording going; a key taken, or a write that failed, ends it.
    if (!m_message || DictationKey::isAllowed(*keysym))
        stop();
    refresh();
    emit textsChanged();
}

void DictationKeyRecorder::showState(bool recording) {
    QPalette palette;
    palette.setColor(QPalette::WindowText, Theme::color(Theme::Role::accent));
    text()->setText(u"Press a key…"_s);
    text()->setPalette(palette);
    text()->setVisible(recording);
    caps()->setShortcut(Shortcut{0, 0, m_name.text()});
    caps()->setVisible(!recording);
}
