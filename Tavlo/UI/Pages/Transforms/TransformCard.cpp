#include "Tavlo/UI/Pages/Transforms/TransformCard.h"

#include "Tavlo/UI/Controls/KeyCaps.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/TextColour.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Pages/Transforms/TransformEditor.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TransformCard::TransformCard(const Transform &transform, std::function<void()> open, QWidget *parent)
    : ClickableCard(std::move(open), parent), m_transform(transform) {
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    m_icon = new IconTile(transform.symbol(), 30, 8, 14, this);
    top->addWidget(m_icon);
    top->addStretch(1);
    m_caps = new KeyCaps(transform.shortcut, true, this);
    top->addWidget(m_caps, 0, Qt::AlignTop);
    column()->addLayout(top);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_name = new PlainLabel(displayName(transform), this);
    m_name->setFont(Theme::font(14, QFont::DemiBold));
    m_name->setWordWrap(true);
    texts->addWidget(m_name);
    m_tagline = new PlainLabel(tagline(transform), this);
    m_tagline->setFont(Theme::font(12));
    m_tagline->setWordWrap(true);
    m_tagline->setMaximumLines(2);
    setTextColour(m_tagline, Theme::color(Theme::Role::soft));
    texts->addWidget(m_tagline);
    column()->addLayout(texts);
    column()->addStretch(1);
    setAccessibleName(displayName(transform));
}

void TransformCard::setTransform(const Transform &transform) {
    if (transform == m_transform)
        return;
    m_transform = transform;
    m_icon->setSymbol(transform.symbol());
    if (m_caps->shortcut() != transform.shortcut)
        m_caps->setShortcut(transform.shortcut);
    if (m_name->fullText() != displayName(transform))
        m_name->setText(displayName(transform));
    if (m_tagline->fullText() != tagline(transform))
        m_tagline->setText(tagline(transform));
    setAccessibleName(displayName(transform));
}

QString TransformCard::displayName(const Transform &transform) {
    // only an empty name: one of blanks is the user's and is shown as it is
    return transform.name.isEmpty() ? u"Untitled"_s : transform.name;
}

QString TransformCard::tagline(const Transform &transform) {
    if (!transform.isRunnable())
        return u"Add a prompt"_s;
    // the same line as the editor's
    return TransformEditor::tagline(transform.kind);
}

void TransformCard::changeEvent(QEvent *event) {
    if (event->type() == QEvent::PaletteChange)
        setTextColour(m_tagline, Theme::color(Theme::Role::soft));
    ClickableCard::changeEvent(event);
}
