#include "Tavlo/UI/Pages/Style/StyleView.h"

#include "Tavlo/Models/AppContext.h"
#include "Tavlo/Models/QuickSettings.h"
#include "Tavlo/Store/AppStore.h"
#include "Tavlo/UI/Controls/AppChooser.h"
#include "Tavlo/UI/Controls/Badge.h"
#include "Tavlo/UI/Controls/LiteralToolTip.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/UiContext.h"
#include "Tavlo/UI/Pages/Style/AbbreviationsCard.h"
#include "Tavlo/UI/Pages/Style/EmojiCard.h"
#include "Tavlo/UI/Pages/Style/StyleChoiceCard.h"
#include "Tavlo/UI/Pages/Style/StyleSampleView.h"
#include "Tavlo/UI/Shell/Dialogs.h"
#include "Tavlo/UI/Shell/Popover.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int circle = 46;
constexpr int overlap = 8;
constexpr int shownAtMost = 6;

QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

QFont sized(int px, QFont::Weight weight = QFont::Normal) {
    QFont f;
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

// One tab: its title over a 2-pixel bar, `ink` when selected. Selection changes it in place.
class StyleTab final : public QAbstractButton {
public:
    StyleTab(const QString &title, bool beta, QWidget *parent) : QAbstractButton(parent) {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(7);
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        m_label = plainLabel(title, sized(13), this);
        row->addWidget(m_label);
        if (beta)
            row->addWidget(new Badge(u"Beta"_s, this));
        column->addLayout(row);
        column->addSpacing(2);
        setSelected(false);
    }

    void setSelected(bool selected) {
        m_selected = selected;
        // Measured in the semibold face either way, so selecting never moves the other tabs.
        m_label->setFont(sized(13, selected ? QFont::DemiBold : QFont::Normal));
        m_label->setMinimumWidth(QFontMetrics(sized(13, QFont::DemiBold)).horizontalAdvance(text()));
        QPalette p = m_label->palette();
        p.setColor(QPalette::WindowText, Theme::color(selected ? Theme::Role::ink : Theme::Role::soft));
        m_label->setPalette(p);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (!m_selected)
            return;
        QPainter painter(this);
        painter.fillRect(QRect(0, height() - 2, width(), 2), Theme::color(Theme::Role::ink));
    }

private:
    QLabel *m_label;
    bool m_selected = false;
};

// The tab row with the 1-pixel line under it.
class TabBar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(QRectF(0, height() - 1 + 0.5, width(), 1), Theme::color(Theme::Role::border));
    }
};

// The banner's three fixed layers, clipped to radius 16; the same in both appearances.
class Banner final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 16, 16);
        painter.setClipPath(clip);
        QLinearGradient linear(0, 0, width(), 0);
        linear.setColorAt(0, QColor::fromRgbF(0.1f, 0.09f, 0.08f));
        linear.setColorAt(0.5, QColor::fromRgbF(0.3f, 0.24f, 0.21f));
        linear.setColorAt(1, QColor::fromRgbF(0.45f, 0.36f, 0.3f));
        painter.fillRect(rect(), linear);
        const auto radial = [&](QPointF unit, qreal radius, QColor colour) {
            QRadialGradient g(QPointF(unit.x() * width(), unit.y() * height()), radius);
            g.setColorAt(0, colour);
            colour.setAlphaF(0);
            g.setColorAt(1, colour);
            painter.fillRect(rect(), g);
        };
        radial({0.62, 0.2}, 220, QColor::fromRgbF(1, 1, 1, 0.16f));
        radial({0.9, 0.9}, 200, QColor::fromRgbF(0.85f, 0.47f, 0.34f, 0.25f));
    }
};

