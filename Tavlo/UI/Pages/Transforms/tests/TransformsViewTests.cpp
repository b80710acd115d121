#include "Tavlo/UI/Pages/Transforms/TransformsView.h"

#include "Tavlo/Models/Navigation.h"
#include "Tavlo/Store/AppStore.h"
#include "Tavlo/UI/Controls/AdaptiveGridLayout.h"
#include "Tavlo/UI/Controls/InkButton.h"
#include "Tavlo/UI/Controls/KeyCaps.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/QuietButton.h"
#include "Tavlo/UI/Controls/Switch.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/tests/ThemeFixture.h"
#include "Tavlo/UI/Pages/Transforms/CreateCard.h"
#include "Tavlo/UI/Pages/Transforms/TransformCard.h"
#include "Tavlo/UI/Pages/Transforms/TransformEditor.h"
#include "Tavlo/UI/Pages/Transforms/TransformSections.h"
#include "Tavlo/UI/Pages/Transforms/TryItView.h"
#include "Tavlo/UI/Shell/Popover.h"
#include "Tavlo/UI/Shell/SheetHost.h"
#include "Testing/UI/UiFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

Shortcut alt(int keyCode, const QString &key) { return Shortcut{keyCode, Shortcut::option, key}; }

// The page in a window of its own, as the main window holds it.
class TransformsViewTest : public Testing::UiFixture {
protected:
    void TearDown() override {
        window.reset();
        settle();
        UiFixture::TearDown();
    }

    TransformsView &open(QSize size = {900, 900}) {
        window = std::make_unique<QWidget>();
        view = new TransformsView(*store, *transforms, navigation, ui, window.get());
        view->setGeometry(QRect(QPoint(), size));
        show(*window, size);
        settle();
        return *view;
    }

    SheetHost &host() { return SheetHost::of(view); }
    TransformEditor *shownEditor() { return qobject_cast<TransformEditor *>(host().sheet()); }

    static void click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

    // The names on the cards in grid order; the create card as "+".
    QStringList cardNames() const {
        QStringList names;
        for (QWidget *card : view->cards()) {
            if (auto *transform = qobject_cast<TransformCard *>(card))
                names.append(transform->nameLabel()->fullText());
            else if (qobject_cast<CreateCard *>(card))
                names.append(u"+"_s);
        }
        return names;
    }

    void setTransforms(const QList<Transform> &list) {
        AppStore::Settings next = store->settings();
        next.transforms = list;
        store->setSettings(next);
    }

    std::unique_ptr<QWidget> window;
    TransformsView *view = nullptr;
};

TEST_F(TransformsViewTest, DefaultsShowTheBuiltInsThenTheCreateCard) {
    open();
    EXPECT_EQ(cardNames(), (QStringList{u"Polish"_s, u"Prompt Engineer"_s, u"+"_s}));
    EXPECT_FALSE(view->editing());
    EXPECT_FALSE(host().isPresenting());
}

TEST_F(TransformsViewTest, NewStoresMyTransformOnTheNextFreeAltDigitAndOpensIt) {
    open();
    click(view->newButton());
    ASSERT_EQ(store->settings().transforms.size(), 3);
    const Transform first = store->settings().transforms[2];
    EXPECT_EQ(first.name, u"My transform"_s);
    EXPECT_EQ(first.shortcut, alt(20, u"3"_s));
    EXPECT_EQ(view->editing(), first.id);
    ASSERT_NE(shownEditor(), nullptr);
    EXPECT_EQ(shownEditor()->draft().id, first.id);

    host().dismiss();
    settle();
    EXPECT_FALSE(view->editing());
    view->createCard()->click();
    settle();
    ASSERT_EQ(store->settings().transforms.size(), 4);
    EXPECT_EQ(store->settings().transforms[3].shortcut, alt(21, u"4"_s));
    EXPECT_EQ(cardNames(),
              (QStringList{u"Polish"_s, u"Prompt Engineer"_s, u"My transform"_s, u"My transform"_s, u"+"_s}));
}

