#include "Tavlo/UI/OnboardingPoint.h"

#include "Indicators/SymbolIcon.h"
#include "Tavlo/UI/PlainLabel.h"
#include "Tavlo/UI/SoftText.h"
#include "Tavlo/UI/Theme.h"
#include "Tavlo/UI/Tint.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

class OnboardingPoint::Badge final : public QWidget {
public:
    Badge(QString symbol, QWidget *parent) : QWidget(parent), m_symbol(std::move(symbol)) {
        setFixedSize(badgeSize, badgeSize);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::color(Theme::Role::panel));
        painter.drawEllipse(QRectF(rect()));
        SymbolIcon::paint(painter, m_symbol, QRectF(rect()), Theme::color(Theme::Role::ink), 15);
    }

private:
    QString m_symbol;
};

OnboardingPoint::OnboardingPoint(const QString &symbol, const QString &title, const QString &text, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_title(new PlainLabel(title, this)), m_text(softText(text, 13, this)) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new Badge(symbol, this), 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_title->setFont(Theme::font(14, QFont::DemiBold));
    Tint::text(m_title, Theme::Role::ink);
    column->addWidget(m_title);
    column->addWidget(m_text);
    row->addLayout(column, 1);
}
