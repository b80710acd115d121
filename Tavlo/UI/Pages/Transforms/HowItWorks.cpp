#include "Tavlo/UI/Pages/Transforms/HowItWorks.h"

#include "Tavlo/UI/Controls/ClickableCard.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/Theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const std::array<std::pair<QString, QString>, 5> &stepTable() {
    static const std::array<std::pair<QString, QString>, 5> table = {{
        {u"text.cursor"_s, u"Highlight text in any app"_s},
        {u"keyboard"_s, u"Press its shortcut, e.g. Alt+1"_s},
        {u"sparkles"_s, u"It's rewritten in place"_s},
        {u"checkmark.circle"_s, u"Click Done to see changes"_s},
        {u"arrow.uturn.backward"_s, u"Ctrl+Z undoes it"_s},
    }};
    return table;
}

} // namespace

HowItWorks::HowItWorks(QWidget *parent) : QWidget(parent) {
    setFixedWidth(fixedWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    auto *title = new PlainLabel(u"How it works"_s, this);
    title->setFont(Theme::serif(20));
    column->addWidget(title);
    for (const auto &[symbol, text] : stepTable()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(new IconTile(symbol, 26, 13, 12, this));
        auto *label = new PlainLabel(text, this);
        label->setFont(Theme::font(13));
        label->setWordWrap(true);
        row->addWidget(label, 1);
        column->addLayout(row);
    }
}

QStringList HowItWorks::steps() {
    QStringList out;
    for (const auto &step : stepTable())
        out.append(step.second);
    return out;
}
