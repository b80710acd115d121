#include "Tavlo/UI/Pages/Settings/DictationKeyRecorder.h"

#include "Fonts/SymbolIcon.h"
#include "Platform/DictationKey.h"
#include "Platform/KeyCodes.h"
#include "Tavlo/Controllers/Notifications.h"
#include "Tavlo/Models/DictationKeySetting.h"
#include "Tavlo/UI/Controls/KeyCaps.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "TransformKit/Shortcut.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <functional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr int fontSize = 13;
constexpr qreal radius = 9;

} // namespace

// Swallows every key press of the application while it lives, handing each to the recorder, and
// claims every shortcut override so that no shortcut or menu action fires.
class DictationKeyRecorder::Swallower final : public QObject {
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
            m_handler(*static_cast<QKeyEvent *>(event));
            return true;
        }
        return false;
    }

private:
    std::function<void(const QKeyEvent &)> m_handler;
};

// The row: the whole rectangle is the button.
class DictationKeyRecorder::Row final : public QWidget {
public:
    explicit Row(DictationKeyRecorder &owner) : QWidget(&owner), m_owner(owner) {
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
    DictationKeyRecorder &m_owner;
};

DictationKeyRecorder::DictationKeyRecorder(DictationKeySetting &setting, const KeyName &name,
                                           Notifications &notifications, QWidget *parent)
    : QWidget(parent), m_setting(setting), m_name(name), m_notifications(notifications) {
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_row = new Row(*this);
    outer->addWidget(m_row);

    auto *line = new QHBoxLayout(m_row);
    line->setContentsMargins(10, 5, 10, 5);
    line->setSpacing(8);
    m_text = new QLabel(m_row);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(Theme::font(fontSize));
    m_caps = new KeyCaps(std::nullopt, true, m_row);
    m_symbol = new QLabel(m_row);
    for (QWidget *child : std::initializer_list<QWidget *>{m_text, m_caps, m_symbol})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(m_text);
    line->addWidget(m_caps);
    line->addWidget(m_symbol);

    connect(m_name.notifier(), &KeyName::Notifier::changed, this, [this] {
        refresh();
        emit textsChanged();
    });
    refresh();
}

DictationKeyRecorder::~DictationKeyRecorder() { stop(); }

QWidget *DictationKeyRecorder::row() const { return m_row; }

void DictationKeyRecorder::start() {
    if (isRecording())
        return;
    const bool hadMessage = m_message.has_value();
    m_message.reset();
    m_swallower = std::make_unique<Swallower>([this](const QKeyEvent &event) { handle(event); });
    refresh();
    emit m_notifications.tavloShortcutRecording(true);
    if (hadMessage)
        emit textsChanged();
}

void DictationKeyRecorder::stop() {
    if (!m_swallower)
        return;
    m_swallower.reset();
    refresh();
    emit m_notifications.tavloShortcutRecording(false);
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

void DictationKeyRecorder::hideEvent(QHideEvent *event) {
    stop();
    QWidget::hideEvent(event);
}

void DictationKeyRecorder::changeEvent(QEvent *event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refresh();
    QWidget::changeEvent(event);
}

void DictationKeyRecorder::refresh() {
    const bool recording = isRecording();
    QPalette palette;
    palette.setColor(QPalette::WindowText, Theme::color(Theme::Role::accent));
    m_text->setText(u"Press a key…"_s);
    m_text->setPalette(palette);
    m_text->setVisible(recording);
    m_caps->setShortcut(Shortcut{0, 0, m_name.text()});
    m_caps->setVisible(!recording);
    const Theme::Role symbolRole = recording ? Theme::Role::accent : Theme::Role::soft;
    m_symbol->setPixmap(SymbolIcon::pixmap(recording ? u"record.circle"_s : u"pencil"_s, fontSize,
                                           Theme::color(symbolRole), devicePixelRatioF()));
    m_row->update();
}
