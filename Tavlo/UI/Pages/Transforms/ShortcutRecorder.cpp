#include "Tavlo/UI/Pages/Transforms/ShortcutRecorder.h"

#include "Fonts/SymbolIcon.h"
#include "Platform/Desktop.h"
#include "Platform/KeyCodes.h"
#include "Tavlo/Controllers/Notifications.h"
#include "Tavlo/UI/Controls/KeyCaps.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/UiContext.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;

// Swallows every key press of the application while it lives, handing each to the recorder, and
// claims every shortcut override so that no shortcut or menu action fires. Key releases and mouse
// events pass.
class ShortcutRecorder::Swallower final : public QObject {
public:
    explicit Swallower(std::function<void(const QKeyEvent &)> handler) : m_handler(std::move(handler)) {
        qApp->installEventFilter(this);
    }
    ~Swallower() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            // Consumed where it first arrives (the window, or the widget a test sends it to), so it
            // travels no further and is handled once.
            m_handler(*static_cast<QKeyEvent *>(event));
            return true;
        }
        return false;
    }

private:
    std::function<void(const QKeyEvent &)> m_handler;
};

// The row: the whole rectangle is the button.
class ShortcutRecorder::Row final : public QWidget {
public:
    Row(ShortcutRecorder &owner) : QWidget(&owner), m_owner(owner) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF rect = QRectF(this->rect());
        Theme::fillRoundedRect(painter, rect, radius, Theme::color(Theme::Role::card));
        Theme::strokeInside(painter, rect, radius,
                            Theme::color(m_owner.isRecording() ? Theme::Role::accent : Theme::Role::border));
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
            return;
        if (m_owner.isRecording())
            m_owner.stop();
        else
            m_owner.start();
    }

private:
    ShortcutRecorder &m_owner;
};

ShortcutRecorder::ShortcutRecorder(std::optional<Shortcut> shortcut, Validate validate, const UiContext &context,
                                   QWidget *parent)
    : QWidget(parent), m_shortcut(std::move(shortcut)), m_validate(std::move(validate)),
      m_input(context.desktop.inputEvents()), m_notifications(context.notifications) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    m_row = new Row(*this);
    auto *line = new QHBoxLayout(m_row);
    line->setContentsMargins(12, 9, 12, 9);
    m_text = new QLabel(m_row);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(Theme::font(fontSize));
    m_caps = new KeyCaps(std::nullopt, false, m_row);
    m_symbol = new QLabel(m_row);
    for (QWidget *child : std::initializer_list<QWidget *>{m_text, m_caps, m_symbol})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(m_text);
    line->addWidget(m_caps);
    line->addStretch(1);
    line->addWidget(m_symbol);
    column->addWidget(m_row);

    m_messageLabel = new QLabel(this);
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->setFont(Theme::font(messageSize));
    m_messageLabel->setWordWrap(true);
    column->addWidget(m_messageLabel);

    refresh();
}

ShortcutRecorder::~ShortcutRecorder() { stop(); }

QWidget *ShortcutRecorder::row() const { return m_row; }

void ShortcutRecorder::setShortcut(std::optional<Shortcut> shortcut) {
    m_shortcut = std::move(shortcut);
    refresh();
}

void ShortcutRecorder::start() {
    if (isRecording())
        return;
    m_message.reset();
    m_swallower = std::make_unique<Swallower>([this](const QKeyEvent &event) { handle(event); });
    refresh();
    emit m_notifications.tavloShortcutRecording(true);
}

void ShortcutRecorder::stop() {
    if (!m_swallower)
        return;
    m_swallower.reset();
    refresh();
    emit m_notifications.tavloShortcutRecording(false);
}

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

void ShortcutRecorder::hideEvent(QHideEvent *event) {
    stop();
    QWidget::hideEvent(event);
}

void ShortcutRecorder::changeEvent(QEvent *event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refresh();
    QWidget::changeEvent(event);
}

void ShortcutRecorder::refresh() {
    const bool recording = isRecording();
    const auto colour = [](Theme::Role role) {
        QPalette palette;
        palette.setColor(QPalette::WindowText, Theme::color(role));
        return palette;
    };
    if (recording) {
        m_text->setText(u"Press keys…"_s);
        m_text->setPalette(colour(Theme::Role::accent));
    } else if (!m_shortcut) {
        m_text->setText(u"Add shortcut"_s);
        m_text->setPalette(colour(Theme::Role::soft));
    }
    m_text->setVisible(recording || !m_shortcut);
    m_caps->setShortcut(m_shortcut);
    m_caps->setVisible(!recording && m_shortcut.has_value());
    const Theme::Role symbolRole = recording ? Theme::Role::accent : Theme::Role::soft;
    m_symbol->setPixmap(SymbolIcon::pixmap(recording ? u"record.circle"_s : u"pencil"_s, fontSize,
                                           Theme::color(symbolRole), devicePixelRatioF()));
    m_messageLabel->setText(m_message.value_or(QString()));
    m_messageLabel->setPalette(colour(Theme::Role::removed));
    m_messageLabel->setVisible(m_message.has_value());
    m_row->update();
}
