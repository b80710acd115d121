#pragma once

#include "DictationKit/CleanupLevel.h"
#include "DictationKit/StyleContext.h"
#include "DictationKit/WritingTone.h"
#include "Tavlo/Decoders/AppCatalog.h"
#include "Tavlo/UI/Controls/HoverState.h"
#include "Tavlo/UI/Pages/Style/AbbreviationList.h"
#include "Tavlo/UI/Shell/PageFrame.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class AbbreviationsCard;
class AppStore;
class EmojiCard;
class StyleChoiceCard;
class QHBoxLayout;
class QLabel;
class QWidget;
struct UiContext;

// The Style page: per writing context the tone, the modern abbreviations and the emoji habit,
// and on a fifth tab the cleanup level. The three contexts recognised by application show their
// installed applications in the banner, where the user adds and removes their own.
class StyleView final : public PageFrame {
    Q_OBJECT

public:
    enum class Tab { personal, work, email, other, cleanup };

    StyleView(AppStore &store, const UiContext &context, QWidget *parent = nullptr);
    StyleView(AppStore &store, const UiContext &context, AppCatalog catalog, QWidget *parent = nullptr);
    ~StyleView() override;

    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    static QString title(Tab tab);
    static QString bannerTitle(Tab tab);
    static QString bannerSubtitle(Tab tab);
    static std::optional<StyleContext> context(Tab tab);

    // The view state the tab contents share; switching tabs leaves it alone. The tone and level
    // under the pointer: a card's enter sets its own, its leave clears only its own.
    std::optional<WritingTone> hoveredTone() const { return m_toneHover.current(); }
    std::optional<CleanupLevel> hoveredLevel() const { return m_levelHover.current(); }
    void setHoveredTone(std::optional<WritingTone> tone);
    void enterTone(WritingTone tone);
    void leaveTone(WritingTone tone);
    void enterLevel(CleanupLevel level);
    void leaveLevel(CleanupLevel level);
    // Whether the abbreviation list is open over the page.
    bool showingAbbreviations() const;
    // The abbreviation form's two fields, kept while the page lives.
    AbbreviationDraft draft;

    // The ids of the icons the banner shows for `context`, in order.
    QStringList shownApps(StyleContext context) const;
    // Whether an icon offers "Remove": only for the user's own ids of the context.
    bool isRemovable(StyleContext context, const QString &id) const;
    // Drops every occurrence of `id` from the user's list of `context`.
    void removeApp(StyleContext context, const QString &id);
    // Appends each id the list of `context` lacks, one settings assignment each.
    void addApps(StyleContext context, const QStringList &ids);
    // "Add an app": the chooser over the installed applications, its answer added to `context`.
    void chooseApps(StyleContext context);

    // The slot under the banner the tab's contents go into.
    QWidget *contentSlot() const { return m_content; }
    // The modern abbreviations card of the context tab shown; none on the cleanup tab.
    AbbreviationsCard *abbreviationsCard() const { return m_abbreviations; }
    // The tone cards of the context tab shown (formal, casual, very casual, excited), or the
    // cleanup level cards (none, light, medium).
    const QList<StyleChoiceCard *> &choiceCards() const { return m_choices; }
    EmojiCard *emojiCard() const { return m_emoji; }

signals:
    void hoveredToneChanged();
    void hoveredLevelChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildTabs();
    void selectTabs();
    void rebuildBanner();
    void rebuildContent();
    QWidget *toneRow(StyleContext context);
    QWidget *cleanupRow();
    void refreshChoices();
    void refreshHover();
    void applyPreviewHover();

    AppStore &m_store;
    const UiContext &m_context;
    AppCatalog m_catalog;
    Tab m_tab = Tab::personal;
    HoverState<WritingTone> m_toneHover;
    HoverState<CleanupLevel> m_levelHover;
    QWidget *m_tabs;
    QHBoxLayout *m_tabRow;
    QWidget *m_banner;
    QLabel *m_bannerTitle;
    QLabel *m_bannerSubtitle;
    QWidget *m_icons;
    QWidget *m_content;
    QWidget *m_tabContent = nullptr;
    AbbreviationsCard *m_abbreviations = nullptr;
    QList<StyleChoiceCard *> m_choices;
    EmojiCard *m_emoji = nullptr;
};

template <> struct EnumTable<StyleView::Tab> {
    static constexpr std::array cases{
        std::pair{StyleView::Tab::personal, u"personal"}, std::pair{StyleView::Tab::work, u"work"},
        std::pair{StyleView::Tab::email, u"email"},       std::pair{StyleView::Tab::other, u"other"},
        std::pair{StyleView::Tab::cleanup, u"cleanup"},
    };
};
