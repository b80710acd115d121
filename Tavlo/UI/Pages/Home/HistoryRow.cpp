#include "Tavlo/UI/Pages/Home/HistoryRow.h"

#include "Fonts/SymbolIcon.h"
#include "Platform/Desktop.h"
#include "Platform/TextInserter.h"
#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/UiContext.h"
#include "Tavlo/UI/Pages/Home/HistoryModel.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int timeWidth = 70;
constexpr int copySymbolSize = 13;
// a quiet button's insets around its symbol
constexpr QSize copyButtonSize{copySymbolSize + 2 * 8, copySymbolSize + 2 * 5};
constexpr int noteSize = 11;
constexpr int noteSymbolFrame = noteSize + 2;
constexpr int noteSpacing = 4;
constexpr int dividerInset = 84;

// Menu texts take "&" as a mnemonic mark.
QString menuText(const QString &text) {
    QString out = text;
    return out.replace(u'&', u"&&"_s);
}

// A one-line text's size as a label that doesn't wrap asks for it.
QSize oneLineSize(const QString &text, const QFont &font) {
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), Qt::AlignLeft | Qt::TextExpandTabs, text)
        .size();
}

} // namespace

std::shared_ptr<const HistoryRow::Fonts> HistoryRow::Fonts::make() {
    return std::make_shared<const Fonts>(
        Fonts{Theme::font(12), Theme::font(13), Theme::font(noteSize, QFont::DemiBold), Theme::font(noteSize)});
}

HistoryRow::HistoryRow(AppStore::HistoryItem item, std::function<void()> deleteAction, const UiContext &context,
                       std::shared_ptr<const Fonts> fonts, QWidget *parent)
    : PaintedRow(parent), m_item(std::move(item)), m_delete(std::move(deleteAction)), m_desktop(context.desktop),
      m_fonts(fonts ? std::move(fonts) : Fonts::make()), m_timePart(new Part(Qt::AlignTop)), m_textPart(new Part),
      m_copyPart(new Part(Qt::AlignTop)), m_column(new QVBoxLayout) {
    setAttribute(Qt::WA_Hover);
    resolveFonts();

    m_timePart->minimum = {timeWidth, 0};
    m_timePart->maximum = {timeWidth, QWIDGETSIZE_MAX};
    m_textPart->heightFor = [this](int width) { return m_text.heightForWidth(width); };
    m_copyPart->hint = copyButtonSize;
    m_copyPart->minimum = copyButtonSize;
    m_copyPart->maximum = copyButtonSize;
    m_copyPart->hidden = true;
    m_copy = buttons().add(
        u"doc.on.doc"_s, copySymbolSize, Theme::Role::ink,
        [part = m_copyPart] { return part->hidden ? QRect() : part->geometry(); }, [this] { copyFromButton(); });
    buttons().setName(m_copy, u"Copy"_s);
    buttons().setOpacities(m_copy, 0.85f, 0.5f);
    // a click on the text takes the focus, for the copy key; Tab reaches the button while it shows
    setFocusPolicy(Qt::ClickFocus);

    // The notes' parts are made only for the entries that have them: a long list is mostly dictations.
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(4);
    m_column->addItem(m_textPart);

    parts().setContentsMargins(14, 11, 14, 11);
    parts().setSpacing(14);
    parts().addItem(m_timePart);
    parts().addLayout(m_column, 1);
    parts().addItem(m_copyPart);

    m_transform.symbol = u"wand.and.stars"_s;
    m_app.symbol = u"app"_s;
    present(m_item);
    connect(&context.appearance, &Appearance::changed, this, qOverload<>(&QWidget::update));
}

HistoryRow::~HistoryRow() = default;

void HistoryRow::resolveFonts() {
    // as set on a child of the row
    m_timeFont = m_fonts->time.resolve(font());
    m_textFont = m_fonts->text.resolve(font());
    m_transformFont = m_fonts->transform.resolve(font());
    m_appFont = m_fonts->app.resolve(font());
}

void HistoryRow::setItem(const AppStore::HistoryItem &item) {
    if (item == m_item)
        return;
    m_item = item;
    present(m_item);
}

