#pragma once

#include "Base/Clock.h"
#include "Tavlo/Models/Navigation.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class LogoView;
class QVBoxLayout;
class SettingsModel;
class SidebarItem;
class StatusCard;
struct UiContext;

// What the main window shows: a sidebar of fixed width (the brand, one row per section, the
// status card), a 1-pixel divider, and beside it the page that Navigation selects. Every change
// of section, whoever makes it, throws the shown page away and builds the new section's page from
// its factory, so a page's own state (typed text, open dialogs) always starts afresh; what
// lasts lives in the models. The pages come from whoever builds the view (MainPages gives the
// five real ones); a section without one shows a placeholder. The view owns none of the models
// it is given.
class MainView final : public QWidget {
    Q_OBJECT

public:
    using PageFactory = std::function<QWidget *()>;
    using PageFactories = std::array<PageFactory, EnumTable<Navigation::Section>::cases.size()>;

    static constexpr int sidebarWidth = 210;
    static constexpr QSize minimumContentSize{900, 620};

    MainView(Navigation &navigation, SettingsModel &settings, const UiContext &context, PageFactories pages,
             QWidget *parent = nullptr);
    ~MainView() override;

    // The factory of a section's page. A new one is used from the next time the section is shown.
    const PageFactory &pageFactory(Navigation::Section section) const;
    void setPageFactory(Navigation::Section section, PageFactory factory);

    QWidget *sidebar() const { return m_sidebar; }
    SidebarItem *item(Navigation::Section section) const;
    StatusCard *statusCard() const { return m_statusCard; }
    // The page shown now.
    QWidget *page() const { return m_page; }

    // A page's first visit also loads what it is the first to use (font engines, glyphs, shaped
    // texts, symbols), once for the process. So while the window sits idle after it opened, each
    // page not yet seen is built once, unseen, painted into a throwaway picture and dropped, one
    // page per pause: a first visit then costs what a later one does. Nothing of a page starts
    // (its refreshes start when it is shown).
    static constexpr Clock::Duration warmUpDelay = Clock::milliseconds(300);
    static constexpr Clock::Duration warmUpPause = Clock::milliseconds(60);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class Sidebar;

    QWidget *buildSidebar();
    void showSection();
    void applyAppearance();
    void select(Navigation::Section section);
    void warmUpNext();

    Navigation &m_navigation;
    SettingsModel &m_settings;
    const UiContext &m_context;

    PageFactories m_factories;
    QWidget *m_sidebar = nullptr;
    LogoView *m_logo = nullptr;
    std::array<SidebarItem *, EnumTable<Navigation::Section>::cases.size()> m_items{};
    StatusCard *m_statusCard = nullptr;
    QWidget *m_pageArea = nullptr;
    QVBoxLayout *m_pageLayout = nullptr;
    QPointer<QWidget> m_page;
    std::array<bool, EnumTable<Navigation::Section>::cases.size()> m_built{}; // shown or warmed up
    ScheduledTimer m_warmUp;
};
