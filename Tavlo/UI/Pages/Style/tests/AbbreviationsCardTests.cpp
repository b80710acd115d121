#include <QTest>

#include "Tavlo/UI/Controls/InkButton.h"
#include "Tavlo/UI/Controls/LinkButton.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/Popover.h"
#include "Tavlo/UI/Controls/Switch.h"
#include "Tavlo/UI/Controls/SymbolButton.h"
#include "Tavlo/UI/Controls/TextField.h"
#include "Tavlo/UI/Controls/tests/ThemeFixture.h"
#include "Tavlo/UI/Pages/Style/AbbreviationList.h"
#include "Tavlo/UI/Pages/Style/AbbreviationsCard.h"
#include "Testing/UI/UiFixture.h"

#include <QApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Qt::StringLiterals;
using Custom = AppStore::CustomAbbreviation;

// The card in a window roomy enough for its popover, as the Style page holds it.
class AbbreviationsCardTest : public Testing::UiFixture {
protected:
    void TearDown() override {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        UiFixture::TearDown();
    }

    void setCustom(const QList<Custom> &custom) {
        AppStore::Settings stored = store->settings();
        stored.customAbbreviations = custom;
        store->setSettings(stored);
    }
    void setTone(StyleContext context, WritingTone tone) {
        AppStore::Settings stored = store->settings();
        stored.tones.insert(toString(context), tone);
        store->setSettings(stored);
    }

    AbbreviationsCard &open(StyleContext context = StyleContext::personal) {
        window = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(window.get());
        card = new AbbreviationsCard(*store, context, draft, ticker, appearance, window.get());
        column->addWidget(card);
        column->addStretch(1);
        show(*window, {760, 700});
        return *card;
    }

    AbbreviationList &openList() {
        QTest::mouseClick(card->link(), Qt::LeftButton, {}, card->link()->rect().center());
        settle();
        EXPECT_NE(card->popover(), nullptr);
        return *static_cast<AbbreviationList *>(card->popover()->content());
    }

    static void type(QLineEdit *field, const QString &text) {
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, text);
    }

    QStringList shortForms() const {
        QStringList forms;
        for (const Custom &entry : store->settings().customAbbreviations)
            forms.append(entry.shortForm);
        return forms;
    }

    // The marked stretches of the sample, as text.
    QStringList marked() const {
        QStringList out;
        for (const AbbreviationModel::Span &span : card->sample()->marks())
            out.append(card->sample()->text().mid(span.start, span.length));
        return out;
    }

    AbbreviationDraft draft;
    std::unique_ptr<QWidget> window;
    AbbreviationsCard *card = nullptr;
};

TEST_F(AbbreviationsCardTest, AddingReplacesTheSameShortFormAndRemovingTakesEveryCase) {
    setCustom({{u"WFO"_s, {u"work from office"_s}}, {u"ETA"_s, {u"estimated arrival"_s}}});
    open();
    AbbreviationList &list = openList();
    type(list.shortField(), u"wfo"_s);
    type(list.phrasesField(), u"working from office"_s);
    ASSERT_TRUE(list.addButton()->isEnabled());
    QTest::mouseClick(list.addButton(), Qt::LeftButton, {}, list.addButton()->rect().center());
    settle();
    EXPECT_EQ(shortForms(), (QStringList{u"wfo"_s, u"ETA"_s}));
    EXPECT_EQ(store->settings().customAbbreviations.first().phrases, QStringList{u"working from office"_s});
    EXPECT_TRUE(list.shortField()->text().isEmpty());
    EXPECT_TRUE(list.phrasesField()->text().isEmpty());
    EXPECT_TRUE(draft.newShort.isEmpty() && draft.newPhrases.isEmpty());
    EXPECT_FALSE(list.addButton()->isEnabled());

    // a second entry in another case sneaked in from elsewhere: the cross takes both
    setCustom({{u"wfo"_s, {u"a"_s}}, {u"Wfo"_s, {u"b"_s}}, {u"ETA"_s, {u"estimated arrival"_s}}});
    settle();
    QWidget *row = list.rowFor(u"wfo"_s);
    ASSERT_NE(row, nullptr);
    auto *cross = row->findChild<SymbolButton *>();
    ASSERT_NE(cross, nullptr);
    EXPECT_EQ(cross->accessibleName(), u"Remove wfo"_s);
    QTest::mouseClick(cross, Qt::LeftButton, {}, cross->rect().center());
    settle();
    EXPECT_EQ(shortForms(), QStringList{u"ETA"_s});
    EXPECT_EQ(list.rowFor(u"wfo"_s), nullptr);
}

TEST_F(AbbreviationsCardTest, ReturnAddsFromEitherFieldOnlyWhenValid) {
    open();
    AbbreviationList &list = openList();
    for (TextField *field : {list.shortField(), list.phrasesField()}) {
        SCOPED_TRACE(field->objectName().toStdString());
        // an invalid form: the phrase is the short form itself
        type(list.shortField(), u"xyz"_s);
        type(list.phrasesField(), u", XYZ,"_s);
        EXPECT_FALSE(list.addButton()->isEnabled());
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        settle();
        EXPECT_TRUE(store->settings().customAbbreviations.isEmpty());
        EXPECT_EQ(list.phrasesField()->text(), u", XYZ,"_s);

        type(list.phrasesField(), u"x y z"_s);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        settle();
        EXPECT_EQ(shortForms(), QStringList{u"xyz"_s});
        // the fields are kept, so the focus stays where it was
        EXPECT_EQ(QApplication::focusWidget(), field);
        EXPECT_TRUE(list.shortField()->text().isEmpty());
        setCustom({});
    }
}

