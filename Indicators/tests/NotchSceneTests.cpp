#include "Indicators/NotchScene.h"

#include "Fonts/UIFont.h"
#include "TransformKit/Language.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using Kind = NotchMode::Kind;

namespace {

// Labels of known width; any other text is half its pixel size per character, so a word
// measured in the wrong font comes out at a different width.
FakeTextMeasurer measurer() {
    FakeTextMeasurer fake;
    fake.set(u"Forty"_s, 40.2);
    fake.set(u"Twenty"_s, 20);
    fake.set(u"Fifty"_s, 50.5);
    return fake;
}

} // namespace

struct SizeCase {
    const char *name;
    NotchMode mode;
    QSizeF card;
    std::optional<NotchScene::Part> hovered;
    double side;
    double openHeight;
};

class NotchSceneSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(NotchSceneSize, SizesTheOpenShapeForTheMode) {
    const SizeCase &c = GetParam();
    const FakeTextMeasurer fake = measurer();
    NotchScene scene(fake);
    scene.setMode(c.mode);
    scene.setCardSize(c.card);
    scene.setHovered(c.hovered);
    EXPECT_DOUBLE_EQ(scene.sideWidth(), c.side);
    EXPECT_DOUBLE_EQ(scene.openHeight(), c.openHeight);
}