TEST_F(TransformsViewTest, WithEveryAltDigitTakenNewHasNoShortcut) {
    QList<Transform> list = Transform::defaults();
    const std::pair<int, QString> digits[] = {{20, u"3"_s}, {21, u"4"_s}, {23, u"5"_s}, {22, u"6"_s},
                                              {26, u"7"_s}, {28, u"8"_s}, {25, u"9"_s}};
    for (const auto &[code, key] : digits)
        list.append(Transform::custom(key, alt(code, key)));
    setTransforms(list);
    open();
    click(view->newButton());
    const Transform made = store->settings().transforms.last();
    EXPECT_EQ(made.shortcut, std::nullopt);
    EXPECT_EQ(KeyCaps::labels(view->card(made.id)->caps()->shortcut()), QStringList{u"No shortcut"_s});
}

TEST_F(TransformsViewTest, APendingEditIsConsumed) {
    open();
    // unknown: cleared, nothing opens
    navigation.setPendingEdit(u"no-such-id"_s);
    settle();
    EXPECT_EQ(navigation.pendingEdit(), std::nullopt);
    EXPECT_FALSE(host().isPresenting());

    // another editor open: the sheet turns to the asked one
    view->card(Transform::promptEngineer().id)->click();
    settle();
    ASSERT_NE(shownEditor(), nullptr);
    EXPECT_EQ(shownEditor()->draft().kind, Transform::Kind::promptEngineer);
    navigation.setPendingEdit(u"polish"_s);
    settle();
    EXPECT_EQ(navigation.pendingEdit(), std::nullopt);
    ASSERT_NE(shownEditor(), nullptr);
    EXPECT_EQ(shownEditor()->draft().id, u"polish"_s);
    EXPECT_EQ(view->editing(), u"polish"_s);

    // closing the editor ends the edit
    host().dismiss();
    settle();
    EXPECT_FALSE(view->editing());
}

TEST_F(TransformsViewTest, APendingEditStoredBeforehandOpensWithThePage) {
    navigation.setPendingEdit(u"polish"_s);
    open();
    EXPECT_EQ(navigation.pendingEdit(), std::nullopt);
    ASSERT_NE(shownEditor(), nullptr);
    EXPECT_EQ(shownEditor()->draft().id, u"polish"_s);
}

TEST_F(TransformsViewTest, ThePickerOffersTheRunnableTransforms) {
    Transform blank = Transform::custom(u"Blank"_s);
    QList<Transform> list = Transform::defaults();
    list.append(blank);
    setTransforms(list);
    open();
    QComboBox *picker = view->picker();
    const auto items = [&] {
        QStringList out;
        for (int i = 0; i < picker->count(); ++i)
            out.append(picker->itemText(i) + u'=' + picker->itemData(i).toString());
        return out;
    };
    EXPECT_EQ(items(), (QStringList{u"Polish=polish"_s, u"Prompt Engineer="_s + Transform::promptEngineer().id}));
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_FALSE(picker->isEnabled()) << "auto-apply is off";

    blank.instructions = u"Shorter"_s;
    store->update(blank);
    EXPECT_EQ(items().last(), u"Blank="_s + blank.id);
}