TEST_F(AbbreviationsCardTest, SampleFollowsTheSwitchAndTheTone) {
    open(StyleContext::work);
    EXPECT_FALSE(card->toggle()->value());
    EXPECT_EQ(card->sample()->text(), AbbreviationModel::sample(store->settings(), StyleContext::work));
    EXPECT_FALSE(card->sample()->text().contains(u"BTW"_s, Qt::CaseInsensitive));
    EXPECT_TRUE(card->sample()->marks().isEmpty());

    QTest::mouseClick(card->toggle(), Qt::LeftButton, {}, card->toggle()->rect().center());
    settle();
    EXPECT_TRUE(store->settings().abbreviates(StyleContext::work));
    EXPECT_FALSE(store->settings().abbreviates(StyleContext::email));
    setTone(StyleContext::work, WritingTone::veryCasual);
    EXPECT_EQ(card->sample()->text(), u"btw, the deck is ready. lmk what you think asap"_s);
    EXPECT_EQ(marked(), (QStringList{u"btw"_s, u"lmk"_s, u"asap"_s}));

    setTone(StyleContext::work, WritingTone::formal);
    EXPECT_EQ(card->sample()->text(), u"BTW, the deck is ready. LMK what you think ASAP."_s);
    EXPECT_EQ(marked(), (QStringList{u"BTW"_s, u"LMK"_s, u"ASAP"_s}));

    QTest::mouseClick(card->toggle(), Qt::LeftButton, {}, card->toggle()->rect().center());
    settle();
    EXPECT_EQ(card->sample()->text(),
              u"By the way, the deck is ready. Let me know what you think as soon as possible."_s);
    EXPECT_TRUE(card->sample()->marks().isEmpty());
}

TEST_F(AbbreviationsCardTest, LinkCountsAndBuiltInsDimWhereReplaced) {
    open();
    EXPECT_EQ(card->link()->text(), u"See all 41 or add yours"_s);
    setCustom({{u"WFX"_s, {u"Work From Home"_s}}});
    EXPECT_EQ(card->link()->text(), u"See all 41"_s);
    AbbreviationList &list = openList();
    int dimmedRows = 0;
    for (const auto &[shortLabel, phrases] : list.builtInRows()) {
        const bool dim = !shortLabel->toolTip().isEmpty();
        dimmedRows += dim;
        EXPECT_EQ(dim, static_cast<PlainLabel *>(shortLabel)->fullText() == u"WFH"_s);
        if (dim) {
            EXPECT_EQ(shortLabel->toolTip(), u"Replaced by one of yours"_s);
        }
    }
    EXPECT_EQ(dimmedRows, 1);
}

TEST_F(AbbreviationsCardTest, DraftOutlivesThePopoverWhichClosesOnEscapeAndOutside) {
    open();
    {
        AbbreviationList &list = openList();
        type(list.shortField(), u"BRB"_s);
        QTest::keyClick(list.shortField(), Qt::Key_Escape);
        settle();
    }
    EXPECT_EQ(card->popover(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), card->link());
    {
        AbbreviationList &list = openList();
        EXPECT_EQ(list.shortField()->text(), u"BRB"_s);
        type(list.phrasesField(), u"be right"_s);
        // a press on the window outside the card
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(5, window->height() - 5));
        settle();
    }
    EXPECT_EQ(card->popover(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), card->link());
    EXPECT_EQ(draft.newShort, u"BRB"_s);
    EXPECT_EQ(draft.newPhrases, u"be right"_s);
    EXPECT_EQ(openList().phrasesField()->text(), u"be right"_s);
}

TEST_F(AbbreviationsCardTest, UsersTextShowsRaw) {
    setCustom({{hostile(), {hostile()}}});
    open();
    AbbreviationList &list = openList();
    QWidget *row = list.rowFor(store->settings().customAbbreviations.first().id());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->findChild<PlainLabel *>(u"short"_s)->fullText(), hostile());
    EXPECT_TRUE(auditPlainText(*window));
    EXPECT_TRUE(auditPlainText(list));
}

TEST_F(AbbreviationsCardTest, ListWithTwoOfYoursAndOneBuiltInDimmed) {
    setCustom({{u"BYW"_s, {u"by the way"_s}}, {u"BRB"_s, {u"be right back"_s, u"back in a minute"_s}}});
    open();
    openList();
    ASSERT_NE(card->popover(), nullptr);
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    settle();
    expectGolden(render(*card->popover()), u"abbreviations-list-light"_s);
    // the list's hairline follows the appearance like the rest
    QApplication::setPalette(ThemeTesting::darkPalette());
    settle();
    expectGolden(render(*card->popover()), u"abbreviations-list-dark"_s);
}

} // namespace
