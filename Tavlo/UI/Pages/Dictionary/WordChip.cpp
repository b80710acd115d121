#include "Tavlo/UI/Pages/Dictionary/WordChip.h"

#include "Tavlo/UI/Controls/LiteralToolTip.h"
#include "Tavlo/UI/Controls/SymbolButton.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/Tint.h"
#include "Tavlo/UI/Pages/Dictionary/DictionaryModel.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QFont &wordFont() {
    static const QFont font = Theme::font(WordChip::fontSize);
    return font;
}

} // namespace

WordChip::WordChip(const QString &word, QWidget *parent)
    : QWidget(parent), m_word(word), m_key(DictionaryModel::wordKey(word)),
      m_remove(new SymbolButton(u"xmark"_s, crossSize, {}, literalToolTip(u"Remove "_s + word), this)) {
    Tint::symbol(m_remove, Theme::Role::soft);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_NoSystemBackground);
    // the tool tip is escaped for display; the accessible name is the plain text
    m_remove->setAccessibleName(u"Remove "_s + word);
    connect(m_remove, &SymbolButton::clicked, this, [this] { onRemove(m_word); });

    const QFontMetricsF metrics(wordFont());
    // one line: a stored word may hold a line break, which the chip shows as a space
    QString line = m_word;
    line.replace(u'\n', u' ').replace(u'\r', u' ');
    m_text.setText(line);
    m_text.setTextFormat(Qt::PlainText);
    m_textWidth = metrics.horizontalAdvance(line);
    const QSize cross = m_remove->sizeHint();
    const int height = std::max(int(std::ceil(metrics.height())), cross.height() - 4) + 2 * insetY;
    m_size = QSize(int(std::ceil(m_textWidth)) + spacing + crossSize + 2 * insetX, height);
}

void WordChip::resizeEvent(QResizeEvent *event) {
    // the button's slot is a little larger than its glyph; centre it on the glyph's place
    const QSize cross = m_remove->sizeHint();
    const int glyphLeft = width() - insetX - crossSize;
    m_remove->setGeometry(glyphLeft - (cross.width() - crossSize) / 2, (height() - cross.height()) / 2, cross.width(),
                          cross.height());
    QWidget::resizeEvent(event);
}

void WordChip::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const qreal radius = bounds.height() / 2;
    Theme::fillRoundedRect(painter, bounds, radius, Theme::color(Theme::Role::card));
    painter.setFont(wordFont());
    painter.setPen(Theme::color(Theme::Role::ink));
    const QFontMetricsF metrics(wordFont());
    const qreal top = std::round((bounds.height() - metrics.height()) / 2);
    painter.drawStaticText(QPointF(insetX, top), m_text);
    Theme::strokeInside(painter, bounds, radius, Theme::color(Theme::Role::border));
}