// A circle of the banner's icon row: an application's icon, or the add button.
class AppCircle final : public QAbstractButton {
public:
    AppCircle(QPixmap pixmap, bool add, QWidget *parent)
        : QAbstractButton(parent), m_pixmap(std::move(pixmap)), m_add(add) {
        setFixedSize(circle, circle);
        if (add)
            setCursor(Qt::PointingHandCursor);
    }
    std::function<void()> remove;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal pen = m_add ? 1 : 1.5;
        const QRectF r = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, m_add ? 0.3f : 0.28f), pen));
        painter.setBrush(QColor::fromRgbF(1, 1, 1, m_add ? 0.18f : 0.14f));
        painter.drawEllipse(r);
        const QRectF icon((circle - 32) / 2.0, (circle - 32) / 2.0, 32, 32);
        if (m_add) {
            // "plus", 14 semibold.
            painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
            const QPointF c = r.center();
            painter.drawLine(c - QPointF(6, 0), c + QPointF(6, 0));
            painter.drawLine(c - QPointF(0, 6), c + QPointF(0, 6));
        } else if (!m_pixmap.isNull()) {
            painter.drawPixmap(icon.toRect(), m_pixmap);
        } else {
            // The generic "app" symbol: a rounded square.
            painter.setPen(QPen(Qt::white, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(icon.adjusted(6, 6, -6, -6), 5, 5);
        }
    }
    void contextMenuEvent(QContextMenuEvent *event) override {
        if (!remove)
            return;
        bool chosen = false;
        {
            QMenu menu(this);
            QAction *action = menu.addAction(u"Remove"_s);
            chosen = menu.exec(event->globalPos()) == action;
        }
        // The removal rebuilds the row, this circle with it (later, never under this call).
        if (chosen)
            remove();
    }

private:
    QPixmap m_pixmap;
    bool m_add;
};

} // namespace

StyleView::StyleView(AppStore &store, const UiContext &context, QWidget *parent)
    : StyleView(store, context, AppCatalog::scan(), parent) {}

StyleView::StyleView(AppStore &store, const UiContext &context, AppCatalog catalog, QWidget *parent)
    : PageFrame(context.appearance, parent), m_store(store), m_context(context), m_catalog(std::move(catalog)) {
    column()->setSpacing(18);
    auto *title = new PlainLabel(u"Style"_s, content());
    title->setFont(Theme::serif(30));
    addWidget(title);

    m_tabs = new TabBar(content());
    m_tabRow = new QHBoxLayout(m_tabs);
    m_tabRow->setContentsMargins(0, 0, 0, 0);
    m_tabRow->setSpacing(22);
    addWidget(m_tabs);

    m_banner = new Banner(content());
    m_banner->setObjectName(u"styleBanner"_s);
    auto *bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(24, 20, 24, 20);
    bannerRow->setSpacing(16);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    m_bannerTitle = plainLabel({}, Theme::serif(24), m_banner);
    m_bannerSubtitle = plainLabel({}, sized(12), m_banner);
    QPalette white = m_bannerTitle->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    m_bannerTitle->setPalette(white);
    white.setColor(QPalette::WindowText, QColor::fromRgbF(1, 1, 1, 0.78f));
    m_bannerSubtitle->setPalette(white);
    texts->addWidget(m_bannerTitle);
    texts->addWidget(m_bannerSubtitle);
    bannerRow->addLayout(texts);
    bannerRow->addStretch(1);
    m_icons = new QWidget(m_banner);
    bannerRow->addWidget(m_icons, 0, Qt::AlignVCenter);
    addWidget(m_banner);

    // The tone row, abbreviations and emoji cards (or the cleanup cards) go here.
    m_content = new QWidget(content());
    m_content->setObjectName(u"styleContent"_s);
    auto *slot = new QVBoxLayout(m_content);
    slot->setContentsMargins(0, 0, 0, 0);
    addWidget(m_content);

    buildTabs();
    rebuildBanner();
    rebuildContent();
    connect(&m_store, &AppStore::settingsChanged, this, &StyleView::rebuildBanner);
    connect(&m_store, &AppStore::settingsChanged, this, &StyleView::refreshChoices);
    connect(this, &StyleView::hoveredToneChanged, this, &StyleView::refreshHover);
    connect(this, &StyleView::hoveredLevelChanged, this, &StyleView::refreshHover);
}

StyleView::~StyleView() = default;

