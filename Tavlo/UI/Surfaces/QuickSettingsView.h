#pragma once

#include "Base/FrameTicker.h"
#include "DictationKit/StyleContext.h"
#include "DictationKit/WritingTone.h"
#include "Platform/Desktop.h"
#include "Tavlo/Models/AppContext.h"
#include "Tavlo/Store/AppStore.h"
#include "Tavlo/UI/Surfaces/GlideChoice.h"
#include "TransformKit/Spoken.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

// The card under the notch: one click puts dictation into another language (or back), one click
// sets the writing tone for the kind of application in front. It speaks of the application that
// was in front when it opened, writes every choice straight into the store and follows changes
// made elsewhere while it is open.
class QuickSettingsView : public QWidget {
    Q_OBJECT

public:
    // The width the notch frames the card in; its height follows from its rows.
    static constexpr int cardWidth = 372;

    QuickSettingsView(AppStore &store, Desktop &desktop, FrameTicker &ticker, QWidget *parent = nullptr);

    // For the notch's quick-settings factory: a new card on the store each time, which its caller
    // owns; once the store is gone, an empty widget.
    static std::function<QWidget *()> factory(AppStore &store, Desktop &desktop, FrameTicker &ticker);

    // The frontmost application's name and context when the card was made.
    const std::optional<QString> &app() const { return m_app; }
    StyleContext context() const { return m_context; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    struct Label {
        QWidget *row = nullptr;
        QLabel *caption = nullptr;
        QLabel *note = nullptr;
    };

    std::optional<QString> languageNote() const;
    Label label(const QString &caption, const std::optional<QString> &note, const QString &name);
    void setNote(QLabel *note, const std::optional<QString> &text);
    // The context as the bundle identifier alone tells it, until the window title is read.
    static StyleContext firstContext(Desktop &desktop, const AppContext::Apps &extra);
    void setContext(StyleContext context);
    // Shows the store's values in the controls already there.
    void refresh();
    void choose(Spoken mode);
    void choose(WritingTone tone);

    QPointer<AppStore> m_store;
    std::optional<QString> m_app;
    StyleContext m_context = StyleContext::other;
    FrameTicker *m_ticker = nullptr;
    Label m_language;
    Label m_tone;
    GlideChoiceOf<Spoken> m_spokenChoice;
    GlideChoiceOf<WritingTone> m_toneChoice;
};
