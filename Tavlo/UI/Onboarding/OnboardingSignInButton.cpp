#include "Tavlo/UI/Onboarding/OnboardingSignInButton.h"

#include "Fonts/SymbolIcon.h"
#include "Tavlo/UI/Controls/InkButton.h"
#include "Tavlo/UI/Controls/Spinner.h"
#include "Tavlo/UI/Controls/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr int insetX = 14;
constexpr int insetY = 7;
constexpr int symbolSize = 14;
constexpr int gap = 8;

QFont labelFont() { return Theme::font(13, QFont::DemiBold); }

} // namespace

OnboardingSignInButton::OnboardingSignInButton(const QString &title, const QString &symbol, QString provider,
                                               FrameTicker &ticker, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_provider(std::move(provider)), m_spinner(new Spinner(ticker, this)) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_spinner->hide();
}

void OnboardingSignInButton::setSpinning(bool spinning) {
    m_spinner->setVisible(spinning);
    update();
}

bool OnboardingSignInButton::isSpinning() const { return !m_spinner->isHidden(); }

QSize OnboardingSignInButton::sizeHint() const {
    const QFontMetricsF metrics(labelFont());
    return {int(std::ceil(metrics.horizontalAdvance(text()))) + symbolSize + gap + 2 * insetX,
            std::max(Spinner::diameter, int(std::ceil(metrics.height()))) + 2 * insetY};
}

QSize OnboardingSignInButton::minimumSizeHint() const { return sizeHint(); }

QRectF OnboardingSignInButton::symbolSlot() const {
    const qreal textWidth = QFontMetricsF(labelFont()).horizontalAdvance(text());
    const qreal left = std::round((width() - (symbolSize + gap + textWidth)) / 2);
    return {left, 0, qreal(symbolSize), qreal(height())};
}

void OnboardingSignInButton::resizeEvent(QResizeEvent *event) {
    QAbstractButton::resizeEvent(event);
    const QRectF slot = symbolSlot();
    const int side = Spinner::diameter;
    m_spinner->setGeometry(int(std::round(slot.center().x() - side / 2.0)), (height() - side) / 2, side, side);
}

bool OnboardingSignInButton::hitButton(const QPoint &pos) const { return InkCapsule::contains(*this, pos); }

void OnboardingSignInButton::paintEvent(QPaintEvent *) {
    InkCapsule::paint(*this, [this](QPainter &painter, const QColor &label) { paintLabel(painter, label); });
}

void OnboardingSignInButton::paintLabel(QPainter &painter, const QColor &label) const {
    const QRectF slot = symbolSlot();
    if (!isSpinning())
        SymbolIcon::paint(painter, m_symbol, slot, label, symbolSize);
    painter.setFont(labelFont());
    painter.setPen(label);
    painter.drawText(QRectF(slot.right() + gap, 0, width() - slot.right() - gap, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}
