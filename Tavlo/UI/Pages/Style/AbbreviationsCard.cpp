#include "Tavlo/UI/Pages/Style/AbbreviationsCard.h"

#include "Tavlo/UI/Controls/LinkButton.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/Popover.h"
#include "Tavlo/UI/Controls/SoftText.h"
#include "Tavlo/UI/Controls/Switch.h"
#include "Tavlo/UI/Controls/TextLines.h"
#include "Tavlo/UI/Controls/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int sampleFontSize = 13;

} // namespace

AbbreviationSample::AbbreviationSample(QWidget *parent) : QWidget(parent) {
    setObjectName(u"sample"_s);
    setFont(Theme::font(sampleFontSize));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AbbreviationSample::setSample(const QString &text, const QList<AbbreviationModel::Span> &marks) {
    if (text == m_text && marks == m_marks)
        return;
    const bool resized = text != m_text;
    m_text = text;
    m_marks = marks;
    setAccessibleName(text);
    if (resized)
        updateGeometry();
    update();
}

int AbbreviationSample::heightForWidth(int width) const {
    QTextLayout layout(m_text, font());
    return int(std::ceil(layOutLines(layout, qMax(1, width - 2 * padding)))) + 2 * padding;
}

QSize AbbreviationSample::sizeHint() const {
    const int width = 400;
    return {width, heightForWidth(width)};
}

QSize AbbreviationSample::minimumSizeHint() const { return {2 * padding + 40, heightForWidth(2 * padding + 40)}; }

void AbbreviationSample::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = Theme::color(Theme::Role::accent);
    tint.setAlphaF(0.08);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawPath(Theme::roundedRect(QRectF(rect()), radius));

    QTextLayout layout(m_text, font());
    QList<QTextLayout::FormatRange> formats;
    const QColor highlight = Theme::color(Theme::Role::highlight);
    QColor wash = highlight;
    wash.setAlphaF(0.12);
    for (const AbbreviationModel::Span &span : m_marks) {
        QTextLayout::FormatRange range;
        range.start = int(span.start);
        range.length = int(span.length);
        range.format.setForeground(highlight);
        range.format.setBackground(wash);
        formats.append(range);
    }
    layout.setFormats(formats);
    layOutLines(layout, qMax(1, width() - 2 * padding));
    painter.setPen(Theme::color(Theme::Role::ink));
    layout.draw(&painter, QPointF(padding, padding));
}

AbbreviationsCard::AbbreviationsCard(AppStore &store, StyleContext context, AbbreviationDraft &draft,
                                     FrameTicker &ticker, Appearance &appearance, QWidget *parent)
    : SwitchCard(ticker, u"Modern abbreviations"_s, parent), m_store(&store), m_context(context), m_draft(draft),
      m_appearance(appearance), m_link(new LinkButton(QString(), this, 12)), m_sample(new AbbreviationSample(this)) {
    setObjectName(u"abbreviationsCard"_s);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto *title = new PlainLabel(u"Modern abbreviations"_s, this);
    title->setFont(Theme::serif(20));
    titleRow->addWidget(title, 0, Qt::AlignBaseline);
    m_link->setObjectName(u"seeAll"_s);
    titleRow->addWidget(m_link, 0, Qt::AlignBaseline);
    titleRow->addStretch(1);
    column()->addLayout(titleRow);

    auto *description = softText(u"Writes common phrases the way people text: “by the way” becomes BTW, “let me "
                                 u"know” becomes LMK. Add your own, and the AI writes them exactly as you set them."_s,
                                 12, m_appearance, this);
    description->setObjectName(u"description"_s);
    column()->addWidget(description);
    column()->addWidget(m_sample);
    toggle()->setObjectName(u"abbreviationsSwitch"_s);

    connect(toggle(), &Switch::userToggled, this, [this](bool on) {
        if (!m_store)
            return;
        AppStore::Settings settings = m_store->settings();
        settings.abbreviations.insert(toString(m_context), on);
        m_store->setSettings(settings);
    });
    connect(m_link, &QAbstractButton::clicked, this, &AbbreviationsCard::showList);
    connect(&store, &AppStore::settingsChanged, this, &AbbreviationsCard::refresh);
    refresh();
}

void AbbreviationsCard::showList() {
    if (m_popover || !m_store)
        return;
    auto *list = new AbbreviationList(*m_store, m_draft, m_appearance);
    m_popover =
        Popover::show(list, m_link, Popover::Edge::below, QSize(AbbreviationList::width, AbbreviationList::height));
}

void AbbreviationsCard::refresh() {
    if (!m_store)
        return;
    const AppStore::Settings &settings = m_store->settings();
    const bool on = settings.abbreviates(m_context);
    toggle()->setValue(on);
    m_link->setText(AbbreviationModel::seeAllLabel(settings));
    const QString text = AbbreviationModel::sample(settings, m_context);
    QList<AbbreviationModel::Span> marks;
    if (on) {
        QStringList forms;
        for (const Abbreviations::Entry &entry : Abbreviations::merged(settings.customEntries()))
            forms.append(entry.shortForm);
        marks = AbbreviationModel::marking(forms, text);
    }
    m_sample->setSample(text, marks);
}
