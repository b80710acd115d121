#pragma once

#include "DictationKit/StyleContext.h"

#include <QPointer>
#include <QWidget>

class AppStore;
class FrameTicker;
class StyleSampleView;
class Switch;

// The Style page's emoji card for one context: the global emoji switch and a sentence in the
// emoji style of the context's tone. Follows the settings in place.
class EmojiCard final : public QWidget {
    Q_OBJECT

public:
    EmojiCard(AppStore &store, StyleContext context, FrameTicker &ticker, QWidget *parent = nullptr);

    Switch *toggle() const { return m_switch; }
    StyleSampleView *sample() const { return m_sample; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    QPointer<AppStore> m_store;
    StyleContext m_context;
    Switch *m_switch;
    StyleSampleView *m_sample;
};
