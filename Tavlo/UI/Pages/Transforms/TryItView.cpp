#include "Tavlo/UI/Pages/Transforms/TryItView.h"

#include "Tavlo/UI/Controls/CardFrame.h"
#include "Tavlo/UI/Controls/KeyCaps.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/PlainTextEdit.h"
#include "Tavlo/UI/Controls/QuietButton.h"
#include "Tavlo/UI/Controls/SymbolLabel.h"
#include "Tavlo/UI/Controls/TextColour.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/ThemeScrollBars.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// "Highlight text" on its accent marker.
class Marked final : public PlainLabel {
public:
    Marked(const QString &text, QWidget *parent) : PlainLabel(text, parent) {
        setWordWrap(false);
        setContentsMargins(4, 0, 4, 0);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QColor fill = Theme::color(Theme::Role::accent);
            fill.setAlphaF(0.18f);
            Theme::fillRoundedRect(painter, QRectF(rect()), 4, fill);
        }
        PlainLabel::paintEvent(event);
    }
};

PlainLabel *serifLabel(const QString &text, QWidget *parent) {
    auto *label = new PlainLabel(text, parent);
    label->setWordWrap(false);
    label->setFont(Theme::serif(28));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

} // namespace

TryItView::TryItView(std::optional<Shortcut> shortcut, std::function<void()> close, QWidget *parent) : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(22);

    auto *top = new QHBoxLayout;
    top->addStretch(1);
    auto *closeButton = new QuietButton(this);
    closeButton->setSymbol(u"xmark"_s);
    closeButton->setToolTip(u"Close"_s);
    closeButton->setAccessibleName(u"Close"_s);
    connect(closeButton, &QAbstractButton::clicked, this, [close = std::move(close)] { close(); });
    m_close = closeButton;
    top->addWidget(closeButton);
    column->addLayout(top);

    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    line->addStretch(1);
    auto *marked = new Marked(u"Highlight text"_s, this);
    marked->setFont(Theme::serif(28));
    line->addWidget(marked);
    line->addWidget(serifLabel(u", then press"_s, this));
    m_caps = new KeyCaps(shortcut, false, this);
    line->addWidget(m_caps);
    line->addWidget(serifLabel(u"to Transform"_s, this));
    line->addStretch(1);
    column->addLayout(line);

    auto *card = new CardFrame(this);
    card->setFixedSize(460, 180);
    auto *inside = new QVBoxLayout(card);
    inside->setContentsMargins(14, 14, 14, 14);
    m_editor = new PlainTextEdit(card);
    m_editor->setFrameShape(QFrame::NoFrame);
    ThemeScrollBars::apply(m_editor);
    m_editor->viewport()->setAutoFillBackground(false);
    QPalette colours = m_editor->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Theme::color(Theme::Role::ink));
    m_editor->setPalette(colours);
    m_editor->setFont(Theme::font(14));
    m_editor->setPlainText(sampleMessage());
    inside->addWidget(m_editor);
    column->addWidget(card, 0, Qt::AlignHCenter);

    auto *undo = new QHBoxLayout;
    undo->setSpacing(4);
    undo->addStretch(1);
    const QColor soft = Theme::color(Theme::Role::soft);
    undo->addWidget(new SymbolLabel(u"arrow.uturn.backward"_s, 12, 14, soft, this));
    auto *undoText = new PlainLabel(u"Ctrl+Z to undo"_s, this);
    undoText->setWordWrap(false);
    undoText->setFont(Theme::font(12));
    setTextColour(undoText, soft);
    undo->addWidget(undoText);
    undo->addStretch(1);
    column->addLayout(undo);

    // A sheet has a fixed size: the design's width, unless the instruction line needs more in
    // the desktop's serif face, and the column's height.
    const int needed = line->sizeHint().width() + column->contentsMargins().left() + column->contentsMargins().right();
    setFixedWidth(std::max(fixedWidth, needed));
    setFixedHeight(column->sizeHint().height());
}

QString TryItView::sampleMessage() {
    return u"Hey team, just wanted to follow up on the project timeline we discussed last week. I think we "
           u"should move the deadline to next friday if thats okay with everyone. Let me know your thoughts."_s;
}

void TryItView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(Theme::Role::background));
}
