#include "Tavlo/UI/Surfaces/QuickSettingsView.h"

#include "Platform/Sim/SimDesktop.h"
#include "Tavlo/Models/AppContext.h"
#include "Testing/Images/ImageCompare.h"
#include "Testing/ManualClock.h"
#include "Testing/TempHome.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace Qt::StringLiterals;
using Settings = AppStore::Settings;

// An application from the built-in email list, with a name.
const QString emailApp = u"thunderbird"_s;

class QuickSettingsViewTest : public ::testing::Test {
protected:
    ~QuickSettingsViewTest() override {
        card.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void front(std::optional<QString> bundleID, std::optional<QString> name) {
        desktop.activate(&desktop.launch(std::move(bundleID), std::move(name)));
    }

    void update(const std::function<void(Settings &)> &change) {
        Settings settings = store.settings();
        change(settings);
        store.setSettings(settings);
    }

    QuickSettingsView &open() {
        card = std::make_unique<QuickSettingsView>(store, desktop, ticker);
        card->resize(card->sizeHint());
        card->show();
        return *card;
    }

    GlideChoice &choice(const char *name) const {
        auto *found = card->findChild<GlideChoice *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    QLabel &text(const char *name) const {
        auto *found = card->findChild<QLabel *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }

    // Clicks the middle of the segment with this title.
    static void click(GlideChoice &control, const QString &title) {
        for (qsizetype i = 0; i < control.options().size(); ++i)
            if (control.options()[i].title == title) {
                QTest::mouseClick(&control, Qt::LeftButton, {}, control.segmentRect(i).center().toPoint());
                return;
            }
        ADD_FAILURE() << "no segment " << title.toStdString();
    }

    static QString selectedTitle(const GlideChoice &control) {
        for (const GlideChoice::Option &option : control.options())
            if (option.value == control.selection())
                return option.title;
        return {};
    }

    Testing::TempHome home;
    ManualClock clock;
    SimDesktop desktop{clock};
    AppStore store{clock};
    FrameTicker ticker{clock};
    std::unique_ptr<QuickSettingsView> card;
};

// ---- the language row ----

struct LanguageCase {
    const char *name;
    bool zorozodizez, translit; // before
    QString segment;
    bool expectZorozodizez, expectTranslit;
};
void PrintTo(const LanguageCase &c, std::ostream *os) { *os << c.name; }

class QuickSettingsLanguage : public QuickSettingsViewTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(QuickSettingsLanguage, WritesBothSwitchesInOneChange) {
    const LanguageCase &c = GetParam();
    update([&](Settings &s) {
        s.zorozodizez = c.zorozodizez;
        s.translit = c.translit;
    });
    const Settings before = store.settings();
    open();
    QSignalSpy changes(&store, &AppStore::settingsChanged);

    click(choice("spoken"), c.segment);

    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(store.settings().zorozodizez, c.expectZorozodizez);
    EXPECT_EQ(store.settings().translit, c.expectTranslit);
    // nothing else moved
    Settings expected = before;
    expected.zorozodizez = c.expectZorozodizez;
    expected.translit = c.expectTranslit;
    EXPECT_EQ(store.settings(), expected);
    EXPECT_EQ(selectedTitle(choice("spoken")), c.segment);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, QuickSettingsLanguage,
    ::testing::Values(LanguageCase{"translateFromOff", false, false, u"Translate"_s, true, false},
                      LanguageCase{"translateFromTranslit", true, true, u"Translate"_s, true, false},
                      LanguageCase{"offFromTranslate", true, false, u"Off"_s, false, false},
                      LanguageCase{"offFromTranslit", true, true, u"Off"_s, false, false},
                      LanguageCase{"translitFromTranslate", true, false, u"Translit"_s, false, true},
                      LanguageCase{"translitFromOff", false, false, u"Translit"_s, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(QuickSettingsViewTest, LanguageNoteShowsOnlyWhileAnotherLanguageIsOn) {
    update([](Settings &s) {
        s.zorozodizez = true;
        s.writeIn = u"Spanish"_s;
    });
    open();
    EXPECT_EQ(text("languageCaption").text(), u"Another language"_s);
    EXPECT_FALSE(text("languageNote").isHidden());
    EXPECT_EQ(text("languageNote").text(), u"\u00B7  into Spanish"_s);

    click(choice("spoken"), u"Translit"_s);
    const char32_t kannada[] = {0x0CAE, 0x0CA8, 0x0CC6, 0x0C97, 0x0CC6, U' ', 0x0CAC, 0x0CBE, U' ', 0x2192, U' '};
    EXPECT_EQ(text("languageNote").text(),
              u"\u00B7  "_s + QString::fromUcs4(kannada, std::size(kannada)) + u"Manege baa"_s);

    click(choice("spoken"), u"Off"_s);
    // no note and no separator
    EXPECT_TRUE(text("languageNote").isHidden());
    EXPECT_EQ(text("languageNote").text(), QString());
}

// ---- the tone row ----

TEST_F(QuickSettingsViewTest, ToneForAnEmailApplicationWritesOnlyTheEmailTone) {
    ASSERT_TRUE(AppContext::knownApps().value(StyleContext::email).contains(emailApp));
    front(emailApp, u"Thunderbird Mail"_s);
    update([](Settings &s) {
        s.tones = {{u"personal"_s, WritingTone::veryCasual},
                   {u"work"_s, WritingTone::excited},
                   {u"email"_s, WritingTone::formal},
                   {u"other"_s, WritingTone::formal}};
    });
    const Settings before = store.settings();
    open();
    EXPECT_EQ(card->context(), StyleContext::email);
    EXPECT_EQ(text("toneCaption").text(), u"Tone in Thunderbird Mail"_s);
    EXPECT_EQ(text("toneNote").text(), u"\u00B7  Email"_s);
    QStringList titles;
    for (const GlideChoice::Option &option : choice("tone").options())
        titles.append(option.title);
    EXPECT_EQ(titles, (QStringList{u"Formal"_s, u"Casual"_s, u"Very casual"_s, u"Excited"_s}));
    EXPECT_EQ(selectedTitle(choice("tone")), u"Formal"_s);
    QSignalSpy changes(&store, &AppStore::settingsChanged);

    click(choice("tone"), u"Casual"_s);

    EXPECT_EQ(changes.count(), 1);
    Settings expected = before;
    expected.tones[u"email"_s] = WritingTone::casual;
    EXPECT_EQ(store.settings(), expected);
    EXPECT_EQ(selectedTitle(choice("tone")), u"Casual"_s);
}

struct CaptionCase {
    const char *name;
    bool anyApp;
    std::optional<QString> bundleID, appName;
    QString caption;
    StyleContext context;
};
void PrintTo(const CaptionCase &c, std::ostream *os) { *os << c.name; }

class QuickSettingsCaption : public QuickSettingsViewTest, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(QuickSettingsCaption, NamesTheApplicationThatWasInFront) {
    const CaptionCase &c = GetParam();
    if (c.anyApp)
        front(c.bundleID, c.appName);
    open();
    EXPECT_EQ(text("toneCaption").text(), c.caption);
    EXPECT_EQ(card->context(), c.context);

    // it stays the application of the moment the card opened
    front(u"org.gnome.Evolution"_s, u"Elsewhere"_s);
    update([](Settings &s) { s.emoji = !s.emoji; });
    EXPECT_EQ(text("toneCaption").text(), c.caption);
}

INSTANTIATE_TEST_SUITE_P(
    Applications, QuickSettingsCaption,
    ::testing::Values(CaptionCase{"noApplication", false, {}, {}, u"Tone"_s, StyleContext::other},
                      CaptionCase{"withoutAName", true, emailApp, std::nullopt, u"Tone"_s, StyleContext::email},
                      CaptionCase{"withAnEmptyName", true, emailApp, QString(), u"Tone"_s, StyleContext::email},
                      CaptionCase{"unknownApplication", true, u"org.example.Draw"_s, u"Draw"_s, u"Tone in Draw"_s,
                                  StyleContext::other},
                      // shown as the seven characters it is, never as markup
                      CaptionCase{"nameLikeMarkup", true, u"org.example.Bold"_s, u"<b>x</b>"_s, u"Tone in <b>x</b>"_s,
                                  StyleContext::other}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(QuickSettingsViewTest, WithoutAnApplicationTheToneRowEditsOtherApps) {
    open();
    EXPECT_EQ(text("toneNote").text(), u"\u00B7  Other apps"_s);
    click(choice("tone"), u"Excited"_s);
    EXPECT_EQ(store.settings().tone(StyleContext::other), WritingTone::excited);
    EXPECT_EQ(store.settings().tones.value(u"other"_s), WritingTone::excited);
}

TEST_F(QuickSettingsViewTest, NamesAreShownAsPlainText) {
    front(u"org.example.Bold"_s, u"<b>x</b>"_s);
    open();
    EXPECT_EQ(text("toneCaption").textFormat(), Qt::PlainText);
    EXPECT_EQ(text("toneCaption").text(), u"Tone in <b>x</b>"_s);
    // as wide as the tags drawn, not as a bold "x"
    const QFontMetrics metrics(text("toneCaption").font());
    EXPECT_GE(text("toneCaption").sizeHint().width(), metrics.horizontalAdvance(u"Tone in <b>x</b>"_s));
}

TEST_F(QuickSettingsViewTest, LongNamesNeverWidenTheCard) {
    front(u"org.example.Long"_s, QString(200, u'W'));
    open();
    EXPECT_EQ(card->sizeHint().width(), QuickSettingsView::cardWidth);
    card->resize(QuickSettingsView::cardWidth, card->heightForWidth(QuickSettingsView::cardWidth));
    QCoreApplication::processEvents();
    const QLabel &caption = text("toneCaption");
    EXPECT_LE(caption.mapTo(card.get(), QPoint(caption.width(), 0)).x(), QuickSettingsView::cardWidth - 14);
    EXPECT_EQ(caption.text(), u"Tone in "_s + QString(200, u'W'));
    // the note still has its place
    EXPECT_GT(text("toneNote").width(), 0);
}

// ---- clicks that change nothing ----

TEST_F(QuickSettingsViewTest, ClickingTheChosenSegmentChangesNothingAndStartsNoGlide) {
    front(emailApp, u"Thunderbird"_s);
    open();
    ASSERT_EQ(clock.pendingTimers(), 0u);
    QSignalSpy changes(&store, &AppStore::settingsChanged);

    click(choice("spoken"), u"Off"_s);
    click(choice("tone"), u"Formal"_s);

    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(choice("spoken").isGliding());
    EXPECT_FALSE(choice("tone").isGliding());
    // neither a frame nor a save is waiting
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(QuickSettingsViewTest, TheHighlightGlidesOnTheTickerAndThenNothingIsLeftRunning) {
    open();
    GlideChoice &spoken = choice("spoken");
    click(spoken, u"Translit"_s);
    ASSERT_TRUE(spoken.isGliding());
    EXPECT_EQ(spoken.highlightRect(), spoken.segmentRect(0));

    clock.advance(FrameTicker::period * 10);
    const QRectF midway = *spoken.highlightRect();
    EXPECT_GT(midway.left(), spoken.segmentRect(0).left());
    EXPECT_NE(midway, spoken.segmentRect(2));

    // the glide is over within a second, and the store's save has run
    clock.advanceSeconds(1.5);
    EXPECT_FALSE(spoken.isGliding());
    EXPECT_EQ(spoken.highlightRect(), spoken.segmentRect(2));
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

// ---- following the store ----

TEST_F(QuickSettingsViewTest, FollowsChangesMadeElsewhereInPlace) {
    front(emailApp, u"Thunderbird"_s);
    open();
    GlideChoice *spoken = &choice("spoken");
    GlideChoice *tone = &choice("tone");
    QLabel *note = &text("languageNote");
    const auto children = card->findChildren<QWidget *>();

    update([](Settings &s) {
        s.translit = true;
        s.tones[u"email"_s] = WritingTone::veryCasual;
        s.tones[u"work"_s] = WritingTone::excited;
    });

    EXPECT_EQ(selectedTitle(*spoken), u"Translit"_s);
    EXPECT_EQ(selectedTitle(*tone), u"Very casual"_s);
    EXPECT_FALSE(note->isHidden());
    // the same controls, moved without a glide
    EXPECT_EQ(&choice("spoken"), spoken);
    EXPECT_EQ(&choice("tone"), tone);
    EXPECT_EQ(card->findChildren<QWidget *>(), children);
    EXPECT_FALSE(spoken->isGliding());
    EXPECT_EQ(spoken->highlightRect(), spoken->segmentRect(2));
}

// ---- size and factory ----

TEST_F(QuickSettingsViewTest, IsFramedAtTheNotchsWidthWithItsRowsHeight) {
    open();
    EXPECT_EQ(card->sizeHint().width(), QuickSettingsView::cardWidth);
    EXPECT_TRUE(card->hasHeightForWidth());
    const int height = card->heightForWidth(QuickSettingsView::cardWidth);
    EXPECT_EQ(card->sizeHint().height(), height);
    // padding 8 + 14, two captions (line + 7 below), two 34-pt controls, the 14-pt gap
    const int line = int(std::ceil(QFontMetricsF(text("languageCaption").font()).height()));
    EXPECT_EQ(height, 8 + 14 + 2 * (line + 7) + 2 * GlideChoice::height + 14);
    EXPECT_EQ(choice("spoken").geometry(), QRect(14, 8 + line + 7, QuickSettingsView::cardWidth - 28, 34));
}

TEST_F(QuickSettingsViewTest, FactoryMakesAFreshCardUntilTheStoreIsGone) {
    auto ownStore = std::make_unique<AppStore>(clock);
    const std::function<QWidget *()> make = QuickSettingsView::factory(*ownStore, desktop, ticker);

    std::unique_ptr<QWidget> first(make());
    std::unique_ptr<QWidget> second(make());
    ASSERT_NE(qobject_cast<QuickSettingsView *>(first.get()), nullptr);
    ASSERT_NE(qobject_cast<QuickSettingsView *>(second.get()), nullptr);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->parent(), nullptr);

    // a card still open when the store goes ignores clicks
    ownStore.reset();
    auto *spoken = first->findChild<GlideChoice *>(u"spoken"_s);
    first->resize(first->sizeHint());
    click(*spoken, u"Translate"_s);

    std::unique_ptr<QWidget> late(make());
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(qobject_cast<QuickSettingsView *>(late.get()), nullptr);
    EXPECT_TRUE(late->findChildren<QWidget *>().isEmpty());
}

// ---- the picture ----

TEST_F(QuickSettingsViewTest, LooksAsDesigned) {
    ASSERT_TRUE(ImageCompare::pinTestFont());
    front(emailApp, u"Thunderbird"_s);
    update([](Settings &s) {
        s.zorozodizez = true;
        s.writeIn = u"Spanish"_s;
        s.tones[u"email"_s] = WritingTone::casual;
    });
    open();
    card->resize(QuickSettingsView::cardWidth, card->heightForWidth(QuickSettingsView::cardWidth));
    QCoreApplication::processEvents();

    // on the notch's black, as the card hangs in it
    QImage image(card->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    card->render(&image, {}, {}, QWidget::DrawChildren);
    EXPECT_TRUE(ImageCompare::matchesGolden(image, TAVLO_GOLDEN("quick-settings.png"), {2, 0.002}));
}

} // namespace