void StyleView::setTab(Tab tab) {
    if (tab == m_tab)
        return;
    m_tab = tab;
    selectTabs();
    rebuildBanner();
    rebuildContent();
}

void StyleView::setHoveredTone(std::optional<WritingTone> tone) {
    if (tone == m_toneHover.current())
        return;
    if (tone)
        m_toneHover.enter(*tone);
    else if (m_toneHover.current())
        m_toneHover.leave(*m_toneHover.current());
    emit hoveredToneChanged();
}

void StyleView::enterTone(WritingTone tone) { setHoveredTone(tone); }

void StyleView::leaveTone(WritingTone tone) {
    if (!m_toneHover.isHovered(tone))
        return;
    m_toneHover.leave(tone);
    emit hoveredToneChanged();
}

void StyleView::enterLevel(CleanupLevel level) {
    if (m_levelHover.isHovered(level))
        return;
    m_levelHover.enter(level);
    emit hoveredLevelChanged();
}

void StyleView::leaveLevel(CleanupLevel level) {
    if (!m_levelHover.isHovered(level))
        return;
    m_levelHover.leave(level);
    emit hoveredLevelChanged();
}

bool StyleView::showingAbbreviations() const { return m_abbreviations && m_abbreviations->popover(); }

QString StyleView::title(Tab tab) {
    switch (tab) {
    case Tab::personal:
        return u"Personal messages"_s;
    case Tab::work:
        return u"Work messages"_s;
    case Tab::email:
        return u"Email"_s;
    case Tab::other:
        return u"Other"_s;
    case Tab::cleanup:
        return u"Auto cleanup"_s;
    }
    return {};
}

QString StyleView::bannerTitle(Tab tab) {
    switch (tab) {
    case Tab::personal:
        return u"This style applies in personal messengers"_s;
    case Tab::work:
        return u"This style applies in workplace messengers"_s;
    case Tab::email:
        return u"This style applies in all major email apps"_s;
    case Tab::other:
        return u"This style applies in all other apps"_s;
    case Tab::cleanup:
        return u"Applies to every dictation"_s;
    }
    return {};
}

QString StyleView::bannerSubtitle(Tab tab) {
    if (tab == Tab::cleanup)
        return u"Your original words are always kept in History."_s;
    return u"Style formatting applies in English. More languages coming soon."_s;
}

std::optional<StyleContext> StyleView::context(Tab tab) {
    switch (tab) {
    case Tab::personal:
        return StyleContext::personal;
    case Tab::work:
        return StyleContext::work;
    case Tab::email:
        return StyleContext::email;
    case Tab::other:
        return StyleContext::other;
    case Tab::cleanup:
        return std::nullopt;
    }
    return std::nullopt;
}

QStringList StyleView::shownApps(StyleContext context) const {
    QStringList candidates = AppContext::knownApps().value(context);
    candidates += m_store.settings().styleApps.value(toString(context));
    QStringList shown;
    for (const QString &id : candidates) {
        const bool duplicate = std::any_of(shown.begin(), shown.end(),
                                           [&](const QString &s) { return m_catalog.find(s) == m_catalog.find(id); });
        if (!m_catalog.isInstalled(id) || duplicate)
            continue;
        shown << id;
        if (shown.size() == shownAtMost)
            break;
    }
    return shown;
}

bool StyleView::isRemovable(StyleContext context, const QString &id) const {
    return m_store.settings().styleApps.value(toString(context)).contains(id);
}

void StyleView::removeApp(StyleContext context, const QString &id) {
    auto settings = m_store.settings();
    const QString key = toString(context);
    if (!settings.styleApps.contains(key))
        return;
    settings.styleApps[key].removeAll(id);
    m_store.setSettings(settings);
}

void StyleView::addApps(StyleContext context, const QStringList &ids) {
    const QString key = toString(context);
    for (const QString &id : ids) {
        auto settings = m_store.settings();
        QStringList list = settings.styleApps.value(key);
        if (list.contains(id))
            continue;
        list << id;
        settings.styleApps[key] = list;
        m_store.setSettings(settings);
    }
}

