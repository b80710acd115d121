#include "Tavlo/UI/Pages/Home/HistorySection.h"

#include "Brand/LogoView.h"
#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/CardFrame.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/TextColour.h"
#include "Tavlo/UI/Controls/TextField.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Pages/Home/HistoryModel.h"
#include "Tavlo/UI/Pages/Home/HistoryRow.h"
#include "Unicode/Text.h"

#include <QBoxLayout>
#include <QLocale>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

constexpr int sectionSpacing = 12;
constexpr int headerSpacing = 8;
constexpr int searchWidth = 200;

} // namespace

// A day: its heading, then a card with its entries, kept by item id.
class HistorySection::Day final : public QWidget {
public:
    Day(HistorySection &section, const QString &title, QWidget *parent)
        : QWidget(parent), m_section(&section), m_card(new CardFrame(this)),
          m_rows(new QVBoxLayout(m_card), [this](const QUuid &id) { return makeEntry(id); }) {
        m_title = new PlainLabel(Unicode::toUpper(title), this);
        m_title->setWordWrap(false);
        m_title->setFont(Theme::font(11, QFont::DemiBold));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(m_title);
        column->addSpacing(8);
        column->addWidget(m_card);
        auto *rows = static_cast<QVBoxLayout *>(m_card->layout());
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        m_rows.setParksGoneRows(true);
        applyColours();
    }

    void setItems(const QList<AppStore::HistoryItem> &items) {
        QList<QUuid> ids;
        ids.reserve(items.size());
        for (const AppStore::HistoryItem &item : items)
            ids.append(item.id);
        m_items.clear();
        for (const AppStore::HistoryItem &item : items)
            m_items.insert(item.id, item);
        m_rows.reconcile(ids);
        bool first = true;
        for (const AppStore::HistoryItem &item : items) {
            auto *row = static_cast<HistoryRow *>(m_rows.rowFor(item.id));
            if (!row)
                continue;
            row->setItem(m_items.value(item.id));
            row->setDividerShown(!first);
            first = false;
        }
    }

    HistoryRow *rowFor(const QUuid &id) const { return static_cast<HistoryRow *>(m_rows.rowFor(id)); }

    QString heading() const { return m_title->fullText(); }

    // Rows the search hides wait for it to widen, while parking is on.
    void setParking(bool parks) { m_rows.setParksGoneRows(parks); }

    void applyColours() { setTextColour(m_title, Theme::color(Theme::Role::soft)); }

private:
    QWidget *makeEntry(const QUuid &id) {
        ++m_section->m_rowsMade;
        const AppStore::HistoryItem item = m_items.value(id);
        AppStore &store = m_section->m_store;
        return new HistoryRow(
            item, [&store, item] { store.deleteHistory(item); }, m_section->m_context, m_section->m_rowFonts, m_card);
    }

    HistorySection *m_section;
    PlainLabel *m_title = nullptr;
    CardFrame *m_card;
    KeyedRows<QUuid> m_rows;
    QHash<QUuid, AppStore::HistoryItem> m_items;
};

