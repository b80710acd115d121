#include "Tavlo/UI/Shell/MainView.h"

#include "Brand/LogoView.h"
#include "Tavlo/Models/SettingsModel.h"
#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/TextField.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/UiContext.h"
#include "Tavlo/UI/Shell/PageFrame.h"
#include "Tavlo/UI/Shell/SidebarItem.h"
#include "Tavlo/UI/Shell/StatusCard.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr std::size_t indexOf(Navigation::Section section) { return static_cast<std::size_t>(section); }

// A section given no page: the page frame with the section's title and one field, enough to show
// that each visit starts afresh.
QWidget *placeholderPage(Navigation::Section section, Appearance &appearance) {
    auto *page = new PageFrame(appearance);
    auto *title = new PlainLabel(SidebarItem::title(section));
    title->setFont(Theme::serif(Theme::Metric::pageTitleSize));
    page->addWidget(title);
    page->addSpacing(20);
    page->addWidget(new TextField);
    return page;
}

} // namespace

// The sidebar's own surface, `sidebar` to every edge.
class MainView::Sidebar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::color(Theme::Role::sidebar));
    }
};

MainView::MainView(Navigation &navigation, SettingsModel &settings, const UiContext &context, PageFactories pages,
                   QWidget *parent)
    : QWidget(parent), m_navigation(navigation), m_settings(settings), m_context(context),
      m_factories(std::move(pages)) {
    setMinimumSize(minimumContentSize);
    for (const Navigation::Section section : allCases<Navigation::Section>())
        if (!m_factories[indexOf(section)])
            m_factories[indexOf(section)] = [section, &appearance = m_context.appearance] {
                return placeholderPage(section, appearance);
            };

    m_pageArea = new QWidget;
    m_pageArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pageLayout = new QVBoxLayout(m_pageArea);
    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    m_pageLayout->setSpacing(0);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildSidebar());
    layout->addSpacing(1); // the divider, painted by the view itself
    layout->addWidget(m_pageArea, 1);

    applyAppearance();
    connect(&m_context.appearance, &Appearance::changed, this, &MainView::applyAppearance);
    connect(&m_navigation, &Navigation::sectionChanged, this, &MainView::showSection);
    showSection();
    m_warmUp.start(m_context.clock, warmUpDelay, [this] { warmUpNext(); });
}

void MainView::warmUpNext() {
    for (const Navigation::Section section : allCases<Navigation::Section>()) {
        if (m_built[indexOf(section)])
            continue;
        m_built[indexOf(section)] = true;
        const PageFactory &factory = m_factories[indexOf(section)];
        if (!factory)
            continue;
        // a hidden child of the page area takes the fonts and palette a shown page takes
        const std::unique_ptr<QWidget> page(factory());
        if (!page)
            continue;
        page->setParent(m_pageArea);
        page->resize(m_pageArea->size().expandedTo(
            QSize(minimumContentSize.width() - sidebarWidth, minimumContentSize.height())));
        QImage picture(page->size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        page->render(&picture);
        m_warmUp.start(m_context.clock, warmUpPause, [this] { warmUpNext(); });
        return;
    }
}

MainView::~MainView() = default;

QWidget *MainView::buildSidebar() {
    m_sidebar = new Sidebar;
    m_sidebar->setFixedWidth(sidebarWidth);
    auto *column = new QVBoxLayout(m_sidebar);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(4);

    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(10, 40, 10, 16);
    headerRow->setSpacing(10);
    header->setFixedHeight(28 + 40 + 16);
    m_logo = new LogoView(Theme::color(Theme::Role::ink), 1.9);
    m_logo->setFixedSize(36, 17);
    auto *name = new PlainLabel(u"Tavlo"_s);
    name->setWordWrap(false);
    name->setFont(Theme::serif(22));
    headerRow->addWidget(m_logo, 0, Qt::AlignVCenter);
    headerRow->addWidget(name, 0, Qt::AlignVCenter);
    headerRow->addStretch();
    column->addWidget(header);

    for (const Navigation::Section section : allCases<Navigation::Section>()) {
        auto *item = new SidebarItem(section);
        connect(item, &SidebarItem::chosen, this, [this, section] { select(section); });
        m_items[indexOf(section)] = item;
        column->addWidget(item);
    }
    column->addStretch();

    m_statusCard = new StatusCard(m_settings, m_context.fnKey);
    connect(m_statusCard, &StatusCard::openSettings, this, [this] { select(Navigation::Section::settings); });
    column->addWidget(m_statusCard);
    return m_sidebar;
}

void MainView::select(Navigation::Section section) {
    // the row of the page shown, or the card on the Settings page, leaves the section alone
    if (m_navigation.section() != section)
        m_navigation.setSection(section);
}

const MainView::PageFactory &MainView::pageFactory(Navigation::Section section) const {
    return m_factories[indexOf(section)];
}

void MainView::setPageFactory(Navigation::Section section, PageFactory factory) {
    m_factories[indexOf(section)] = std::move(factory);
}

SidebarItem *MainView::item(Navigation::Section section) const { return m_items[indexOf(section)]; }

void MainView::showSection() {
    const Navigation::Section section = m_navigation.section();
    for (SidebarItem *item : m_items)
        item->setSelected(item->section() == section);

    // The old page goes before the new one is built: hidden now, so its overlays close and it
    // takes no more input, and deleted on the next turn of the loop rather than here, since the
    // change may come from a handler of the page itself (a button that opens another section).
    if (m_page) {
        QWidget *old = m_page;
        m_page = nullptr;
        m_pageLayout->removeWidget(old);
        old->hide();
        old->deleteLater();
    }

    m_built[indexOf(section)] = true;
    QWidget *page = nullptr;
    if (const PageFactory &factory = m_factories[indexOf(section)])
        page = factory();
    if (!page)
        page = new QWidget; // a section without a page shows the bare background
    page->setParent(m_pageArea);
    m_pageLayout->addWidget(page);
    page->show();
    m_page = page;
}

void MainView::applyAppearance() {
    setPalette(Theme::palette(QGuiApplication::palette()));
    m_logo->setColour(Theme::color(Theme::Role::ink));
    update();
}

void MainView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(Theme::Role::background));
    const int divider = m_sidebar->geometry().right() + 1;
    painter.fillRect(QRect(divider, 0, 1, height()), Theme::color(Theme::Role::border));
}