TEST_F(TransformsViewTest, AnUnknownAutoApplyIdShowsNoSelectionAndWritesNothing) {
    AppStore::Settings next = store->settings();
    next.autoApply = true;
    next.autoApplyID = u"gone"_s;
    store->setSettings(next);
    QSignalSpy changes(store.get(), &AppStore::settingsChanged);
    open();
    EXPECT_EQ(view->picker()->currentIndex(), -1);
    EXPECT_TRUE(view->picker()->isEnabled());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(store->settings().autoApplyID, u"gone"_s);

    // a pick writes the id
    view->picker()->setFocus();
    QTest::keyClick(view->picker(), Qt::Key_Down);
    settle();
    EXPECT_EQ(store->settings().autoApplyID, u"polish"_s);
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(TransformsViewTest, TheMasterSwitchOffDimsOnlyTheAutoApplyRow) {
    open();
    click(view->masterSwitch());
    EXPECT_FALSE(store->settings().transformsEnabled);
    EXPECT_EQ(view->masterSwitch()->toolTip(), u"Transforms are off"_s);
    EXPECT_FALSE(view->autoApplyRow()->isEnabled());
    EXPECT_FALSE(view->autoApplySwitch()->isEnabled());
    // drawn at one half over the page: a bare spot of the card is the mean of card and page
    QWidget *row = view->autoApplyRow();
    const auto spot = [&] {
        const QImage image = render(*window);
        return image.pixelColor(row->mapTo(window.get(), QPoint(row->width() / 2, 4)));
    };
    const QColor card = Theme::color(Theme::Role::card);
    const QColor page = Theme::color(Theme::Role::background);
    const QColor dimmed = spot();
    EXPECT_NEAR(dimmed.red(), (card.red() + page.red()) / 2.0, 2);
    EXPECT_NEAR(dimmed.green(), (card.green() + page.green()) / 2.0, 2);
    EXPECT_NEAR(dimmed.blue(), (card.blue() + page.blue()) / 2.0, 2);
    EXPECT_TRUE(view->isVisible() && row->isVisible());
    QTest::mouseClick(view->autoApplySwitch(), Qt::LeftButton);
    EXPECT_FALSE(store->settings().autoApply);

    // the rest still works
    click(view->tryItButton());
    EXPECT_TRUE(view->isTryingIt());
    host().dismiss();
    settle();
    EXPECT_FALSE(view->isTryingIt());
    click(view->howButton());
    EXPECT_TRUE(view->isShowingHow());
    view->howPopover()->close();
    settle();
    EXPECT_FALSE(view->isShowingHow());
    click(view->resetButton());
    EXPECT_TRUE(view->isConfirmingReset());
    settle();
    clock.advanceSeconds(0);
    EXPECT_FALSE(view->isConfirmingReset());
    click(view->newButton());
    EXPECT_EQ(store->settings().transforms.size(), 3);

    host().dismiss();
    settle();
    click(view->masterSwitch());
    EXPECT_EQ(view->masterSwitch()->toolTip(), u"Transforms are on"_s);
    EXPECT_TRUE(view->autoApplyRow()->isEnabled());
    EXPECT_EQ(spot(), card);
}

TEST_F(TransformsViewTest, ResetBringsTheBuiltInsBackAndKeepsYourOwnInOrder) {
    Transform a = Transform::custom(u"A"_s, alt(18, u"1"_s));
    a.instructions = u"a"_s;
    const Transform b = Transform::custom(u"B"_s, alt(23, u"5"_s));
    Transform edited = Transform::promptEngineer();
    edited.name = u"Mine now"_s;
    setTransforms({b, edited, a});
    open();

    dialogs.queueConfirmation(true);
    click(view->resetButton());
    ASSERT_EQ(dialogs.confirmations().size(), 1u);
    EXPECT_EQ(dialogs.confirmations()[0], (Confirmation{u"Reset Polish and Prompt Engineer to how they shipped?"_s,
                                                        u"Your own transforms stay as they are."_s, u"Reset"_s, true}));
    clock.advanceSeconds(0);
    settle();
    const QList<Transform> &now = store->settings().transforms;
    ASSERT_EQ(now.size(), 4);
    EXPECT_EQ(now[0].id, u"polish"_s);
    EXPECT_EQ(now[0].shortcut, std::nullopt) << "Alt+1 belongs to A";
    EXPECT_EQ(now[1], Transform::promptEngineer());
    EXPECT_EQ(now[2], b);
    EXPECT_EQ(now[3], a);
    EXPECT_EQ(cardNames(), (QStringList{u"Polish"_s, u"Prompt Engineer"_s, u"B"_s, u"A"_s, u"+"_s}));
}

TEST_F(TransformsViewTest, ThePracticeSheetShowsPolishsShortcutAsStoredAndStartsFresh) {
    Transform polish = Transform::polish();
    polish.shortcut = alt(23, u"5"_s);
    store->update(polish);
    open();
    click(view->tryItButton());
    ASSERT_NE(view->practice(), nullptr);
    EXPECT_EQ(host().sheet(), view->practice());
    EXPECT_EQ(KeyCaps::labels(view->practice()->caps()->shortcut()), (QStringList{u"Alt"_s, u"5"_s}));
    view->practice()->editor()->setPlainText(u"mine"_s);
    click(view->practice()->closeButton());
    settle();
    EXPECT_FALSE(view->isTryingIt());
    EXPECT_FALSE(host().isPresenting());

    click(view->tryItButton());
    ASSERT_NE(view->practice(), nullptr);
    EXPECT_EQ(view->practice()->editor()->toPlainText(), TryItView::sampleMessage());
}

TEST_F(TransformsViewTest, NamesFromTheSettingsFileShowRaw) {
    Transform hostileOne = Transform::custom(hostile());
    hostileOne.instructions = u"x"_s;
    QList<Transform> list = Transform::defaults();
    list.append(hostileOne);
    setTransforms(list);
    open();
    EXPECT_EQ(view->card(hostileOne.id)->nameLabel()->fullText(), hostile());
    EXPECT_EQ(view->picker()->itemText(2), hostile());
    EXPECT_TRUE(auditPlainText(*view));
}

TEST_F(TransformsViewTest, CardsAreKeptByIdAcrossChanges) {
    open();
    QWidget *polishCard = view->card(u"polish"_s);
    Transform polish = Transform::polish();
    polish.name = u"Polish it"_s;
    store->update(polish);
    EXPECT_EQ(view->card(u"polish"_s), polishCard);
    EXPECT_EQ(view->card(u"polish"_s)->nameLabel()->fullText(), u"Polish it"_s);
}

TEST_F(TransformsViewTest, TheEditorsSectionsEditTheStoredTransformAndFollowReset) {
    open();
    view->card(u"polish"_s)->click();
    TransformEditor *editor = shownEditor();
    ASSERT_NE(editor, nullptr);
    auto *sections = editor->findChild<TransformSections *>();
    ASSERT_NE(sections, nullptr);
    EXPECT_EQ(sections->parentWidget(), editor->sectionsSlot());

    Switch *tone = sections->ruleSwitches()[qsizetype(Polish::Rule::tone)];
    click(tone);
    EXPECT_FALSE(store->transform(u"polish"_s)->rules.contains(Polish::Rule::tone));
    EXPECT_FALSE(editor->draft().rules.contains(Polish::Rule::tone));

    // Reset in the header puts the draft back; the switch follows in place
    ASSERT_TRUE(editor->resetButton()->isEnabled());
    click(editor->resetButton());
    EXPECT_TRUE(store->transform(u"polish"_s)->rules.contains(Polish::Rule::tone));
    EXPECT_EQ(sections->ruleSwitches()[qsizetype(Polish::Rule::tone)], tone);
    EXPECT_TRUE(tone->value());

    click(editor->doneButton());
    settle();
    EXPECT_FALSE(host().isPresenting());
    EXPECT_FALSE(view->editing());
}

TEST_F(TransformsViewTest, LooksAsDesigned) {
    Transform mine = Transform::custom(u"Friendly reply"_s, alt(20, u"3"_s));
    mine.icon = u"pencil"_s;
    QList<Transform> list = Transform::defaults();
    list.append(mine);
    setTransforms(list);
    open({900, 820});
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    settle();
    expectGolden(render(*window), u"transforms-page-light"_s);

    click(view->howButton());
    settle();
    expectGolden(render(*window), u"transforms-how-it-works-light"_s);
    view->howPopover()->close();
    settle();

    click(view->tryItButton());
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    settle();
    expectGolden(render(*window), u"transforms-practice-light"_s);
    host().dismiss();
    settle();

    QApplication::setPalette(ThemeTesting::darkPalette());
    settle();
    expectGolden(render(*window), u"transforms-page-dark"_s);

    click(view->howButton());
    settle();
    expectGolden(render(*window), u"transforms-how-it-works-dark"_s);
    view->howPopover()->close();
    settle();

    click(view->tryItButton());
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    settle();
    expectGolden(render(*window), u"transforms-practice-dark"_s);
    host().dismiss();
    settle();
}

} // namespace
