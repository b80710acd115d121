#include "Indicators/PillView.h"

#include "Fonts/SymbolIcon.h"
#include "Fonts/UIFont.h"
#include "Indicators/AiOrb.h"
#include "Indicators/CalmWave.h"
#include "Indicators/GlassBackground.h"
#include "Indicators/LayerBlur.h"
#include "Indicators/ShimmerText.h"
#include "LumettesKit/Lumette.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QColor doneGreen = QColor::fromRgbF(0.45f, 0.85f, 0.60f);
const QColor actionPink = QColor::fromRgbF(0.93f, 0.70f, 0.95f);

QFont capsuleFont() { return UIFont::system(PillView::fontPixelSize, QFont::Medium); }

// Lines as the text breaks them explicitly; past `maxLines` the last shown line ends in an
// ellipsis.
QStringList shownLines(const QString &text, int maxLines) {
    QString unified = text;
    unified.replace(u"\r\n"_s, u"\n"_s);
    for (const QChar separator : {QChar(u'\r'), QChar(0x2028), QChar(0x2029), QChar(0x0B), QChar(0x0C), QChar(0x85)})
        unified.replace(separator, u'\n');
    QStringList lines = unified.split(u'\n');
    if (maxLines > 0 && lines.size() > maxLines) {
        lines.resize(maxLines);
        lines.last() += QChar(0x2026);
    }
    return lines;
}

// Text drawn by the painter, never interpreted: what comes from servers and other applications
// must show as the characters it is.
class PlainText final : public QWidget {
public:
    PlainText(const QString &text, const QColor &colour, int maxLines, QWidget *parent)
        : QWidget(parent), m_text(text), m_maxLines(maxLines), m_lines(shownLines(text, maxLines)), m_colour(colour) {
        setFont(capsuleFont());
        setAccessibleName(text);
    }

    // Lays the text out again within `width`: its lines wrapped at word ends (anywhere in a word
    // wider than that), no more lines than it may have, the last cut with an ellipsis when text is
    // left over.
    void fitInto(int width) {
        const int lineLimit = std::max(1, m_maxLines);
        const QFontMetricsF metrics(font());
        QStringList lines;
        bool cut = false;
        for (const QString &given : shownLines(m_text, 0)) {
            if (lines.size() == lineLimit) {
                cut = true;
                break;
            }
            QTextLayout layout(given, font());
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                if (lines.size() == lineLimit) {
                    cut = true;
                    break;
                }
                lines.append(given.mid(line.textStart(), line.textLength()));
            }
            layout.endLayout();
        }
        if (cut && !lines.isEmpty()) {
            const QString ellipsis(QChar(0x2026));
            QString &last = lines.last();
            last = last.trimmed();
            while (!last.isEmpty() && metrics.horizontalAdvance(last + ellipsis) > width)
                last.chop(1);
            last += ellipsis;
        }
        for (QString &line : lines) {
            while (line.endsWith(u' '))
                line.chop(1);
        }
        m_lines = lines;
        updateGeometry();
    }
    bool isMessage() const { return m_maxLines > 0; }

    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        double width = 0;
        for (const QString &line : m_lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        return {int(std::ceil(width)), int(std::ceil(metrics.height() * m_lines.size()))};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(m_colour);
        const QFontMetricsF metrics(font());
        const double top = (height() - metrics.height() * m_lines.size()) / 2;
        for (qsizetype i = 0; i < m_lines.size(); ++i)
            painter.drawText(QPointF(0, top + metrics.height() * double(i) + metrics.ascent()), m_lines[i]);
    }

private:
    QString m_text;
    int m_maxLines;
    QStringList m_lines;
    QColor m_colour;
};

class Symbol final : public QWidget {
public:
    Symbol(const QString &name, const QColor &colour, QWidget *parent)
        : QWidget(parent), m_name(name), m_colour(colour) {}
    QSize sizeHint() const override { return {PillView::symbolSize, PillView::symbolSize}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        SymbolIcon::paint(painter, m_name, QRectF(rect()), m_colour, PillView::symbolSize);
    }

private:
    QString m_name;
    QColor m_colour;
};

} // namespace