HistorySection::HistorySection(AppStore &store, const UiContext &context, QWidget *parent)
    : QWidget(parent), m_store(store), m_context(context), m_rowFonts(HistoryRow::Fonts::make()),
      m_column(new QVBoxLayout(this)),
      m_days(
          m_column, [this](const QString &key) { return new Day(*this, key.section(u'\n', 0, 0), this); },
          /* after the header and the empty state */ 2) {
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(sectionSpacing);

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(headerSpacing);
    auto *title = new PlainLabel(u"History"_s, header);
    title->setWordWrap(false);
    title->setFont(Theme::serif(24));
    m_note = new PlainLabel(u"Last %1"_s.arg(shownLimit), header);
    m_note->setWordWrap(false);
    m_note->setFont(Theme::font(12));
    m_search = new TextField(header);
    m_search->setPlaceholderText(u"Search"_s);
    m_search->setFixedWidth(searchWidth);
    headerRow->addWidget(title, 0, Qt::AlignVCenter);
    headerRow->addWidget(m_note, 0, Qt::AlignVCenter);
    headerRow->addStretch(1);
    headerRow->addWidget(m_search, 0, Qt::AlignVCenter);
    m_column->addWidget(header);

    m_empty = new CardFrame(this);
    m_emptyColumn = new QVBoxLayout(m_empty);
    m_emptyColumn->setContentsMargins(40, 40, 40, 40);
    m_emptyColumn->setSpacing(8);
    m_emptyText = new PlainLabel(QString(), m_empty);
    m_emptyText->setWordWrap(false);
    m_emptyText->setFont(Theme::font(13));
    m_emptyText->setAlignment(Qt::AlignHCenter);
    replaceLogo();
    m_emptyColumn->addWidget(m_emptyText, 0, Qt::AlignHCenter);
    m_column->addWidget(m_empty);

    applyColours();
    connect(&m_context.appearance, &Appearance::changed, this, &HistorySection::applyColours);
    // Days and rows that a search hides are kept for the next keystroke, which often widens
    // again; a change of the history lets them go.
    setParking(true);
    connect(&m_store, &AppStore::historyChanged, this, [this] {
        setParking(false);
        refresh();
        setParking(true);
    });
    connect(m_search, &QLineEdit::textChanged, this, &HistorySection::refresh);
    refresh();
}

HistorySection::~HistorySection() = default;

void HistorySection::replaceLogo() {
    // the mark takes its colour when made: a new one follows the appearance
    delete m_logo;
    m_logo = new LogoView(Theme::color(Theme::Role::soft), 1.4, m_empty);
    m_logo->setFixedSize(64, 30);
    m_emptyColumn->insertWidget(0, m_logo, 0, Qt::AlignHCenter);
}

void HistorySection::applyColours() {
    const QColor soft = Theme::color(Theme::Role::soft);
    setTextColour(m_note, soft);
    setTextColour(m_emptyText, soft);
    if (m_logo->colour() != soft)
        replaceLogo();
    for (QObject *child : children())
        if (auto *day = dynamic_cast<Day *>(child))
            day->applyColours();
}

void HistorySection::setParking(bool parks) {
    m_days.setParksGoneRows(parks);
    for (QObject *child : children())
        if (auto *day = dynamic_cast<Day *>(child))
            day->setParking(parks);
}

void HistorySection::refresh() {
    const QList<AppStore::HistoryItem> shown = HistoryModel::filterHistory(m_store.history(), m_search->text());
    m_empty->setVisible(shown.isEmpty());
    m_emptyText->setText(m_store.history().isEmpty() ? u"Nothing yet"_s : u"No matches"_s);

    const QList<HistoryModel::DayGroup> groups =
        HistoryModel::groupByDay(shown, m_context.clock.wallNow(), QTimeZone::systemTimeZone(), QLocale());
    // Items out of date order can give two groups one title: the n-th of a title is its own key.
    QStringList keys;
    keys.reserve(groups.size());
    QHash<QString, int> seen;
    for (const HistoryModel::DayGroup &group : groups)
        keys.append(group.first + u'\n' + QString::number(seen[group.first]++));
    m_days.reconcile(keys);
    for (qsizetype i = 0; i < groups.size(); ++i)
        static_cast<Day *>(m_days.rowFor(keys[i]))->setItems(groups[i].second);
}

QString HistorySection::emptyText() const { return m_empty->isVisibleTo(this) ? m_emptyText->fullText() : QString(); }

QStringList HistorySection::headings() const {
    QStringList out;
    for (int i = 0; i < m_column->count(); ++i)
        if (auto *day = dynamic_cast<Day *>(m_column->itemAt(i)->widget()))
            out.append(day->heading());
    return out;
}

HistoryRow *HistorySection::rowFor(const QUuid &id) const {
    for (int i = 0; i < m_column->count(); ++i)
        if (auto *day = dynamic_cast<Day *>(m_column->itemAt(i)->widget()))
            if (HistoryRow *row = day->rowFor(id))
                return row;
    return nullptr;
}
