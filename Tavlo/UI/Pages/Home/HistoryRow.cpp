#include "Tavlo/UI/Pages/Home/HistoryRow.h"

#include "Platform/Desktop.h"
#include "Platform/TextInserter.h"
#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/QuietButton.h"
#include "Tavlo/UI/Controls/SymbolLabel.h"
#include "Tavlo/UI/Controls/TextColour.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/UiContext.h"
#include "Tavlo/UI/Pages/Home/HistoryModel.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QLocale>
#include <QMenu>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

constexpr int timeWidth = 70;
constexpr int copySymbolSize = 13;
constexpr int noteSize = 11;

// Menu texts take "&" as a mnemonic mark.
QString menuText(const QString &text) {
    QString out = text;
    return out.replace(u'&', u"&&"_s);
}

} // namespace

HistoryRow::HistoryRow(AppStore::HistoryItem item, std::function<void()> deleteAction, const UiContext &context,
                       QWidget *parent)
    : QWidget(parent), m_item(std::move(item)), m_delete(std::move(deleteAction)), m_desktop(context.desktop) {
    setAttribute(Qt::WA_Hover);

    m_time = new PlainLabel(QString(), this);
    m_time->setWordWrap(false);
    m_time->setFont(Theme::font(12));
    m_time->setFixedWidth(timeWidth);
    m_time->setAlignment(Qt::AlignLeading | Qt::AlignTop);

    m_text = new PlainLabel(QString(), this);
    m_text->setFont(Theme::font(13));
    m_text->setMaximumLines(maximumLines);
    m_text->setSelectable(true);
    // the row's own menu, not the label's, wherever the pointer is
    m_text->setContextMenuPolicy(Qt::NoContextMenu);

    m_copyButton = new QuietButton(this);
    m_copyButton->setSymbol(u"doc.on.doc"_s, copySymbolSize);
    m_copyButton->setToolTip(u"Copy"_s);
    m_copyButton->setAccessibleName(u"Copy"_s);
    m_copyButton->hide();
    connect(m_copyButton, &QAbstractButton::clicked, this, &HistoryRow::copyFromButton);

    // The notes are made only for the entries that have them: a long list is mostly dictations.
    m_column = new QVBoxLayout;
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(4);
    m_column->addWidget(m_text);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 11, 14, 11);
    row->setSpacing(14);
    row->addWidget(m_time, 0, Qt::AlignTop);
    row->addLayout(m_column, 1);
    row->addWidget(m_copyButton, 0, Qt::AlignTop);

    present(m_item);
    applyColours();
    connect(&context.appearance, &Appearance::changed, this, &HistoryRow::applyColours);
}

void HistoryRow::setItem(const AppStore::HistoryItem &item) {
    if (item == m_item)
        return;
    m_item = item;
    present(m_item);
}

void HistoryRow::present(const AppStore::HistoryItem &item) {
    m_time->setText(HistoryModel::timeLabel(item.date, QTimeZone::systemTimeZone(), QLocale()));
    const bool transform = item.kind == AppStore::HistoryItem::Kind::transform;
    showNote(m_transform, transform ? std::optional(item.transform.value_or(u"Transform"_s)) : std::nullopt,
             u"wand.and.stars"_s, Theme::font(noteSize, QFont::DemiBold), 0);
    m_text->setText(item.text);
    showNote(m_app, item.app, u"app"_s, Theme::font(noteSize), m_column->count());
}

void HistoryRow::showNote(Note &note, const std::optional<QString> &text, const QString &symbol, const QFont &font,
                          int index) {
    if (!text) {
        if (note.row)
            note.row->hide();
        return;
    }
    if (!note.row) {
        note.row = new QWidget(this);
        auto *layout = new QHBoxLayout(note.row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        note.symbol = new SymbolLabel(symbol, noteSize, noteSize + 2, QColor(), note.row);
        note.text = new PlainLabel(QString(), note.row);
        note.text->setWordWrap(false);
        note.text->setFont(font);
        note.text->setContextMenuPolicy(Qt::NoContextMenu);
        layout->addWidget(note.symbol, 0, Qt::AlignVCenter);
        layout->addWidget(note.text, 1, Qt::AlignVCenter);
        m_column->insertWidget(index, note.row);
        applyColours();
    }
    note.text->setText(*text);
    note.row->show();
}

void HistoryRow::applyColours() {
    const QColor soft = Theme::color(Theme::Role::soft);
    const QColor accent = Theme::color(Theme::Role::accent);
    setTextColour(m_time, soft);
    if (m_transform.row) {
        setTextColour(m_transform.text, accent);
        m_transform.symbol->setColour(accent);
    }
    if (m_app.row) {
        setTextColour(m_app.text, soft);
        m_app.symbol->setColour(soft);
    }
}

void HistoryRow::setHovered(bool hovered) {
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    if (!hovered) {
        // the checkmark lasts until the pointer leaves; there is no timer
        m_copied = false;
        m_copyButton->setSymbol(u"doc.on.doc"_s, copySymbolSize);
    }
    m_copyButton->setVisible(hovered);
}

void HistoryRow::enterEvent(QEnterEvent *event) {
    setHovered(true);
    QWidget::enterEvent(event);
}

void HistoryRow::leaveEvent(QEvent *event) {
    setHovered(false);
    QWidget::leaveEvent(event);
}

void HistoryRow::hideEvent(QHideEvent *event) {
    setHovered(false);
    QWidget::hideEvent(event);
}

void HistoryRow::copyFromButton() {
    TextInserter::copy(m_desktop.pasteboard(), m_item.text);
    m_copied = true;
    m_copyButton->setSymbol(u"checkmark"_s, copySymbolSize);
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
