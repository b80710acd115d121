#include "Tavlo/UI/Controls/KeyRecorder.h"

#include "Fonts/SymbolIcon.h"
#include "Tavlo/Models/Notifications.h"
#include "Tavlo/UI/Controls/KeyCaps.h"
#include "Tavlo/UI/Controls/Theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <functional>
#include <initializer_list>
#include <utility>

using namespace Qt::StringLiterals;

// Swallows every key press of the application while it lives, handing each to the recorder, and
// claims every shortcut override so that no shortcut or menu action fires. Key releases and mouse
// events pass.
class KeyRecorder::Swallower final : public QObject {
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
class KeyRecorder::Row final : public QWidget {
public:
    explicit Row(KeyRecorder &owner) : QWidget(&owner), m_owner(owner) {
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
    KeyRecorder &m_owner;
};

KeyRecorder::KeyRecorder(const RowLook &look, Notifications &notifications, QWidget *parent)
    : QWidget(parent), m_notifications(notifications) {
    m_row = new Row(*this);
    auto *line = new QHBoxLayout(m_row);
    line->setContentsMargins(look.margins);
    if (look.spacing >= 0)
        line->setSpacing(look.spacing);
    m_text = new QLabel(m_row);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(Theme::font(fontSize));
    m_caps = new KeyCaps(std::nullopt, look.smallCaps, m_row);
    m_symbol = new QLabel(m_row);
    for (QWidget *child : std::initializer_list<QWidget *>{m_text, m_caps, m_symbol})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(m_text);
    line->addWidget(m_caps);
    if (look.symbolAtEnd)
        line->addStretch(1);
    line->addWidget(m_symbol);
}

KeyRecorder::~KeyRecorder() {
    // stop() would show the state through the recorder that is already gone
    if (m_swallower) {
        m_swallower.reset();
        emit m_notifications.tavloShortcutRecording(false);
    }
}

QWidget *KeyRecorder::row() const { return m_row; }

void KeyRecorder::start() {
    if (isRecording())
        return;
    starting();
    m_swallower = std::make_unique<Swallower>([this](const QKeyEvent &event) { handle(event); });
    refresh();
    emit m_notifications.tavloShortcutRecording(true);
}

void KeyRecorder::stop() {
    if (!m_swallower)
        return;
    m_swallower.reset();
    refresh();
    emit m_notifications.tavloShortcutRecording(false);
}

void KeyRecorder::refresh() {
    const bool recording = isRecording();
    showState(recording);
    const Theme::Role symbolRole = recording ? Theme::Role::accent : Theme::Role::soft;
    m_symbol->setPixmap(SymbolIcon::pixmap(recording ? u"record.circle"_s : u"pencil"_s, fontSize,
                                           Theme::color(symbolRole), devicePixelRatioF()));
    m_row->update();
}

void KeyRecorder::hideEvent(QHideEvent *event) {
    stop();
    QWidget::hideEvent(event);
}

void KeyRecorder::changeEvent(QEvent *event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refresh();
    QWidget::changeEvent(event);
}
