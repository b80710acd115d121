#pragma once

#include "Tavlo/Store/AppStore.h"
#include "Tavlo/UI/Controls/PaintedRow.h"

#include <QTextCursor>

#include <functional>
#include <memory>
#include <optional>

class Desktop;
class QMenu;
class QTextDocument;
class QVBoxLayout;
struct UiContext;

// One entry of the Home page's history: its time, the transform's name for a transform, the text
// (four lines at most, selectable with the pointer and copied with the copy key), the
// application's name, and a copy button while the pointer is over the row. The whole row is the
// area for hovering and for its context menu. Every text is shown as plain text: all of it came
// from other applications. The row paints its texts and its button itself (a day's card holds up
// to fifty of them); the entry's text is laid out as a selectable label lays it out.
class HistoryRow final : public PaintedRow {
    Q_OBJECT

public:
    static constexpr int maximumLines = 4;

    // The rows' fonts, made once for a list rather than once a row.
    struct Fonts {
        QFont time;
        QFont text;
        QFont transform;
        QFont app;
        static std::shared_ptr<const Fonts> make();
    };

    // Without fonts, the row makes its own.
    HistoryRow(AppStore::HistoryItem item, std::function<void()> deleteAction, const UiContext &context,
               std::shared_ptr<const Fonts> fonts, QWidget *parent = nullptr);
    ~HistoryRow() override;

    const AppStore::HistoryItem &item() const { return m_item; }
    // The same entry read again (the store may hand back an equal item): shows what changed.
    void setItem(const AppStore::HistoryItem &item);
    // A hairline above the row from the texts' column on (every row of a day's card but the first).
    void setDividerShown(bool shown);

    bool isHovered() const { return m_hovered; }
    // The copy button was used since the pointer came in.
    bool isCopied() const { return m_copied; }

    // The texts as shown now: the time, the entry's text (cut to its lines), and the transform's
    // and the application's names, empty when the row shows none.
    QString timeText() const;
    QString shownText() const;
    QString transformNote() const;
    QString appNote() const;
    // Where the entry's text is shown, in the row's coordinates.
    QRect textRect() const;
    // The copy button's symbol and its place; an empty place while the button is hidden.
    QString copySymbol() const { return buttons().symbol(m_copy); }
    QRect copyButtonRect() const { return buttons().rect(m_copy); }

    // The part of the shown text selected with the pointer; empty when nothing is.
    QString selectedText() const;

    // A new context menu for the row, owned by it and deleted once closed.
    QMenu *makeMenu();

    QList<ShownText> shownTexts() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    // A row the search hides is kept for later: it has left the pointer, whether or not a leave came.
    void hideEvent(QHideEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // A symbol and a one-line text beside it, under or above the entry's text.
    struct Note {
        QString text;
        QString symbol;
        Part *part = nullptr;
        QSize textSize;
    };

    void present(const AppStore::HistoryItem &item);
    void setNote(Note &note, const std::optional<QString> &text);
    void resolveFonts();
    void measure();
    void setHovered(bool hovered);
    void copyFromButton();
    void copySelection();
    void paintNote(QPainter &painter, const Note &note, const QFont &font, const QColor &colour) const;
    // The entry's text laid out for its place as the label did it, made when first needed.
    QTextDocument &document() const;
    // Where the document's top left corner lies in the row.
    QPointF documentOrigin() const;
    // The character of the shown text under `point`, as a caret would land there.
    int positionAt(const QPoint &point) const;
    void setSelection(int anchor, int position);
    void clearSelection();

    AppStore::HistoryItem m_item;
    std::function<void()> m_delete;
    Desktop &m_desktop;
    bool m_hovered = false;
    bool m_copied = false;
    bool m_divider = false;

    std::shared_ptr<const Fonts> m_fonts;
    QFont m_timeFont;
    QFont m_textFont;
    QFont m_transformFont;
    QFont m_appFont;
    WrappedText m_time;
    WrappedText m_text;
    Note m_transform;
    Note m_app;
    Part *m_timePart;
    Part *m_textPart;
    Part *m_copyPart;
    QVBoxLayout *m_column;
    int m_copy = 0;

    mutable std::unique_ptr<QTextDocument> m_document;
    mutable QString m_documentText;
    mutable int m_documentWidth = -1;
    // the selection made with the pointer, in the shown text; none while anchor == position
    int m_anchor = 0;
    int m_position = 0;
    bool m_selecting = false;
};
