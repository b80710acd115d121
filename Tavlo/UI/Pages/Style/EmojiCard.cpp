#include "Tavlo/UI/Pages/Style/EmojiCard.h"

#include "Tavlo/Store/AppStore.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/SoftText.h"
#include "Tavlo/UI/Controls/Switch.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Pages/Style/StyleSampleView.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

EmojiCard::EmojiCard(AppStore &store, StyleContext context, FrameTicker &ticker, Appearance &appearance,
                     QWidget *parent)
    : SwitchCard(ticker, u"Emoji"_s, parent), m_store(&store), m_context(context) {
    setObjectName(u"emojiCard"_s);
    m_sample = new StyleSampleView(
        StyleSampleView::Look::box,
        [this](bool, const StyleSamples::Colours &) {
            if (!m_store)
                return StyleSamples::Styled{};
            const AppStore::Settings &settings = m_store->settings();
            const auto style = EmojiStyles::forTone(settings.tone(m_context)).value_or(EmojiStyle::professional);
            return StyleSamples::Styled{StyleSamples::emojiSample(style, settings.emoji), {}};
        },
        this);
    auto *title = new PlainLabel(u"Emoji"_s, this);
    title->setFont(Theme::serif(20));
    column()->addWidget(title);
    auto *description = softText(u"Adds an emoji now and then, where it brings warmth or feeling. Most dictations get "
                                 u"none, and Formal gets only a businesslike one."_s,
                                 12, appearance, this);
    description->setObjectName(u"description"_s);
    column()->addWidget(description);
    column()->addWidget(m_sample);
    toggle()->setObjectName(u"emojiSwitch"_s);

    connect(toggle(), &Switch::userToggled, this, [this](bool on) {
        if (!m_store)
            return;
        AppStore::Settings settings = m_store->settings();
        settings.emoji = on;
        m_store->setSettings(settings);
    });
    connect(&store, &AppStore::settingsChanged, this, &EmojiCard::refresh);
    refresh();
}

void EmojiCard::refresh() {
    if (!m_store)
        return;
    toggle()->setValue(m_store->settings().emoji);
    m_sample->refresh();
}
