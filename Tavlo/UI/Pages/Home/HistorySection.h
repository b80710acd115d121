#pragma once

#include "Tavlo/Store/AppStore.h"
#include "Tavlo/UI/Controls/KeyedRows.h"
#include "Tavlo/UI/Controls/UiContext.h"

#include <QUuid>
#include <QWidget>

class CardFrame;
class HistoryRow;
class LogoView;
class PlainLabel;
class QVBoxLayout;
class TextField;

// The Home page's history: a header with the search field, then the stored entries grouped by
// day, or a note when there is nothing to list. It follows the store's history and the search in
// place: rows are kept by item id, so a row's hover survives unrelated changes, and the search
// field is never rebuilt.
class HistorySection final : public QWidget {
    Q_OBJECT

public:
    // What the header's note says: the store's own limit, not a count of the entries.
    static constexpr int shownLimit = 50;

    HistorySection(AppStore &store, const UiContext &context, QWidget *parent = nullptr);
    ~HistorySection() override;

    TextField *searchField() const { return m_search; }

    // The note shown instead of the groups ("Nothing yet", "No matches"); empty while groups show.
    QString emptyText() const;
    // The groups' headings as shown, top to bottom.
    QStringList headings() const;
    // The row of the item, wherever it is listed; null when it isn't.
    HistoryRow *rowFor(const QUuid &id) const;
    // Rows made since the section was built.
    int rowsMade() const { return m_rowsMade; }

private:
    class Day;
    class Entry;

    void refresh();
    void setParking(bool parks);
    void applyColours();
    void replaceLogo();

    AppStore &m_store;
    UiContext m_context;
    TextField *m_search;
    PlainLabel *m_note;
    CardFrame *m_empty;
    QVBoxLayout *m_emptyColumn;
    LogoView *m_logo = nullptr;
    PlainLabel *m_emptyText;
    QVBoxLayout *m_column;
    KeyedRows<QString> m_days;
    int m_rowsMade = 0;
};
