#pragma once

#include "DictationKit/StyleContext.h"

#include "Tavlo/UI/Pages/Style/SwitchCard.h"

#include <QPointer>

class AppStore;
class Appearance;
class StyleSampleView;

// The Style page's emoji card for one context: the global emoji switch and a sentence in the
// emoji style of the context's tone. Follows the settings in place.
class EmojiCard final : public SwitchCard {
    Q_OBJECT

public:
    EmojiCard(AppStore &store, StyleContext context, FrameTicker &ticker, Appearance &appearance,
              QWidget *parent = nullptr);

    StyleSampleView *sample() const { return m_sample; }

private:
    void refresh();

    QPointer<AppStore> m_store;
    StyleContext m_context;
    StyleSampleView *m_sample;
};
