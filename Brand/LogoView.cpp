#include "Brand/LogoView.h"

#include "Brand/Logo.h"

#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

LogoView::LogoView(QColor colour, double weight, QWidget *parent)
    : QWidget(parent), m_colour(colour), m_weight(weight) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(u"Tavlo"_s);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LogoView::setColour(const QColor &colour) {
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

double LogoView::widthForHeight(double height) { return height * Logo::designSize.width() / Logo::designSize.height(); }

int LogoView::heightForWidth(int width) const {
    return int(std::lround(width * Logo::designSize.height() / Logo::designSize.width()));
}

QSize LogoView::sizeHint() const { return {int(Logo::designSize.width() / 4), int(Logo::designSize.height() / 4)}; }

void LogoView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // The path fits itself into the whole surface at 712 : 330, centred.
    Logo::draw(painter, QRectF(rect()), m_colour, m_weight);
}