PillView::PillView(PillModel &model, FrameTicker &ticker, QWidget *parent)
    : QWidget(parent), m_model(model), m_ticker(ticker) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setFont(capsuleFont());
    m_row = new QHBoxLayout(this);
    m_row->setSpacing(spacing);
    m_row->setSizeConstraint(QLayout::SetFixedSize);
    connect(&m_model, &PillModel::stateChanged, this, &PillView::rebuild);
    connect(&m_model, &PillModel::hoveringChanged, this, qOverload<>(&QWidget::update));
    connect(&m_model, &PillModel::levelChanged, this, [this] {
        if (m_orb)
            m_orb->setLevel(m_model.level());
    });
    rebuild();
}

PillView::~PillView() = default;

void PillView::rebuild() {
    for (QWidget *item : std::as_const(m_items)) {
        m_row->removeWidget(item);
        delete item;
    }
    m_items.clear();
    m_orb = nullptr;

    const auto add = [this](QWidget *item) {
        item->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_row->addWidget(item, 0, Qt::AlignVCenter);
        m_items.append(item);
    };
    const auto text = [&](const QString &value, const QColor &colour, int maxLines = 0) {
        add(new PlainText(value, colour, maxLines, this));
    };

    const auto working = [&](const QString &label) {
        add(new Lumette(OrbState::searching, OrbSize::px64, OrbTheme::dark, 1, false, workingOrbSize, m_ticker, this));
        auto *shimmer = new ShimmerText(label, 0.55, m_ticker, this);
        shimmer->setFont(capsuleFont());
        add(shimmer);
    };

    const PillState &state = m_model.state();
    switch (state.kind()) {
    case PillState::Case::listening:
        m_orb = new AiOrb(m_model.level(), orbSize, 1, AiOrb::Palette::violet, 1, m_ticker, this);
        add(m_orb);
        break;
    case PillState::Case::transforming:
        working(state.as<PillState::Transforming>()->label);
        break;
    case PillState::Case::respelling:
        // the morphs animate in the notch only
        working(state.as<PillState::Respelling>()->label);
        break;
    case PillState::Case::done: {
        const auto *done = state.as<PillState::Done>();
        add(new Symbol(u"checkmark.circle.fill"_s, doneGreen, this));
        text(done->text, Qt::white);
        if (done->action)
            text(*done->action, actionPink);
        break;
    }
    case PillState::Case::problem:
        add(new Symbol(u"exclamationmark.circle"_s, Qt::white, this));
        text(state.as<PillState::Problem>()->text, Qt::white, textMaxLines);
        break;
    case PillState::Case::notice: {
        const auto *notice = state.as<PillState::Notice>();
        add(new Symbol(notice->icon, Qt::white, this));
        text(notice->text, Qt::white, textMaxLines);
        if (notice->action)
            text(*notice->action, actionPink);
        break;
    }
    case PillState::Case::writing:
        add(new CalmWave({CalmWave::lilac()}, m_ticker, this));
        break;
    }

    const int padX = isListening() ? 0 : paddingX;
    const int padY = isListening() ? 0 : paddingY;
    m_row->setContentsMargins(outerMargin + padX, outerMargin + padY, outerMargin + padX, outerMargin + padY);
    // shown first: the layout leaves hidden items out of the width it measures
    for (QWidget *item : std::as_const(m_items))
        item->show();
    fitIntoLimit();
    m_row->activate();
    updateGeometry();
    update();
}

QSize PillView::sizeHint() const { return m_row->sizeHint(); }

void PillView::setWidthLimit(std::optional<int> width) {
    if (m_widthLimit == width)
        return;
    m_widthLimit = width;
    rebuild();
}

