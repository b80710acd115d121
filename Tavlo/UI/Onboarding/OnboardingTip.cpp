#include "Tavlo/UI/Onboarding/OnboardingTip.h"

#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/SoftText.h"
#include "Tavlo/UI/Controls/SymbolLabel.h"
#include "Tavlo/UI/Controls/Theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int capInsetX = 6;
constexpr int capInsetY = 3;

QFont capFont() { return Theme::font(11, QFont::DemiBold); }

} // namespace

class OnboardingTip::Cap final : public QWidget {
public:
    explicit Cap(QWidget *parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }

    void setLabel(const QString &label) {
        m_label = label;
        updateGeometry();
        update();
    }

    QSize sizeHint() const override {
        const QFontMetricsF metrics(capFont());
        const int width = int(std::ceil(metrics.horizontalAdvance(m_label))) + 2 * capInsetX;
        return {std::max(minimumCapWidth, width), int(std::ceil(metrics.height())) + 2 * capInsetY};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        Theme::fillRoundedRect(painter, bounds, Theme::Metric::capRadius, Theme::color(Theme::Role::panel));
        Theme::strokeInside(painter, bounds, Theme::Metric::capRadius, Theme::color(Theme::Role::border));
        painter.setFont(capFont());
        painter.setPen(Theme::color(Theme::Role::ink));
        painter.drawText(bounds, Qt::AlignCenter | Qt::TextSingleLine, m_label);
    }

private:
    QString m_label;
};

OnboardingTip::OnboardingTip(const QString &label, const QString &text, Appearance &appearance, QWidget *parent)
    : QWidget(parent), m_cap(new Cap(this)),
      m_check(new SymbolLabel(QStringLiteral("checkmark.circle.fill"), 16, minimumCapWidth, Theme::green(), this)),
      m_text(softText(text, 13, appearance, this)) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(m_cap, 0, Qt::AlignVCenter);
    row->addWidget(m_check, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    connect(&appearance, &Appearance::changed, m_check, [check = m_check] { check->setColour(Theme::green()); });
    setTip(label, text);
}

void OnboardingTip::setTip(const QString &label, const QString &text) {
    m_label = label;
    const bool checked = label == checkmark;
    m_cap->setLabel(checked ? QString() : label);
    m_cap->setVisible(!checked);
    m_check->setVisible(checked);
    m_text->setText(text);
}

QWidget *OnboardingTip::cap() const { return m_cap; }