void HistoryRow::present(const AppStore::HistoryItem &item) {
    const bool transform = item.kind == AppStore::HistoryItem::Kind::transform;
    setNote(m_transform, transform ? std::optional(item.transform.value_or(u"Transform"_s)) : std::nullopt);
    setNote(m_app, item.app);
    clearSelection();
    measure();
    // to accessibility tools the row reads as its text, with its time and notes as the description
    setAccessibleName(item.text);
    QStringList about{m_time.text()};
    for (const Note *note : {&m_transform, &m_app})
        if (note->part)
            about.append(note->text);
    setAccessibleDescription(about.join(u", "_s));
}

void HistoryRow::setNote(Note &note, const std::optional<QString> &text) {
    if (!text) {
        if (note.part)
            note.part->hidden = true;
        return;
    }
    if (!note.part) {
        note.part = new Part(Qt::Alignment());
        m_column->insertItem(&note == &m_transform ? 0 : m_column->count(), note.part);
    }
    note.part->hidden = false;
    note.text = *text;
}

void HistoryRow::measure() {
    m_time.set(HistoryModel::timeLabel(m_item.date, QTimeZone::systemTimeZone(), QLocale()), m_timeFont, 0);
    m_timePart->hint = {timeWidth, m_time.sizeHint().height()};
    m_text.set(m_item.text, m_textFont, maximumLines);
    m_textPart->hint = m_text.sizeHint();
    m_textPart->minimum = m_text.minimumSizeHint();
    for (auto [note, font] : {std::pair{&m_transform, &m_transformFont}, std::pair{&m_app, &m_appFont}}) {
        if (!note->part || note->part->hidden)
            continue;
        // the symbol's frame, then the name: a row of the two, centred on each other
        note->textSize = oneLineSize(note->text, *font);
        note->part->hint = {noteSymbolFrame + noteSpacing + note->textSize.width(),
                            std::max(noteSize, note->textSize.height())};
        note->part->minimum = {noteSymbolFrame + noteSpacing, note->part->hint.height()};
    }
    m_documentWidth = -1;
    partsChanged();
}

void HistoryRow::setDividerShown(bool shown) {
    if (shown == m_divider)
        return;
    m_divider = shown;
    parts().setContentsMargins(14, 11 + (shown ? 1 : 0), 14, 11);
    partsChanged();
    update();
}

QString HistoryRow::timeText() const { return m_time.text(); }

QString HistoryRow::shownText() const { return m_text.shownAt(m_textPart->geometry().width()); }

QString HistoryRow::transformNote() const {
    return m_transform.part && !m_transform.part->hidden ? m_transform.text : QString();
}

QString HistoryRow::appNote() const { return m_app.part && !m_app.part->hidden ? m_app.text : QString(); }

QRect HistoryRow::textRect() const { return m_textPart->geometry(); }

QList<PaintedRow::ShownText> HistoryRow::shownTexts() const {
    QList<ShownText> out{{m_time.text(), m_timePart->geometry(), m_timeFont}};
    if (!transformNote().isEmpty())
        out.append({m_transform.text, m_transform.part->geometry(), m_transformFont});
    out.append({shownText(), textRect(), m_textFont});
    if (!appNote().isEmpty())
        out.append({m_app.text, m_app.part->geometry(), m_appFont});
    return out;
}

QTextDocument &HistoryRow::document() const {
    const int width = m_textPart->geometry().width();
    const QString shown = m_text.shownAt(width);
    if (!m_document) {
        m_document = std::make_unique<QTextDocument>();
        m_document->setUndoRedoEnabled(false);
        // as a selectable label sets up its text: no margin, wrapped at words, from the left
        m_document->setDocumentMargin(0);
        QTextOption option = m_document->defaultTextOption();
        option.setAlignment(Qt::AlignLeft);
        option.setWrapMode(QTextOption::WordWrap);
        m_document->setDefaultTextOption(option);
        m_documentWidth = -1;
    }
    if (m_documentWidth != width || m_documentText != shown || m_document->defaultFont() != m_textFont) {
        m_document->setDefaultFont(m_textFont);
        m_document->setPlainText(shown);
        m_document->setTextWidth(width);
        m_documentText = shown;
        m_documentWidth = width;
    }
    return *m_document;
}

