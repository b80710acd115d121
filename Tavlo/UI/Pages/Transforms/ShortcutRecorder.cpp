#include "Tavlo/UI/Pages/Transforms/ShortcutRecorder.h"

#include "Platform/Desktop.h"
#include "Platform/KeyCodes.h"
#include "Tavlo/UI/Controls/KeyCaps.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/UiContext.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;

ShortcutRecorder::ShortcutRecorder(std::optional<Shortcut> shortcut, Validate validate, const UiContext &context,
                                   QWidget *parent)
    : KeyRecorder({.margins = {12, 9, 12, 9}, .symbolAtEnd = true}, context.notifications, parent),
      m_shortcut(std::move(shortcut)), m_validate(std::move(validate)), m_input(context.desktop.inputEvents()) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(row());

    m_messageLabel = new QLabel(this);
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->setFont(Theme::font(messageSize));
    m_messageLabel->setWordWrap(true);
    column->addWidget(m_messageLabel);

    refresh();
}

void ShortcutRecorder::setShortcut(std::optional<Shortcut> shortcut) {
    m_shortcut = std::move(shortcut);
    refresh();
}

void ShortcutRecorder::starting() { m_message.reset(); }

std::optional<KeyPress> ShortcutRecorder::keyPress(const QKeyEvent &event, const InputEvents &input) {
    const bool keypad = event.modifiers().testFlag(Qt::KeypadModifier);
    std::optional<KeyCodes::Key> key;
    if (QGuiApplication::platformName() == u"xcb"_s)
        key = KeyCodes::byX11Keycode(int(event.nativeScanCode()));
    if (!key)
        key = KeyCodes::byQtKey(event.key(), keypad);
    // A modifier pressed on its own is part of the combination still being held, not a key.
    if (!key || KeyCodes::modifierFlag(key->keyCode) != 0)
        return std::nullopt;

    // What the key's cap shows in the user's layout, whatever modifiers were held; else its Qt
    // key (letters come upper-case, digits and punctuation unshifted).
    QString label;
    if (const std::optional<QString> character = input.keyCharacter(key->keyCode))
        label = character->toUpper(); // Unicode's own mapping, never the process locale's
    else if (event.key() >= 0x20 && event.key() < 0xff)
        label = QString(QChar(char16_t(event.key()))).toUpper();
    else
        label = u"?"_s;
    return KeyPress{key->keyCode, KeyCodes::hotKeyModifiersFromQt(event.modifiers()), label};
}

void ShortcutRecorder::handle(const QKeyEvent &event) {
    const std::optional<KeyPress> press = keyPress(event, m_input);
    if (!press)
        return;
    const RecorderOutcome outcome = RecorderMachine::handle(*press, m_validate);
    switch (outcome.kind) {
    case RecorderOutcome::Kind::stop:
        stop();
        return;
    case RecorderOutcome::Kind::clearAndStop:
        m_shortcut.reset();
        stop();
        emit shortcutChanged(std::nullopt);
        return;
    case RecorderOutcome::Kind::message:
        m_message = outcome.message;
        refresh();
        return;
    case RecorderOutcome::Kind::accept:
        m_shortcut = outcome.shortcut;
        m_message.reset();
        stop();
        refresh();
        emit shortcutChanged(m_shortcut);
        return;
    }
}

void ShortcutRecorder::showState(bool recording) {
    const auto colour = [](Theme::Role role) {
        QPalette palette;
        palette.setColor(QPalette::WindowText, Theme::color(role));
        return palette;
    };
    if (recording) {
        text()->setText(u"Press keys…"_s);
        text()->setPalette(colour(Theme::Role::accent));
    } else if (!m_shortcut) {
        text()->setText(u"Add shortcut"_s);
        text()->setPalette(colour(Theme::Role::soft));
    }
    text()->setVisible(recording || !m_shortcut);
    caps()->setShortcut(m_shortcut);
    caps()->setVisible(!recording && m_shortcut.has_value());
    m_messageLabel->setText(m_message.value_or(QString()));
    m_messageLabel->setPalette(colour(Theme::Role::removed));
    m_messageLabel->setVisible(m_message.has_value());
}