void StyleView::chooseApps(StyleContext context) {
    // The answer comes later, perhaps after the page is gone.
    m_context.dialogs.chooseApps(AppRequest{m_catalog.entries()},
                                 [page = QPointer<StyleView>(this), context](const QStringList &ids) {
                                     if (page)
                                         page->addApps(context, ids);
                                 });
}

void StyleView::showEvent(QShowEvent *event) {
    PageFrame::showEvent(event);
    applyPreviewHover();
}

void StyleView::applyPreviewHover() {
    const auto value = m_context.args.value(u"previewHover"_s);
    if (value)
        setHoveredTone(fromString<WritingTone>(*value));
}

void StyleView::buildTabs() {
    for (const Tab tab : allCases<Tab>()) {
        auto *button = new StyleTab(title(tab), tab == Tab::cleanup, m_tabs);
        button->setAccessibleName(title(tab));
        connect(button, &QAbstractButton::clicked, this, [this, tab] { setTab(tab); });
        m_tabRow->addWidget(button, 0, Qt::AlignVCenter);
    }
    m_tabRow->addStretch(1);
    selectTabs();
}

void StyleView::selectTabs() {
    for (int i = 0; i < int(allCases<Tab>().size()); ++i)
        static_cast<StyleTab *>(m_tabRow->itemAt(i)->widget())->setSelected(allCases<Tab>()[std::size_t(i)] == m_tab);
}

void StyleView::rebuildContent() {
    // Built for the tab shown; the view state the cards read lives here, so nothing is lost.
    delete m_tabContent;
    m_abbreviations = nullptr;
    m_emoji = nullptr;
    m_choices.clear();
    m_tabContent = new QWidget(m_content);
    m_tabContent->setObjectName(u"tabContent"_s);
    auto *column = new QVBoxLayout(m_tabContent);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    if (const auto ctx = context(m_tab)) {
        column->addWidget(toneRow(*ctx));
        m_abbreviations =
            new AbbreviationsCard(m_store, *ctx, draft, m_context.ticker, m_context.appearance, m_tabContent);
        column->addWidget(m_abbreviations);
        m_emoji = new EmojiCard(m_store, *ctx, m_context.ticker, m_context.appearance, m_tabContent);
        column->addWidget(m_emoji);
    } else {
        column->addWidget(cleanupRow());
    }
    refreshChoices();
    refreshHover();
    m_content->layout()->addWidget(m_tabContent);
}

namespace {

// A row of cards of equal width, as tall as the tallest, 14 apart.
QWidget *cardRow(const QList<StyleChoiceCard *> &cards, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    for (StyleChoiceCard *card : cards) {
        card->setParent(row);
        layout->addWidget(card, 1);
    }
    return row;
}

} // namespace

QWidget *StyleView::toneRow(StyleContext context) {
    QList<StyleChoiceCard *> cards;
    for (const WritingTone tone : WritingTones::options(context)) {
        // The text is the same whatever the highlight; only the marks come and go.
        const QString text = StyleSamples::formatted(context, tone);
        auto *sample = new StyleSampleView(
            StyleSampleView::look(context), [text, tone](bool highlight, const StyleSamples::Colours &colours) {
                return StyleSamples::Styled{text, highlight ? StyleSamples::toneSpans(text, tone, colours.highlight)
                                                            : QList<StyleSamples::Span>()};
            });
        auto *card =
            new StyleChoiceCard(StyleChoiceCard::Kind::tone, StyleSamples::title(tone), StyleSamples::description(tone),
                                sample, m_context.ticker, m_context.appearance);
        card->setObjectName(toString(tone));
        connect(card, &QAbstractButton::clicked, this, [this, context, tone] {
            if (m_store.settings().tone(context) != tone)
                m_store.setSettings(QuickSettings::choosingTone(m_store.settings(), context, tone));
        });
        connect(card, &StyleChoiceCard::entered, this, [this, tone] { enterTone(tone); });
        connect(card, &StyleChoiceCard::left, this, [this, tone] { leaveTone(tone); });
        cards << card;
    }
    m_choices = cards;
    return cardRow(cards, m_tabContent);
}

