#include <QTest>

#include "Tavlo/UI/Pages/Dictionary/DictionaryForm.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using DictionaryForm::ReplacementForm;
using Replacement = AppStore::Replacement;

namespace {

const Replacement deck{u"deck"_s, u"slides"_s};
const Replacement bu{u"BU"_s, u"Business unit"_s};

using Step = std::function<ReplacementForm(const ReplacementForm &)>;

Step type(QString first, QString second) {
    return [=](const ReplacementForm &f) {
        ReplacementForm next = f;
        next.first = first;
        next.second = second;
        return next;
    };
}
Step edit(const Replacement &r) {
    return [=](const ReplacementForm &f) { return f.edit(r); };
}
Step removed(const Replacement &r) {
    return [=](const ReplacementForm &f) { return f.afterRemove(r); };
}
// Cancel and a finished save both leave an empty form.
const Step clear = [](const ReplacementForm &f) { return f.cleared(); };

TEST(DictionaryFormState, FollowsEditsCancelsRemovalsAndSaves) {
    const ReplacementForm empty;
    const ReplacementForm editingDeck{deck, u"deck"_s, u"slides"_s};
    const ReplacementForm editingDeckChanged{deck, u"Q3"_s, u"slides"_s};
    struct Case {
        const char *name;
        QList<Step> steps;
        ReplacementForm expected;
    } cases[] = {
        {"edit takes the record's texts", {edit(deck)}, editingDeck},
        {"editing another record replaces the edit", {edit(bu), edit(deck)}, editingDeck},
        {"cancel, or a finished save", {edit(deck), type(u"Q3"_s, u"slides"_s), clear}, empty},
        {"removing the edited record", {edit(deck), type(u"Q3"_s, u"slides"_s), removed(deck)}, empty},
        // identity, not equality: another spelling of the spoken form is the same entry
        {"removing a record of the same identity", {edit(deck), removed(Replacement{u" DECK "_s, u"other"_s})}, empty},
        {"removing another record keeps the edit and its texts",
         {edit(deck), type(u"Q3"_s, u"slides"_s), removed(bu)},
         editingDeckChanged},
        {"removing while adding keeps the draft",
         {type(u"a"_s, u"b"_s), removed(deck)},
         ReplacementForm{std::nullopt, u"a"_s, u"b"_s}},
    };
    for (const Case &c : cases) {
        ReplacementForm form;
        for (const Step &step : c.steps)
            form = step(form);
        EXPECT_EQ(form, c.expected) << c.name;
    }
}

TEST(DictionaryFormState, IsReadyOnlyWithBothTexts) {
    struct Case {
        QString first, second;
        bool ready;
    } cases[] = {
        {u"BU"_s, u"Business unit"_s, true}, {u"   "_s, u"x"_s, false}, {u"x"_s, u"\n\t"_s, false}, {{}, {}, false},
        {u" a "_s, u"\nb"_s, true},
    };
    for (const Case &c : cases) {
        const ReplacementForm form{std::nullopt, c.first, c.second};
        EXPECT_EQ(form.ready(), c.ready) << qPrintable(c.first) << "|" << qPrintable(c.second);
    }
}

TEST(DictionaryFormState, ButtonsShowWhetherTheFormAddsOrSaves) {
    using DictionaryForm::Buttons;
    EXPECT_EQ(DictionaryForm::buttons(ReplacementForm{}), (Buttons{u"plus"_s, u"Add"_s, false, false}));
    EXPECT_EQ(DictionaryForm::buttons(ReplacementForm{std::nullopt, u"a"_s, u"b"_s}),
              (Buttons{u"plus"_s, u"Add"_s, true, false}));
    const ReplacementForm editing = ReplacementForm{}.edit(deck);
    EXPECT_EQ(DictionaryForm::buttons(editing), (Buttons{u"checkmark"_s, u"Save"_s, true, true}));
    ReplacementForm blanked = editing;
    blanked.second = u" "_s;
    EXPECT_EQ(DictionaryForm::buttons(blanked), (Buttons{u"checkmark"_s, u"Save"_s, false, true}));
}

TEST(DictionaryFormState, SnippetsFillTheFormFromCueAndText) {
    const AppStore::Snippet link{u"my profile"_s, u"line one\nline two"_s};
    const DictionaryForm::SnippetForm form = DictionaryForm::SnippetForm{}.edit(link);
    EXPECT_EQ(form.first, link.cue);
    EXPECT_EQ(form.second, link.text);
    EXPECT_EQ(form.afterRemove(AppStore::Snippet{u"My Profile"_s, {}}), DictionaryForm::SnippetForm{});
    EXPECT_EQ(DictionaryForm::quotedCue(link.cue), u"\u201Cmy profile\u201D"_s);
    EXPECT_EQ(DictionaryForm::editTip(u"<b>x</b>"_s), u"Edit <b>x</b>"_s);
    EXPECT_EQ(DictionaryForm::removeTip(u"x"_s), u"Remove x"_s);
}

} // namespace
