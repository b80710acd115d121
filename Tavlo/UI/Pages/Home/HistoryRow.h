#pragma once

#include "Tavlo/Store/AppStore.h"

#include <QWidget>

#include <functional>

class Desktop;
class PlainLabel;
class QMenu;
class QVBoxLayout;
class QuietButton;
class SymbolLabel;
struct UiContext;

// One entry of the Home page's history: its time, the transform's name for a transform, the text
// (four lines at most, selectable), the application's name, and a copy button while the pointer is
// over the row. The whole row is the area for hovering and for its context menu. Every text is
// shown as plain text: all of it came from other applications.
class HistoryRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int maximumLines = 4;

    HistoryRow(AppStore::HistoryItem item, std::function<void()> deleteAction, const UiContext &context,
               QWidget *parent = nullptr);

    const AppStore::HistoryItem &item() const { return m_item; }
    // The same entry read again (the store may hand back an equal item): shows what changed.
    void setItem(const AppStore::HistoryItem &item);

    bool isHovered() const { return m_hovered; }
    // The copy button was used since the pointer came in.
    bool isCopied() const { return m_copied; }

    QuietButton *copyButton() const { return m_copyButton; }
    PlainLabel *textLabel() const { return m_text; }
    PlainLabel *timeLabel() const { return m_time; }
    // The transform's and the application's names: made when first needed, hidden when the item
    // has none.
    PlainLabel *transformLabel() const { return m_transform.text; }
    PlainLabel *appLabel() const { return m_app.text; }

    // A new context menu for the row, owned by it and deleted once closed.
    QMenu *makeMenu();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    // A row the search hides is kept for later: it has left the pointer, whether or not a leave came.
    void hideEvent(QHideEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // A symbol and a one-line text beside it, under or above the entry's text.
    struct Note {
        QWidget *row = nullptr;
        SymbolLabel *symbol = nullptr;
        PlainLabel *text = nullptr;
    };

    void present(const AppStore::HistoryItem &item);
    // Shows the note with `text`, making it at `index` of the column first; hides it for none.
    void showNote(Note &note, const std::optional<QString> &text, const QString &symbol, const QFont &font, int index);
    void setHovered(bool hovered);
    void copyFromButton();
    void applyColours();

    AppStore::HistoryItem m_item;
    std::function<void()> m_delete;
    Desktop &m_desktop;
    bool m_hovered = false;
    bool m_copied = false;

    PlainLabel *m_time;
    QVBoxLayout *m_column;
    Note m_transform;
    PlainLabel *m_text;
    Note m_app;
    QuietButton *m_copyButton;
};
