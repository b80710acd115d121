#pragma once

#include "Tavlo/Store/AppStore.h"
#include "Tavlo/UI/Shell/PageFrame.h"

#include <QCollator>
#include <QPointer>

#include <optional>

class InkButton;
class PlainLabel;
class TextField;
class WordChips;
struct UiContext;
template <typename Record> class EntrySection;
using ReplacementsSection = EntrySection<AppStore::Replacement>;
using SnippetsSection = EntrySection<AppStore::Snippet>;

// The Dictionary page: the words to spell exactly, added from a comma-separated field and shown
// sorted as removable chips that a search filters, then the replacements and the snippets. Every
// change goes through the store's settings; the fields and chips are made once and kept, so
// typing never loses the caret whatever the store does meanwhile.
class DictionaryView final : public PageFrame {
    Q_OBJECT

public:
    DictionaryView(AppStore &store, const UiContext &context, QWidget *parent = nullptr);
    ~DictionaryView() override;

    // The view's state, as its fields hold it.
    QString draft() const;
    QString search() const;
    QString spoken() const;
    QString written() const;
    std::optional<AppStore::Replacement> editingReplacement() const;
    QString cue() const;
    QString snippetText() const;
    std::optional<AppStore::Snippet> editingSnippet() const;

    // Adds the draft's words that are new (under case folding) and empties the draft, also when
    // nothing was added.
    void add();

    TextField *draftField() const { return m_draft; }
    InkButton *addButton() const { return m_add; }
    TextField *searchField() const { return m_search; }
    PlainLabel *countNote() const { return m_count; }
    QWidget *wordsBlock() const { return m_words; }
    QWidget *emptyState() const { return m_empty; }
    // The chips, in their order (the shown ones and those a search hides).
    WordChips *chipArea() const { return m_chipArea; }
    ReplacementsSection *replacements() const { return m_replacements; }
    SnippetsSection *snippets() const { return m_snippets; }

private:
    void removeWord(const QString &word);
    // Brings the chips, the note and the empty state in step with the stored words.
    void refreshWords();
    void applySearch();

    QPointer<AppStore> m_store;
    QCollator m_collator;
    TextField *m_draft;
    InkButton *m_add;
    QWidget *m_words;
    PlainLabel *m_count;
    TextField *m_search;
    WordChips *m_chipArea;
    QWidget *m_empty;
    ReplacementsSection *m_replacements;
    SnippetsSection *m_snippets;
    // the words the chips show; none before the first refresh
    std::optional<QStringList> m_shownDictionary;
};
