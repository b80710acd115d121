#include "Tavlo/UI/Surfaces/ChangesViews.h"

#include "Fonts/SymbolIcon.h"
#include "Fonts/UIFont.h"
#include "Platform/TextInserter.h"
#include "Tavlo/UI/Controls/LiteralToolTip.h"
#include "TransformKit/WordDiff.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha)); }

constexpr int diffPixelSize = 14;
constexpr int lineSpacing = 5;
constexpr int maxDiffHeight = 220;

} // namespace

// ---------------------------------------------------------------------------------------------

RoundButton::RoundButton(QString symbol, const QString &help, QWidget *parent)
    : QAbstractButton(parent), m_symbol(std::move(symbol)) {
    setFixedSize(26, 26);
    setToolTip(literalToolTip(help));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void RoundButton::setSymbol(const QString &symbol) {
    m_symbol = symbol;
    update();
}

void RoundButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(white(0.08));
    painter.drawEllipse(QRectF(rect()));
    SymbolIcon::paint(painter, m_symbol, QRectF(rect()), white(0.8), 12);
}

// ---------------------------------------------------------------------------------------------

UndoButton::UndoButton(QWidget *parent) : QAbstractButton(parent) {
    setText(u"Undo"_s);
    setToolTip(u"Put the original text back"_s);
    setFont(UIFont::system(12, QFont::DemiBold));
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

QSize UndoButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    // padding, the symbol, a 4-point gap, the label, padding
    return {int(std::ceil(11 + 12 + 4 + metrics.horizontalAdvance(text()) + 11)), 26};
}

void UndoButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(white(0.12));
    const QRectF bounds(rect());
    painter.drawRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    SymbolIcon::paint(painter, u"arrow.uturn.backward"_s, QRectF(11, 7, 12, 12), Qt::white, 12);
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(QRectF(11 + 12 + 4, 0, bounds.width() - 11 - 12 - 4, bounds.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---------------------------------------------------------------------------------------------

ChangesBody::ChangesBody(Pasteboard &pasteboard, AppStore::Change change, bool canUndo, std::function<void()> configure,
                         std::function<void()> undo, int width, QMargins margins, QWidget *parent)
    : QWidget(parent), m_pasteboard(pasteboard), m_change(std::move(change)),
      m_items(ChangesLayout::buttonRow(canUndo, bool(configure))) {
    setFixedWidth(width);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(margins);
    column->setSpacing(12);

    m_text = new QTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setAcceptRichText(false);
    // Selected with the mouse; Ctrl+A and Ctrl+C still work. Selecting by keyboard would need a
    // caret, which would blink in a text that can't be edited.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->viewport()->setAutoFillBackground(false);
    m_text->setStyleSheet(u"QTextEdit { background: transparent; }"_s);
    QTextDocument *document = m_text->document();
    document->setDocumentMargin(0);
    document->setDefaultFont(UIFont::system(diffPixelSize));
    QTextCursor cursor(document);
    QTextBlockFormat block;
    block.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(block);
    const QList<WordDiff::Segment> segments = WordDiff::diff(m_change.original, m_change.result);
    m_changeCount = WordDiff::changeCount(segments);
    ChangesLayout::fill(*document, ChangesLayout::runs(segments));
    // The edit's own cursor was carried along to the end by the insertions: a diff taller than
    // the text's height would show its end first.
    m_text->moveCursor(QTextCursor::Start);
    const int textWidth = width - margins.left() - margins.right();
    // Measured on a copy: the edit lays its own document out at its present (not yet final) width.
    const std::unique_ptr<QTextDocument> measure(document->clone());
    measure->setTextWidth(textWidth);
    m_text->setFixedHeight(std::min(maxDiffHeight, int(std::ceil(measure->size().height()))));
    column->addWidget(m_text);

    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    for (ChangesLayout::Item item : m_items) {
        switch (item) {
        case ChangesLayout::Item::copyResult:
            m_copyResult = new RoundButton(u"doc.on.doc"_s, u"Copy new text"_s, this);
            connect(m_copyResult, &QAbstractButton::clicked, this, [this] {
                TextInserter::copy(m_pasteboard, m_change.result);
                setCopied(Copied::result);
            });
            row->addWidget(m_copyResult);
            break;
        case ChangesLayout::Item::copyOriginal:
            m_copyOriginal = new RoundButton(u"doc.plaintext"_s, u"Copy original"_s, this);
            connect(m_copyOriginal, &QAbstractButton::clicked, this, [this] {
                TextInserter::copy(m_pasteboard, m_change.original);
                setCopied(Copied::original);
            });
            row->addWidget(m_copyOriginal);
            break;
        case ChangesLayout::Item::settings:
            m_settings = new RoundButton(u"slider.horizontal.3"_s, m_change.transform + u" settings"_s, this);
            connect(m_settings, &QAbstractButton::clicked, this, [configure] { configure(); });
            row->addWidget(m_settings);
            break;
        case ChangesLayout::Item::spacer:
            row->addStretch(1);
            break;
        case ChangesLayout::Item::undo:
            m_undo = new UndoButton(this);
            connect(m_undo, &QAbstractButton::clicked, this, [undo] {
                if (undo)
                    undo();
            });
            row->addWidget(m_undo);
            break;
        }
    }
    column->addLayout(row);
}

QSize ChangesBody::sizeHint() const { return {minimumWidth(), QWidget::sizeHint().height()}; }

QAbstractButton *ChangesBody::button(ChangesLayout::Item item) const {
    switch (item) {
    case ChangesLayout::Item::copyResult:
        return m_copyResult;
    case ChangesLayout::Item::copyOriginal:
        return m_copyOriginal;
    case ChangesLayout::Item::settings:
        return m_settings;
    case ChangesLayout::Item::undo:
        return m_undo;
    case ChangesLayout::Item::spacer:
        break;
    }
    return nullptr;
}

void ChangesBody::setCopied(Copied copied) {
    m_copied = copied;
    m_copyResult->setSymbol(copied == Copied::result ? u"checkmark"_s : u"doc.on.doc"_s);
    if (m_copyOriginal)
        m_copyOriginal->setSymbol(copied == Copied::original ? u"checkmark"_s : u"doc.plaintext"_s);
}

// ---------------------------------------------------------------------------------------------

ChangesCard::ChangesCard(Pasteboard &pasteboard, const AppStore::Change &change, bool canUndo,
                         std::function<void()> close, std::function<void()> configure, std::function<void()> undo,
                         QWidget *parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(cardWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *wand = new QLabel(this);
    wand->setPixmap(SymbolIcon::pixmap(u"wand.and.stars"_s, 14, Qt::white, devicePixelRatioF()));
    header->addWidget(wand);
    m_body = new ChangesBody(pasteboard, change, canUndo, {}, std::move(undo), cardWidth - 32, {}, this);
    auto *title = new QLabel(ChangesLayout::title(m_body->changeCount()), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(UIFont::system(13, QFont::DemiBold));
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    title->setPalette(palette);
    header->addWidget(title);
    header->addStretch(1);
    m_settings = new RoundButton(u"slider.horizontal.3"_s, change.transform + u" settings"_s, this);
    connect(m_settings, &QAbstractButton::clicked, this, [configure] { configure(); });
    header->addWidget(m_settings);
    m_close = new RoundButton(u"xmark"_s, u"Close"_s, this);
    connect(m_close, &QAbstractButton::clicked, this, [close] { close(); });
    header->addWidget(m_close);
    column->addLayout(header);

    column->addWidget(m_body);
}

void ChangesCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(white(0.12), 1));
    painter.setBrush(QColor::fromRgbF(0.08f, 0.08f, 0.08f, 0.97f));
    painter.drawRoundedRect(bounds, 16, 16);
}

// ---------------------------------------------------------------------------------------------

KeyPanel::KeyPanel(Overlays &overlays, std::function<void()> escape, std::optional<ScreenSpace> space)
    : OverlayPanel(overlays, space), onEscape(std::move(escape)) {
    connect(this, &OverlayPanel::escapePressed, this, [this] {
        if (onEscape)
            onEscape();
    });
}
