#include "Tavlo/UI/Pages/Style/AbbreviationList.h"

#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/Divider.h"
#include "Tavlo/UI/Controls/InkButton.h"
#include "Tavlo/UI/Controls/LiteralToolTip.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/SoftText.h"
#include "Tavlo/UI/Controls/SymbolButton.h"
#include "Tavlo/UI/Controls/TextField.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/ThemeScrollBars.h"
#include "Tavlo/UI/Controls/Tint.h"
#include "Tavlo/UI/Pages/Style/AbbreviationModel.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// heading, form and note come before the rows
constexpr int firstRowIndex = 3;

// A label at a role's colour, faded to `opacity`.
void paint(QWidget *label, Theme::Role role, qreal opacity) {
    QPalette palette = label->palette();
    QColor colour = Theme::color(role);
    colour.setAlphaF(colour.alphaF() * opacity);
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

class CustomRow final : public QWidget {
public:
    CustomRow(QWidget *parent, Appearance &appearance, std::function<void(const QString &)> remove) : QWidget(parent) {
        setObjectName(u"customAbbreviation"_s);
        m_short = new PlainLabel(QString(), this);
        m_short->setObjectName(u"short"_s);
        m_short->setFont(Theme::font(12, QFont::DemiBold));
        m_short->setFixedWidth(72);
        m_phrases = softText(QString(), 12, appearance, this);
        m_phrases->setObjectName(u"phrases"_s);
        m_phrases->setMaximumLines(2);
        m_remove = new SymbolButton(u"xmark.circle.fill"_s, 12, Theme::color(Theme::Role::soft), QString(), this);
        Tint::symbol(m_remove, Theme::Role::soft, appearance);
        connect(m_remove, &QAbstractButton::clicked, this, [this, remove] { remove(m_record.shortForm); });

        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addWidget(m_short, 0, Qt::AlignVCenter);
        row->addWidget(m_phrases, 1, Qt::AlignVCenter);
        row->addWidget(m_remove, 0, Qt::AlignVCenter);
    }

    void setRecord(const AppStore::CustomAbbreviation &record) {
        m_record = record;
        m_short->setText(record.shortForm);
        m_phrases->setText(record.phrases.join(u", "_s));
        const QString tip = u"Remove "_s + record.shortForm;
        // the short form is the user's text: a tool tip must not read it as markup
        m_remove->setToolTip(literalToolTip(tip));
        m_remove->setAccessibleName(tip);
    }

private:
    AppStore::CustomAbbreviation m_record;
    PlainLabel *m_short;
    PlainLabel *m_phrases;
    SymbolButton *m_remove;
};

} // namespace

