#include "Tavlo/UI/Controls/PageFrame.h"

#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/ThemeScrollBars.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QPainter>
#include <QScrollBar>

PageFrame::PageFrame(Appearance &appearance, QWidget *parent)
    : QScrollArea(parent), m_content(new QWidget), m_column(new QVBoxLayout) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // always in its place, so the page never shifts; drawn only when there is something to scroll
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ThemeScrollBars::apply(this);
    // the page's background under the bar's place too, which the bar leaves undrawn
    setAutoFillBackground(true);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);

    // centred between two stretches, never wider than the page's maximum
    auto *holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto *centring = new QHBoxLayout(holder);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->setSpacing(0);
    centring->addStretch();
    centring->addWidget(m_content, 1);
    centring->addStretch();

    m_content->setMaximumWidth(Theme::Metric::pageMaxWidth);
    m_content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_content->setLayout(m_column);
    const int inset = Theme::Metric::pageInset;
    m_column->setContentsMargins(inset, inset, inset, inset);
    m_column->setSpacing(0);
    // the spare height of a tall window stays below the last widget: the only stretch factor, so
    // no card (whose rows may have spaces of their own that grow) soaks it up
    m_column->addStretch(1);

    setWidget(holder);
    applyPalette();
    connect(&appearance, &Appearance::changed, this, &PageFrame::applyPalette);
}

void PageFrame::addWidget(QWidget *widget) {
    // widgets that can't grow keep their width at the leading edge instead of being centred
    const QSizePolicy policy = widget->sizePolicy();
    const bool grows = (policy.horizontalPolicy() & QSizePolicy::GrowFlag) && widget->maximumWidth() >= QWIDGETSIZE_MAX;
    m_column->insertWidget(m_column->count() - 1, widget, 0, grows ? Qt::Alignment() : Qt::AlignLeading);
}

void PageFrame::addSpacing(int size) { m_column->insertSpacing(m_column->count() - 1, size); }

void PageFrame::applyPalette() {
    setPalette(Theme::palette(QGuiApplication::palette()));
    viewport()->update();
    update();
}

void PageFrame::paintEvent(QPaintEvent *) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), Theme::color(Theme::Role::background));
}
