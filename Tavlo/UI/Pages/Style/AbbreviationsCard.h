#pragma once

#include "DictationKit/StyleContext.h"
#include "Tavlo/Store/AppStore.h"
#include "Tavlo/UI/Pages/Style/AbbreviationList.h"
#include "Tavlo/UI/Pages/Style/AbbreviationModel.h"
#include "Tavlo/UI/Pages/Style/SwitchCard.h"

#include <QPointer>
#include <QWidget>

class Appearance;
class LinkButton;
class Popover;

// The sample sentence on its tinted box, the short forms in it marked. Painted, not a label, so
// the marks never go through markup.
class AbbreviationSample final : public QWidget {
    Q_OBJECT

public:
    static constexpr int padding = 12;
    static constexpr qreal radius = 12;

    explicit AbbreviationSample(QWidget *parent = nullptr);

    void setSample(const QString &text, const QList<AbbreviationModel::Span> &marks);
    QString text() const { return m_text; }
    const QList<AbbreviationModel::Span> &marks() const { return m_marks; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QList<AbbreviationModel::Span> m_marks;
};

// The Style page's modern abbreviations card for one context: its switch, a sample in the
// context's tone and the link to the list of abbreviations. Follows the settings in place.
class AbbreviationsCard final : public SwitchCard {
    Q_OBJECT

public:
    AbbreviationsCard(AppStore &store, StyleContext context, AbbreviationDraft &draft, FrameTicker &ticker,
                      Appearance &appearance, QWidget *parent = nullptr);

    // Opens the list below the link, unless it is open already.
    void showList();

    LinkButton *link() const { return m_link; }
    AbbreviationSample *sample() const { return m_sample; }
    // The open popover, none while closed.
    Popover *popover() const { return m_popover; }

private:
    void refresh();

    QPointer<AppStore> m_store;
    StyleContext m_context;
    AbbreviationDraft &m_draft;
    Appearance &m_appearance;
    LinkButton *m_link;
    AbbreviationSample *m_sample;
    QPointer<Popover> m_popover;
};