AbbreviationList::AbbreviationList(AppStore &store, AbbreviationDraft &draft, Appearance &appearance, QWidget *parent)
    : QWidget(parent), m_store(&store), m_draft(draft), m_yours(new QVBoxLayout), m_short(new TextField(this)),
      m_phrases(new TextField(this)), m_add(new InkButton(u"Add"_s, this)),
      m_rows(
          m_yours,
          [this, &appearance](const QString &) -> QWidget * {
              return new CustomRow(this, appearance, [this](const QString &form) { remove(form); });
          },
          firstRowIndex) {
    setObjectName(u"abbreviationList"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_yours->setContentsMargins(16, 16, 16, 16);
    m_yours->setSpacing(8);
    auto *heading = new PlainLabel(u"Your abbreviations"_s, this);
    heading->setFont(Theme::font(12, QFont::DemiBold));
    m_yours->addWidget(heading);

    const QFont formFont = Theme::font(12);
    m_short->setObjectName(u"newShort"_s);
    m_short->setPlaceholderText(u"WFO"_s);
    m_short->setFixedWidth(72);
    m_short->setFont(formFont);
    m_phrases->setObjectName(u"newPhrases"_s);
    m_phrases->setPlaceholderText(u"working from office"_s);
    m_phrases->setFont(formFont);
    m_add->setFont(formFont);
    auto *form = new QHBoxLayout;
    form->setSpacing(8);
    form->addWidget(m_short, 0, Qt::AlignVCenter);
    form->addWidget(m_phrases, 1, Qt::AlignVCenter);
    form->addWidget(m_add, 0, Qt::AlignVCenter);
    m_yours->addLayout(form);

    auto *note = softText(u"Separate several phrases with commas. Yours apply wherever Modern abbreviations is on, "
                          u"and win over the built-in ones."_s,
                          11, appearance, this);
    m_yours->addWidget(note);
    column->addLayout(m_yours);

    // painted in the appearance of the moment, like every other hairline
    column->addWidget(new Divider(0, this));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"builtIns"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ThemeScrollBars::apply(scroll);
    auto *sheet = new QWidget(scroll);
    sheet->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto *grid = new QGridLayout(sheet);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(6);
    grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const QFont bold = Theme::font(12, QFont::DemiBold);
    const QFont plain = Theme::font(12);
    int line = 0;
    for (const Abbreviations::Entry &entry : Abbreviations::all()) {
        auto *shortLabel = new PlainLabel(entry.shortForm, sheet);
        shortLabel->setFont(bold);
        auto *phrases = new PlainLabel(entry.phrases.join(u", "_s), sheet);
        phrases->setFont(plain);
        phrases->setWordWrap(true);
        grid->addWidget(shortLabel, line, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(phrases, line, 1, Qt::AlignLeft | Qt::AlignTop);
        m_builtIns.append(qMakePair<QWidget *, QWidget *>(shortLabel, phrases));
        ++line;
    }
    grid->setColumnStretch(1, 1);
    scroll->setWidget(sheet);
    // setWidget() turns the sheet's background filling on: the list sits on the popover's card.
    sheet->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    m_short->setTextKeepingCaret(m_draft.newShort);
    m_phrases->setTextKeepingCaret(m_draft.newPhrases);
    connect(m_short, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_draft.newShort = text;
        refreshButton();
    });
    connect(m_phrases, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_draft.newPhrases = text;
        refreshButton();
    });
    connect(m_short, &QLineEdit::returnPressed, this, &AbbreviationList::addAbbreviation);
    connect(m_phrases, &QLineEdit::returnPressed, this, &AbbreviationList::addAbbreviation);
    connect(m_add, &QAbstractButton::clicked, this, &AbbreviationList::addAbbreviation);

    refreshButton();
    refresh();
    connect(&store, &AppStore::settingsChanged, this, &AbbreviationList::refresh);
    // the built-ins carry colours of their own (ink or soft, dimmed where one of yours wins)
    connect(&appearance, &Appearance::changed, this, &AbbreviationList::paintBuiltIns);
}

void AbbreviationList::addAbbreviation() {
    const std::optional<AppStore::CustomAbbreviation> entry =
        AbbreviationModel::newAbbreviation(m_draft.newShort, m_draft.newPhrases);
    if (!m_store || !entry)
        return;
    const QString id = entry->id();
    AppStore::Settings settings = m_store->settings();
    settings.customAbbreviations.removeIf([&](const AppStore::CustomAbbreviation &e) { return e.id() == id; });
    m_store->setSettings(settings);
    settings.customAbbreviations.prepend(*entry);
    m_store->setSettings(settings);
    m_draft = {};
    m_short->setTextKeepingCaret(QString());
    m_phrases->setTextKeepingCaret(QString());
    refreshButton();
}

void AbbreviationList::remove(const QString &shortForm) {
    if (!m_store)
        return;
    const QString id = AppStore::CustomAbbreviation{shortForm, {}}.id();
    AppStore::Settings settings = m_store->settings();
    settings.customAbbreviations.removeIf([&](const AppStore::CustomAbbreviation &e) { return e.id() == id; });
    m_store->setSettings(settings);
}

void AbbreviationList::refreshButton() {
    m_add->setEnabled(AbbreviationModel::newAbbreviation(m_draft.newShort, m_draft.newPhrases).has_value());
}

void AbbreviationList::refresh() {
    if (!m_store)
        return;
    const AppStore::Settings &settings = m_store->settings();
    m_rows.reconcileRecords<CustomRow>(settings.customAbbreviations);
    paintBuiltIns();
}

void AbbreviationList::paintBuiltIns() {
    if (!m_store)
        return;
    const AppStore::Settings &settings = m_store->settings();
    const QList<Abbreviations::Entry> &all = Abbreviations::all();
    for (qsizetype i = 0; i < all.size() && i < m_builtIns.size(); ++i) {
        const bool dim = AbbreviationModel::dimmed(all[i], settings);
        paint(m_builtIns[i].first, Theme::Role::ink, dim ? 0.4 : 1.0);
        paint(m_builtIns[i].second, Theme::Role::soft, dim ? 0.4 : 1.0);
        const QString tip = dim ? u"Replaced by one of yours"_s : QString();
        m_builtIns[i].first->setToolTip(tip);
        m_builtIns[i].second->setToolTip(tip);
    }
}