QWidget *StyleView::cleanupRow() {
    QList<StyleChoiceCard *> cards;
    for (const CleanupLevel level : allCases<CleanupLevel>()) {
        auto *sample = new StyleSampleView(StyleSampleView::Look::cleanup,
                                           [level](bool highlight, const StyleSamples::Colours &colours) {
                                               return StyleSamples::cleanupSpans(level, highlight, colours);
                                           });
        auto *card =
            new StyleChoiceCard(StyleChoiceCard::Kind::cleanup, StyleSamples::title(level),
                                StyleSamples::description(level), sample, m_context.ticker, m_context.appearance);
        card->setObjectName(toString(level));
        // The raw dictation has nothing to mark.
        card->setHighlights(level != CleanupLevel::none);
        connect(card, &QAbstractButton::clicked, this, [this, level] {
            auto settings = m_store.settings();
            if (settings.cleanup == level)
                return;
            settings.cleanup = level;
            m_store.setSettings(settings);
        });
        connect(card, &StyleChoiceCard::entered, this, [this, level] { enterLevel(level); });
        connect(card, &StyleChoiceCard::left, this, [this, level] { leaveLevel(level); });
        cards << card;
    }
    m_choices = cards;
    return cardRow(cards, m_tabContent);
}

void StyleView::refreshChoices() {
    const AppStore::Settings &settings = m_store.settings();
    const auto ctx = context(m_tab);
    for (qsizetype i = 0; i < m_choices.size(); ++i) {
        const bool selected = ctx ? settings.tone(*ctx) == WritingTones::options(*ctx)[i]
                                  : settings.cleanup == allCases<CleanupLevel>()[std::size_t(i)];
        m_choices[i]->setSelected(selected);
    }
}

void StyleView::refreshHover() {
    // A card changes only when its own state does, so a move repaints the two cards involved.
    const auto ctx = context(m_tab);
    for (qsizetype i = 0; i < m_choices.size(); ++i) {
        const bool hovered = ctx ? hoveredTone() == WritingTones::options(*ctx)[i]
                                 : hoveredLevel() == allCases<CleanupLevel>()[std::size_t(i)];
        m_choices[i]->setHovered(hovered);
    }
}

void StyleView::rebuildBanner() {
    m_bannerTitle->setText(bannerTitle(m_tab));
    m_bannerSubtitle->setText(bannerSubtitle(m_tab));
    // Later, never at once: a removal comes from one of these circles.
    for (QWidget *old : m_icons->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->setObjectName({});
        old->deleteLater();
    }
    const auto ctx = context(m_tab);
    if (!ctx || *ctx == StyleContext::other) {
        m_icons->setFixedSize(0, 0);
        m_icons->hide();
        return;
    }
    // Placed by hand: each circle overlaps the one before it, which a box layout can't do.
    int x = 0;
    const auto place = [&](AppCircle *c) {
        c->move(x, 0);
        c->show();
        x += circle - overlap;
    };
    for (const QString &id : shownApps(*ctx)) {
        const auto entry = m_catalog.find(id);
        auto *icon = new AppCircle(AppChooser::icon(entry->icon, 32), false, m_icons);
        icon->setObjectName(id);
        icon->setToolTip(literalToolTip(entry->name));
        icon->setAccessibleName(entry->name);
        if (isRemovable(*ctx, id)) {
            const StyleContext c = *ctx;
            icon->remove = [this, c, id] { removeApp(c, id); };
        }
        place(icon);
    }
    auto *add = new AppCircle({}, true, m_icons);
    add->setObjectName(u"addApp"_s);
    add->setToolTip(u"Add an app"_s);
    add->setAccessibleName(u"Add an app"_s);
    connect(add, &QAbstractButton::clicked, this, [this, c = *ctx] { chooseApps(c); });
    place(add);
    m_icons->setFixedSize(x + overlap, circle);
    m_icons->show();
}