QPointF HistoryRow::documentOrigin() const {
    const QRect rect = textRect();
    // centred in its place when that is taller, as the label centred it
    const qreal height = document().documentLayout()->documentSize().height();
    return QPointF(rect.x(), rect.y() + std::max((rect.height() - height) / 2, qreal(0)));
}

int HistoryRow::positionAt(const QPoint &point) const {
    const int at = document().documentLayout()->hitTest(QPointF(point) - documentOrigin(), Qt::FuzzyHit);
    return std::max(at, 0);
}

void HistoryRow::setSelection(int anchor, int position) {
    if (anchor == m_anchor && position == m_position)
        return;
    m_anchor = anchor;
    m_position = position;
    update(textRect());
}

void HistoryRow::clearSelection() {
    m_selecting = false;
    setSelection(0, 0);
}

QString HistoryRow::selectedText() const {
    if (m_anchor == m_position)
        return {};
    QTextCursor cursor(&document());
    cursor.setPosition(m_anchor);
    cursor.setPosition(m_position, QTextCursor::KeepAnchor);
    return QTextDocumentFragment(cursor).toPlainText();
}

void HistoryRow::paintNote(QPainter &painter, const Note &note, const QFont &font, const QColor &colour) const {
    if (!note.part || note.part->hidden)
        return;
    const QRect rect = note.part->geometry();
    // the symbol's frame and the name beside it, each centred on the row of the two
    const int symbolHeight = std::min(rect.height(), noteSize);
    const QRect symbol(rect.x(), rect.y() + (rect.height() - symbolHeight) / 2, noteSymbolFrame, symbolHeight);
    paintPart(painter, symbol,
              [&](const QRect &local) { SymbolIcon::paint(painter, note.symbol, QRectF(local), colour, noteSize); });
    const int textLeft = symbol.right() + 1 + noteSpacing;
    const int textHeight = std::min(rect.height(), note.textSize.height());
    const QRect text(textLeft, rect.y() + (rect.height() - textHeight) / 2, std::max(0, rect.right() + 1 - textLeft),
                     textHeight);
    paintPart(painter, text, [&](const QRect &local) {
        painter.setFont(font);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, colour);
        style()->drawItemText(&painter, local, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextForceLeftToRight, palette,
                              isEnabled(), note.text, QPalette::WindowText);
    });
}

void HistoryRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    if (m_divider)
        painter.fillRect(QRect(dividerInset, 0, std::max(0, width() - dividerInset), 1),
                         Theme::color(Theme::Role::border));
    const QColor soft = Theme::color(Theme::Role::soft);
    const QColor accent = Theme::color(Theme::Role::accent);
    QStyleOption option;
    option.initFrom(this);

    QPalette timePalette = option.palette;
    timePalette.setColor(QPalette::WindowText, soft);
    paintPart(painter, m_timePart->geometry(), [&](const QRect &rect) {
        painter.setFont(m_timeFont);
        style()->drawItemText(&painter, rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextForceLeftToRight, timePalette,
                              isEnabled(), m_time.text(), QPalette::WindowText);
    });
    paintNote(painter, m_transform, m_transformFont, accent);
    paintNote(painter, m_app, m_appFont, soft);

    const QRect text = textRect();
    if (!text.isEmpty()) {
        painter.save();
        painter.setClipRect(text, Qt::IntersectClip);
        painter.translate(documentOrigin());
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = option.palette;
        context.palette.setColor(QPalette::Text, option.palette.color(foregroundRole()));
        if (m_anchor != m_position) {
            QAbstractTextDocumentLayout::Selection selection;
            selection.cursor = QTextCursor(&document());
            selection.cursor.setPosition(m_anchor);
            selection.cursor.setPosition(m_position, QTextCursor::KeepAnchor);
            const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
            selection.format.setBackground(context.palette.brush(group, QPalette::Highlight));
            selection.format.setForeground(context.palette.brush(group, QPalette::HighlightedText));
            context.selections.append(selection);
        }
        document().documentLayout()->draw(&painter, context);
        painter.restore();
    }
    buttons().paint(painter);
}

void HistoryRow::changeEvent(QEvent *event) {
    if (event->type() == QEvent::FontChange) {
        resolveFonts();
        measure();
    }
    PaintedRow::changeEvent(event);
}

