#include "Tavlo/UI/Shell/StatusCard.h"

#include "Tavlo/Models/SettingsModel.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/Theme.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

class StatusCard::Dot final : public QWidget {
public:
    static constexpr int size = 8;

    explicit Dot(QWidget *parent) : QWidget(parent) {
        setFixedSize(size, size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setReady(bool ready) {
        if (ready == m_ready)
            return;
        m_ready = ready;
        update();
    }
    QColor colour() const { return m_ready ? Theme::green() : Theme::orange(); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour());
        painter.drawEllipse(QRectF(rect()));
    }

private:
    bool m_ready = false;
};

StatusCard::StatusCard(SettingsModel &settings, const KeyName &fnKey, QWidget *parent)
    : QAbstractButton(parent), m_settings(settings), m_fnKey(fnKey), m_dot(new Dot(this)), m_title(new PlainLabel),
      m_hint(new PlainLabel) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_title->setFont(Theme::font(12, QFont::DemiBold));
    m_hint->setFont(Theme::font(11));
    for (PlainLabel *label : {m_title, m_hint}) {
        label->setWordWrap(false);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    texts->addWidget(m_title);
    texts->addWidget(m_hint);
    row->addLayout(texts);
    row->addStretch();

    applyColours();
    showReadiness();
    connect(&m_settings, &SettingsModel::readyChanged, this, &StatusCard::showReadiness);
    connect(m_fnKey.notifier(), &KeyName::Notifier::changed, this, &StatusCard::showReadiness);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!m_settings.ready())
            emit openSettings();
    });
}

QColor StatusCard::dotColour() const { return m_dot->colour(); }

QRect StatusCard::dotRect() const { return m_dot->geometry(); }

void StatusCard::showReadiness() {
    const bool ready = m_settings.ready();
    m_dot->setReady(ready);
    m_title->setText(ready ? u"Ready"_s : u"Needs setup"_s);
    m_hint->setText(ready ? u"Hold %1 to dictate"_s.arg(m_fnKey.text()) : u"Open Settings"_s);
    setAccessibleName(m_title->fullText() + u", "_s + m_hint->fullText());
}

void StatusCard::applyColours() {
    QPalette title = m_title->palette();
    title.setColor(QPalette::WindowText, Theme::color(Theme::Role::ink));
    m_title->setPalette(title);
    QPalette hint = m_hint->palette();
    hint.setColor(QPalette::WindowText, Theme::color(Theme::Role::soft));
    m_hint->setPalette(hint);
}

void StatusCard::changeEvent(QEvent *event) {
    // the themed root hands down a new palette when the appearance changes
    if (event->type() == QEvent::PaletteChange)
        applyColours();
    QAbstractButton::changeEvent(event);
}

void StatusCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    Theme::paintCard(painter, QRectF(rect()), false);
}
