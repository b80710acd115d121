#pragma once

#include "Tavlo/AppStore.h"

#include <QWidget>

#include <functional>

class Desktop;
class PlainLabel;
class QMenu;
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
    // The transform's and the application's names; hidden when the item has none.
    PlainLabel *transformLabel() const { return m_transform; }
    PlainLabel *appLabel() const { return m_app; }

    // A new context menu for the row, owned by it and deleted once closed.
    QMenu *makeMenu();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void present(const AppStore::HistoryItem &item);
    void setHovered(bool hovered);
    void copyFromButton();
    void applyColours();

    AppStore::HistoryItem m_item;
    std::function<void()> m_delete;
    Desktop &m_desktop;
    bool m_hovered = false;
    bool m_copied = false;

    PlainLabel *m_time;
    QWidget *m_transformRow;
    SymbolLabel *m_transformSymbol;
    PlainLabel *m_transform;
    PlainLabel *m_text;
    QWidget *m_appRow;
    SymbolLabel *m_appSymbol;
    PlainLabel *m_app;
    QuietButton *m_copyButton;
};