void HistoryRow::setHovered(bool hovered) {
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    if (!hovered) {
        // the checkmark lasts until the pointer leaves; there is no timer
        m_copied = false;
        buttons().setSymbol(m_copy, u"doc.on.doc"_s);
    }
    // the button takes its room from the text while it shows, as a button widget would
    m_copyPart->hidden = !hovered;
    setFocusPolicy(hovered ? Qt::StrongFocus : Qt::ClickFocus);
    partsChanged();
    update();
}

void HistoryRow::enterEvent(QEnterEvent *event) {
    setHovered(true);
    PaintedRow::enterEvent(event);
}

void HistoryRow::leaveEvent(QEvent *event) {
    setHovered(false);
    PaintedRow::leaveEvent(event);
}

void HistoryRow::hideEvent(QHideEvent *event) {
    setHovered(false);
    PaintedRow::hideEvent(event);
}

void HistoryRow::copyFromButton() {
    TextInserter::copy(m_desktop.pasteboard(), m_item.text);
    m_copied = true;
    buttons().setSymbol(m_copy, u"checkmark"_s);
}

void HistoryRow::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !textRect().contains(event->position().toPoint())) {
        PaintedRow::mousePressEvent(event);
        return;
    }
    const int at = positionAt(event->position().toPoint());
    m_selecting = true;
    setSelection(at, at);
    event->accept();
}

void HistoryRow::mouseMoveEvent(QMouseEvent *event) {
    const QPoint point = event->position().toPoint();
    // the text beam over the text, as over a selectable label
    const bool overText = textRect().contains(point);
    if (overText && cursor().shape() != Qt::IBeamCursor)
        setCursor(Qt::IBeamCursor);
    else if (!overText && testAttribute(Qt::WA_SetCursor) && cursor().shape() == Qt::IBeamCursor)
        unsetCursor();
    if (m_selecting && (event->buttons() & Qt::LeftButton)) {
        setSelection(m_anchor, positionAt(point));
        event->accept();
        return;
    }
    PaintedRow::mouseMoveEvent(event);
}

void HistoryRow::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && m_selecting) {
        m_selecting = false;
        event->accept();
        return;
    }
    PaintedRow::mouseReleaseEvent(event);
}

void HistoryRow::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !textRect().contains(event->position().toPoint())) {
        PaintedRow::mouseDoubleClickEvent(event);
        return;
    }
    // the word under the pointer
    QTextCursor cursor(&document());
    cursor.setPosition(positionAt(event->position().toPoint()));
    cursor.select(QTextCursor::WordUnderCursor);
    m_selecting = false;
    setSelection(cursor.anchor(), cursor.position());
    event->accept();
}

void HistoryRow::keyPressEvent(QKeyEvent *event) {
    if (event->matches(QKeySequence::Copy) && m_anchor != m_position) {
        copySelection();
        event->accept();
        return;
    }
    PaintedRow::keyPressEvent(event);
}

void HistoryRow::copySelection() { TextInserter::copy(m_desktop.pasteboard(), selectedText()); }

void HistoryRow::focusOutEvent(QFocusEvent *event) {
    // a selection lasts while the row has the focus, or lost it only to another window or a menu
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        clearSelection();
    PaintedRow::focusOutEvent(event);
}

QMenu *HistoryRow::makeMenu() {
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const HistoryModel::MenuItem &entry : HistoryModel::menuItems(m_item)) {
        using Action = HistoryModel::MenuItem::Action;
        switch (entry.action) {
        case Action::separator:
            menu->addSeparator();
            break;
        case Action::copy:
            menu->addAction(menuText(entry.title), this,
                            [this] { TextInserter::copy(m_desktop.pasteboard(), m_item.text); });
            break;
        case Action::copyOriginal:
            menu->addAction(menuText(entry.title), this, [this] {
                TextInserter::copy(m_desktop.pasteboard(), m_item.original.value_or(QString()));
            });
            break;
        case Action::remove:
            // a copy: the row goes away with the item it shows
            menu->addAction(menuText(entry.title), this, [remove = m_delete] { remove(); });
            break;
        }
    }
    return menu;
}

void HistoryRow::contextMenuEvent(QContextMenuEvent *event) {
    makeMenu()->popup(event->globalPos());
    event->accept();
}
