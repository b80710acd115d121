#include "Tavlo/UI/Pages/Dictionary/DictionaryView.h"

#include "Tavlo/UI/Controls/CardFrame.h"
#include "Tavlo/UI/Controls/InkButton.h"
#include "Tavlo/UI/Controls/PanelFrame.h"
#include "Tavlo/UI/Controls/PlaceholderTextEdit.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/SoftText.h"
#include "Tavlo/UI/Controls/SymbolLabel.h"
#include "Tavlo/UI/Controls/TextField.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/Tint.h"
#include "Tavlo/UI/Controls/UiContext.h"
#include "Tavlo/UI/Pages/Dictionary/DictionaryForm.h"
#include "Tavlo/UI/Pages/Dictionary/DictionaryModel.h"
#include "Tavlo/UI/Pages/Dictionary/EntrySection.h"
#include "Tavlo/UI/Pages/Dictionary/WordChips.h"

#include <QBoxLayout>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace {

QWidget *header(Appearance &appearance, QWidget *parent) {
    auto *block = new QWidget(parent);
    block->setObjectName(u"header"_s);
    auto *title = new PlainLabel(u"Dictionary"_s, block);
    title->setFont(Theme::serif(Theme::Metric::pageTitleSize));
    auto *subtitle = softText(u"How Tavlo spells and fills in what you say."_s, 13, appearance, block);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(title);
    column->addWidget(subtitle);
    return block;
}

QWidget *emptyCard(Appearance &appearance, QWidget *parent) {
    auto *card = new CardFrame(parent);
    card->setObjectName(u"emptyState"_s);
    auto *symbol = new SymbolLabel(u"book.closed"_s, 26, 26, {}, card);
    Tint::symbol(symbol, Theme::Role::soft, appearance);
    symbol->setFixedHeight(26);
    auto *text = softText(u"No words yet"_s, 13, appearance, card);
    text->setAlignment(Qt::AlignHCenter);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(8);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    column->addWidget(text);
    return card;
}

} // namespace

DictionaryView::DictionaryView(AppStore &store, const UiContext &context, QWidget *parent)
    : PageFrame(context.appearance, parent), m_store(&store), m_collator(QLocale()) {
    setObjectName(u"dictionaryPage"_s);
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    column()->setSpacing(22);
    addWidget(header(context.appearance, content()));

    // the add row
    auto *addRow = new QWidget(content());
    addRow->setObjectName(u"addRow"_s);
    m_draft = new TextField(addRow);
    m_draft->setObjectName(u"draftField"_s);
    m_draft->setPlaceholderText(u"Add words, separated by commas"_s);
    m_add = new InkButton(u"Add"_s, addRow);
    m_add->setObjectName(u"addButton"_s);
    m_add->setSymbol(u"plus"_s);
    m_add->setEnabled(false);
    auto *addLine = new QHBoxLayout(addRow);
    addLine->setContentsMargins(0, 0, 0, 0);
    addLine->setSpacing(10);
    addLine->addWidget(m_draft, 1, Qt::AlignVCenter);
    addLine->addWidget(m_add, 0, Qt::AlignVCenter);
    addWidget(addRow);

    // the words block
    m_words = new PanelFrame(content());
    m_words->setObjectName(u"wordsBlock"_s);
    m_count = softText(QString(), 12, context.appearance, m_words);
    m_count->setObjectName(u"countNote"_s);
    m_search = new TextField(m_words);
    m_search->setObjectName(u"searchField"_s);
    m_search->setPlaceholderText(u"Search"_s);
    m_search->setFixedWidth(180);
    auto *top = new QHBoxLayout;
    top->addWidget(m_count, 0, Qt::AlignVCenter);
    top->addStretch(1);
    top->addWidget(m_search, 0, Qt::AlignVCenter);
    m_chipArea = new WordChips(context.appearance, m_words);
    m_chipArea->setObjectName(u"chipArea"_s);
    m_chipArea->onRemove = [this](const QString &removed) { removeWord(removed); };
    auto *block = new QVBoxLayout(m_words);
    block->setContentsMargins(16, 16, 16, 16);
    block->setSpacing(12);
    block->addLayout(top);
    block->addWidget(m_chipArea);
    addWidget(m_words);

    m_empty = emptyCard(context.appearance, content());
    addWidget(m_empty);

    m_replacements = new ReplacementsSection(store, context.appearance, content());
    addWidget(m_replacements);
    m_snippets = new SnippetsSection(store, context.appearance, content());
    addWidget(m_snippets);

    connect(m_draft, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_add->setEnabled(!DictionaryModel::cleaned(text).isEmpty()); });
    // Return adds whatever the button's state: with nothing to add it only clears the field
    connect(m_draft, &QLineEdit::returnPressed, this, &DictionaryView::add);
    connect(m_add, &QAbstractButton::clicked, this, &DictionaryView::add);
    connect(m_search, &QLineEdit::textChanged, this, &DictionaryView::applySearch);

    refreshWords();
    connect(&store, &AppStore::settingsChanged, this, &DictionaryView::refreshWords);
}

DictionaryView::~DictionaryView() = default;

QString DictionaryView::draft() const { return m_draft->text(); }
QString DictionaryView::search() const { return m_search->text(); }
QString DictionaryView::spoken() const { return m_replacements->form().first; }
QString DictionaryView::written() const { return m_replacements->form().second; }
std::optional<AppStore::Replacement> DictionaryView::editingReplacement() const {
    return m_replacements->form().editing;
}
QString DictionaryView::cue() const { return m_snippets->form().first; }
QString DictionaryView::snippetText() const { return m_snippets->form().second; }
std::optional<AppStore::Snippet> DictionaryView::editingSnippet() const { return m_snippets->form().editing; }

void DictionaryView::add() {
    if (m_store) {
        const AppStore::Settings &current = m_store->settings();
        QStringList words = DictionaryModel::addWords(current.dictionary, m_draft->text());
        if (words != current.dictionary) {
            AppStore::Settings settings = current;
            settings.dictionary = std::move(words);
            m_store->setSettings(settings);
        }
    }
    m_draft->clear();
}

void DictionaryView::removeWord(const QString &word) {
    if (!m_store)
        return;
    AppStore::Settings settings = m_store->settings();
    settings.dictionary = DictionaryModel::removeWord(settings.dictionary, word);
    m_store->setSettings(settings);
}

void DictionaryView::refreshWords() {
    if (!m_store)
        return;
    const QStringList &dictionary = m_store->settings().dictionary;
    // other settings change far more often than the words
    if (m_shownDictionary == dictionary)
        return;
    m_shownDictionary = dictionary;

    m_chipArea->setWords(DictionaryModel::shownWords(dictionary, QString(), m_collator));
    m_chipArea->setSearchKey(DictionaryModel::searchKey(m_search->text()));

    m_count->setText(QString::number(dictionary.size()) + u" words"_s);
    const bool empty = dictionary.isEmpty();
    if (m_words->isHidden() != empty)
        m_words->setHidden(empty);
    if (m_empty->isHidden() == empty)
        m_empty->setHidden(!empty);
}

void DictionaryView::applySearch() { m_chipArea->setSearchKey(DictionaryModel::searchKey(m_search->text())); }