void PillView::fitIntoLimit() {
    if (!m_widthLimit)
        return;
    m_row->invalidate();
    const int over = m_row->sizeHint().width() - *m_widthLimit;
    if (over <= 0)
        return;
    // The message gives up the room; what stands beside it (the symbol, an action) keeps its own.
    for (QWidget *item : std::as_const(m_items)) {
        auto *text = dynamic_cast<PlainText *>(item);
        if (!text || !text->isMessage())
            continue;
        text->fitInto(std::max(symbolSize, text->sizeHint().width() - over));
        m_row->invalidate();
        return;
    }
}

QRectF PillView::capsuleRect() const {
    return QRectF(rect()).adjusted(outerMargin, outerMargin, -outerMargin, -outerMargin);
}

QPainterPath PillView::capsuleShape() const { return GlassBackground::capsule(capsuleRect()); }

void PillView::setTranslucent(bool translucent) {
    if (m_translucent == translucent)
        return;
    m_translucent = translucent;
    update();
}

// Everything but the content depends only on the size, the ratio, the hover, the compositor and
// whether there is glass: drawn once into a layer, so an animating frame paints one image and then
// the content. The rims go into the layer too, beneath the content, which never reaches the
// capsule's edge (the padding keeps it inside).
void PillView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // The ratio of what is painted on: render() redirects this widget's painting into pictures and
    // benchmarks at their own ratio, where the painter's device is still the widget.
    const QPaintDevice *target = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    const qreal ratio = target ? target->devicePixelRatioF() : devicePixelRatioF();
    const Background key{size(), ratio, m_model.hovering() && !isListening(), m_translucent, isListening()};
    if (m_background.isNull() || !(m_backgroundKey == key)) {
        m_backgroundKey = key;
        m_background = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        m_background.setDevicePixelRatio(ratio);
        m_background.fill(Qt::transparent);
        QPainter layer(&m_background);
        paintBackground(layer, key);
    }
    painter.drawImage(QPointF(0, 0), m_background);
}

void PillView::paintBackground(QPainter &painter, const Background &key) {
    const QRectF capsule = capsuleRect();
    if (key.translucent) {
        // A shadow radius is twice the Gaussian's sigma, as the design's shadows are given.
        const double sigma = shadowRadius / 2;
        QImage shadow(m_background.size(), QImage::Format_ARGB32_Premultiplied);
        shadow.setDevicePixelRatio(key.ratio);
        shadow.fill(Qt::transparent);
        {
            QPainter layer(&shadow);
            layer.setRenderHint(QPainter::Antialiasing);
            QColor colour(Qt::black);
            colour.setAlphaF(float(shadowOpacity));
            layer.fillPath(GlassBackground::capsule(capsule.translated(0, shadowOffsetY)), colour);
        }
        LayerBlur::blur(shadow, sigma * key.ratio);
        painter.drawImage(QPointF(0, 0), shadow);
    }
    if (key.listening) {
        // no glass behind the orb; without a compositor the window is masked to its circle
        if (!key.translucent)
            painter.fillRect(rect(), Qt::black);
        return;
    }
    GlassBackground::paintBehind(painter, capsule, key.translucent);
    GlassBackground::paintOver(painter, capsule);
    if (key.hovered) {
        QColor colour(Qt::white);
        colour.setAlphaF(float(hoverRimOpacity));
        QPen pen(colour, 1);
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(GlassBackground::capsule(capsule));
    }
}

void PillView::setHovered(bool hovered) {
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    hover(hovered);
}

void PillView::mouseMoveEvent(QMouseEvent *event) {
    if (event->buttons() == Qt::NoButton)
        setHovered(capsuleShape().contains(event->position()));
    event->ignore();
}

void PillView::mousePressEvent(QMouseEvent *event) { event->ignore(); }
void PillView::mouseReleaseEvent(QMouseEvent *event) { event->ignore(); }

void PillView::leaveEvent(QEvent *event) {
    setHovered(false);
    QWidget::leaveEvent(event);
}
