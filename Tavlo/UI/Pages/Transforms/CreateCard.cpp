#include "Tavlo/UI/Pages/Transforms/CreateCard.h"

#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/TextColour.h"
#include "Tavlo/UI/Controls/Theme.h"

#include <QEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CreateCard::CreateCard(std::function<void()> create, QWidget *parent) : ClickableCard(std::move(create), parent) {
    column()->addWidget(new IconTile(u"plus"_s, 30, 8, 14, this));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *title = new PlainLabel(u"Create your own"_s, this);
    title->setFont(Theme::font(14, QFont::DemiBold));
    texts->addWidget(title);
    auto *subtitle = new PlainLabel(u"Your prompt, your shortcut"_s, this);
    subtitle->setFont(Theme::font(12));
    setTextColour(subtitle, Theme::color(Theme::Role::soft));
    m_subtitle = subtitle;
    texts->addWidget(subtitle);
    column()->addLayout(texts);
    column()->addStretch(1);
    setAccessibleName(u"Create your own"_s);
}

void CreateCard::changeEvent(QEvent *event) {
    if (event->type() == QEvent::PaletteChange)
        setTextColour(m_subtitle, Theme::color(Theme::Role::soft));
    ClickableCard::changeEvent(event);
}