// Notch 185 × 32 throughout.
INSTANTIATE_TEST_SUITE_P(
    Modes, NotchSceneSize,
    ::testing::Values(
        SizeCase{"EmptyLabel", NotchMode::transforming({}), {}, {}, 56, 36},
        SizeCase{"LabelRoundedUp", NotchMode::transforming(u"Forty"_s), {}, {}, 65, 36},
        SizeCase{"NarrowLabel", NotchMode::transforming(u"Twenty"_s), {}, {}, 56, 36},
        SizeCase{"Offer", NotchMode::done(u"Forty"_s), {}, {}, 65, 36},
        SizeCase{"Note", NotchMode::note(u"Forty"_s), {}, {}, 65, 36},
        SizeCase{"NoMorphs", NotchMode::morphing({}), {}, {}, 56, 36},
        // the widest word is a `to`: ⌈50.5⌉ + 22
        SizeCase{
            "WidestMorphWord", NotchMode::morphing({{u"Twenty"_s, u"Forty"_s}, {u"ab"_s, u"Fifty"_s}}), {}, {}, 73, 36},
        // ten characters in 13 px: 65 + 22 (the label font would give 82)
        SizeCase{"MorphsInTheirOwnFont", NotchMode::morphing({{u"abcdefghij"_s, u"ab"_s}}), {}, {}, 87, 36},
        SizeCase{"ChangesTitleWins", NotchMode::changes(u"Forty"_s), {300, 120}, {}, 65, 152},
        SizeCase{"ChangesCardWins", NotchMode::changes(u"Forty"_s), {372, 120}, {}, 93.5, 152},
        SizeCase{"QuickSettingsWideCard", NotchMode::quickSettings(), {372, 200}, {}, 93.5, 232},
        SizeCase{"QuickSettingsNarrowCard", NotchMode::quickSettings(), {200, 200}, {}, 48, 232},
        SizeCase{"Peek", NotchMode::peek(), {372, 200}, {}, 48, 36},
        SizeCase{"PeekMiddleHovered", NotchMode::peek(), {}, NotchScene::Part::middle, 48, 41},
        SizeCase{"PeekGearHovered", NotchMode::peek(), {}, NotchScene::Part::gear, 48, 36},
        SizeCase{"ListeningIgnoresHover", NotchMode::listening(), {}, NotchScene::Part::middle, 56, 36},
        SizeCase{"Writing", NotchMode::writing(), {372, 200}, {}, 56, 36},
        SizeCase{"Finished", NotchMode::finished(), {}, {}, 56, 36},
        SizeCase{"Shaking", NotchMode::shaking(), {}, {}, 56, 36},
        SizeCase{"Folded", NotchMode::folded(), {372, 200}, {}, 56, 36}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(NotchScene, SidesFitTheLabelWithPadding) {
    const FakeTextMeasurer fake = measurer();
    NotchScene scene(fake);
    EXPECT_EQ(scene.side({}), 56);
    EXPECT_EQ(scene.side(u"Forty"_s), 65);
    EXPECT_EQ(scene.side(u"Twenty"_s), 56);
    // 12 px per character at half advance: 60 + 24
    EXPECT_EQ(scene.side(u"abcdefghij"_s), 84);
}

TEST(NotchScene, StartsFoldedOnTheDefaultNotch) {
    const FakeTextMeasurer fake;
    NotchScene scene(fake);
    EXPECT_EQ(scene.mode(), NotchMode::folded());
    EXPECT_EQ(scene.notch(), QSizeF(185, 32));
    EXPECT_FALSE(scene.isRunning());
    EXPECT_EQ(scene.card(), nullptr);
    EXPECT_EQ(scene.cardSize(), QSizeF(0, 0));
    EXPECT_EQ(scene.hovered(), std::nullopt);
    EXPECT_EQ(scene.level, 0);
    // the callbacks are harmless until set
    scene.onSettled(NotchMode::folded());
    scene.closeChanges();
    scene.listen();
    scene.openSettings();
    scene.toggleQuickSettings();
}

TEST(NotchScene, FontsAreMediumAtTwelveAndThirteenPixels) {
    EXPECT_EQ(NotchScene::labelFont().pixelSize(), 12);
    EXPECT_EQ(NotchScene::morphFont().pixelSize(), 13);
    EXPECT_EQ(NotchScene::labelFont().weight(), QFont::Medium);
    EXPECT_EQ(NotchScene::morphFont().weight(), QFont::Medium);
    EXPECT_EQ(&NotchScene::labelFont(), &NotchScene::labelFont());
}

TEST(NotchMode, IsEqualByCaseAndPayload) {
    EXPECT_EQ(NotchMode::transforming(u"Polishing"_s), NotchMode::transforming(u"Polishing"_s));
    EXPECT_NE(NotchMode::transforming(u"Polishing"_s), NotchMode::transforming(u"Rewriting"_s));
    EXPECT_NE(NotchMode::done(u"Undo"_s), NotchMode::note(u"Undo"_s));
    EXPECT_EQ(NotchMode::morphing(Morph::translit()), NotchMode::morphing(Morph::translit()));
    EXPECT_NE(NotchMode::morphing(Morph::translit()), NotchMode::morphing(Morph::translate(Language::english())));
    EXPECT_NE(NotchMode::listening(), NotchMode::writing());
    EXPECT_EQ(NotchMode(), NotchMode::folded());
}

TEST(NotchMode, RawStringsAreTheCaseNames) {
    EXPECT_EQ(allCases<Kind>().size(), 12u);
    EXPECT_EQ(toString(Kind::quickSettings), u"quickSettings"_s);
    EXPECT_EQ(fromString<Kind>(u"shaking"), Kind::shaking);
    EXPECT_EQ(fromString<Kind>(u"Shaking"), std::nullopt);
    for (Kind kind : allCases<Kind>())
        EXPECT_EQ(fromString<Kind>(toString(kind)), kind);
}

TEST(NotchScene, SignalsOnlyRealChanges) {
    const FakeTextMeasurer fake;
    NotchScene scene(fake);
    QSignalSpy mode(&scene, &NotchScene::modeChanged), notch(&scene, &NotchScene::notchChanged),
        running(&scene, &NotchScene::runningChanged), size(&scene, &NotchScene::cardSizeChanged),
        hovered(&scene, &NotchScene::hoveredChanged);

    scene.setMode(NotchMode::folded());
    scene.setNotch({185, 32});
    scene.setRunning(false);
    scene.setCardSize({0, 0});
    scene.setHovered(std::nullopt);
    EXPECT_EQ(mode.count() + notch.count() + running.count() + size.count() + hovered.count(), 0);
    EXPECT_EQ(scene.modeSequence(), 0u);

    scene.setMode(NotchMode::transforming(u"Polishing"_s));
    scene.setMode(NotchMode::transforming(u"Polishing"_s));
    scene.setNotch({200, 38});
    scene.setNotch({200, 38});
    scene.setRunning(true);
    scene.setRunning(true);
    scene.setCardSize({372, 200});
    scene.setCardSize({372, 200});
    scene.setHovered(NotchScene::Part::logo);
    scene.setHovered(NotchScene::Part::logo);
    EXPECT_EQ(mode.count(), 1);
    EXPECT_EQ(notch.count(), 1);
    EXPECT_EQ(running.count(), 1);
    EXPECT_EQ(size.count(), 1);
    EXPECT_EQ(hovered.count(), 1);
    EXPECT_EQ(scene.modeSequence(), 1u);
}

TEST(NotchScene, CountsAModeThatChangesAndChangesBack) {
    const FakeTextMeasurer fake;
    NotchScene scene(fake);
    scene.setMode(NotchMode::listening());
    scene.setMode(NotchMode::folded());
    EXPECT_EQ(scene.mode(), NotchMode::folded());
    EXPECT_EQ(scene.modeSequence(), 2u);
}

TEST(NotchScene, ANewCardAlwaysSignalsAndReplacesTheOld) {
    const FakeTextMeasurer fake;
    QPointer<QWidget> first = new QWidget, second = new QWidget;
    {
        NotchScene scene(fake);
        QSignalSpy card(&scene, &NotchScene::cardChanged);
        scene.setCard(first);
        scene.setCard(first);
        EXPECT_EQ(card.count(), 2);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(first) << "writing the same card again keeps it";

        scene.setCard(second);
        EXPECT_EQ(card.count(), 3);
        EXPECT_EQ(scene.card(), second.data());
        EXPECT_TRUE(first->isHidden());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(first) << "the replaced card is deleted";
        EXPECT_TRUE(second);
    }
    EXPECT_FALSE(second) << "the scene deletes its card";
}

TEST(NotchScene, ACardDeletedElsewhereIsForgotten) {
    const FakeTextMeasurer fake;
    NotchScene scene(fake);
    auto *card = new QWidget;
    scene.setCard(card);
    delete card;
    EXPECT_EQ(scene.card(), nullptr);
    scene.setCard(new QWidget);
}

TEST(NotchScene, ReportsASettledEndingFromTheMainLoop) {
    const FakeTextMeasurer fake;
    NotchScene scene(fake);
    QList<NotchMode> reported;
    scene.onSettled = [&](const NotchMode &mode) { reported.append(mode); };
    scene.settle(NotchMode::shaking());
    EXPECT_TRUE(reported.isEmpty()) << "never from inside the frame";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(reported, QList<NotchMode>{NotchMode::shaking()});
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(reported.size(), 1);
}

TEST(NotchScene, AReportOutlivingItsSceneDoesNothing) {
    const FakeTextMeasurer fake;
    bool called = false;
    {
        NotchScene scene(fake);
        scene.onSettled = [&](const NotchMode &) { called = true; };
        scene.settle(NotchMode::folded());
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(called);
}

namespace {

QString codePoints(std::initializer_list<char32_t> points) {
    return QString::fromUcs4(std::data(points), qsizetype(points.size()));
}

const QStringList homeWords{
    codePoints({0x0CAE, 0x0CA8, 0x0CC6}),         codePoints({0x0918, 0x0930}),
    codePoints({0x0BB5, 0x0BC0, 0x0B9F, 0x0BC1}), codePoints({0x0C07, 0x0C32, 0x0C4D, 0x0C32, 0x0C41}),
    codePoints({0x0D35, 0x0D40, 0x0D1F, 0x0D4D}),
};

QStringList froms(const QList<Morph> &morphs) {
    QStringList out;
    for (const Morph &morph : morphs)
        out.append(morph.from);
    return out;
}

} // namespace

TEST(Morph, TransliteratesTheFiveWordsForHome) {
    const QList<Morph> expected{{homeWords[0], u"Mane"_s},
                                {homeWords[1], u"Ghar"_s},
                                {homeWords[2], u"Veedu"_s},
                                {homeWords[3], u"Illu"_s},
                                {homeWords[4], u"Veedu"_s}};
    EXPECT_EQ(Morph::translit(), expected);
}

TEST(Morph, TranslatesIntoTheLanguagesOwnName) {
    const QList<Morph> english = Morph::translate(Language::english());
    EXPECT_EQ(froms(english), homeWords);
    for (const Morph &morph : english)
        EXPECT_EQ(morph.to, u"Home"_s);

    const std::optional<Language> hindi = Language::match(u"Hindi"_s);
    ASSERT_TRUE(hindi);
    for (const Morph &morph : Morph::translate(*hindi))
        EXPECT_EQ(morph.to, hindi->native);
    EXPECT_EQ(Morph::translate(*hindi).size(), 5);

    // only the very English entry means "Home"
    Language almostEnglish = Language::english();
    almostEnglish.aliases.append(u"inglish"_s);
    for (const Morph &morph : Morph::translate(almostEnglish))
        EXPECT_EQ(morph.to, almostEnglish.native);
}

TEST(Morph, LeavesOutTheWordThatIsTheTarget) {
    const Language ghar{u"Test"_s, homeWords[1], u"xx"_s, {}};
    const QList<Morph> morphs = Morph::translate(ghar);
    EXPECT_EQ(froms(morphs), (QStringList{homeWords[0], homeWords[2], homeWords[3], homeWords[4]}));
    for (const Morph &morph : morphs)
        EXPECT_EQ(morph.to, homeWords[1]);
}
