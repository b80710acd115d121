#include "Testing/ScopedEnv.h"
#include "Testing/UI/UiFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class UiFixtureTest : public Testing::UiFixture {};

struct AuditCase {
    const char *name;
    Qt::TextFormat format;
    QString toolTip;
    bool passes;
};

TEST_F(UiFixtureTest, TheAuditBitesOnMarkupThatOutsideTextCouldTurnOn) {
    const AuditCase cases[] = {
        {"plain label, no tip", Qt::PlainText, {}, true},
        {"label left at AutoText", Qt::AutoText, {}, false},
        {"label at RichText", Qt::RichText, {}, false},
        {"plain tip of our own", Qt::PlainText, u"Copy the text"_s, true},
        {"outside text as the tip", Qt::PlainText, hostile(), false},
        {"outside text escaped into a literal tip", Qt::PlainText, u"<qt>"_s + hostile().toHtmlEscaped(), true},
    };
    for (const AuditCase &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget root;
        auto *layout = new QVBoxLayout(&root);
        auto *label = new QLabel(hostile());
        label->setTextFormat(c.format);
        layout->addWidget(label);
        auto *button = new QPushButton(u"Go"_s);
        button->setToolTip(c.toolTip);
        layout->addWidget(button);
        EXPECT_EQ(bool(auditPlainText(root)), c.passes);
    }
    // the root itself is looked at too
    QLabel lone(hostile());
    EXPECT_FALSE(auditPlainText(lone));
}

TEST_F(UiFixtureTest, HostileTextCarriesMarkupAnAmpersandAndALineBreak) {
    const QString text = hostile();
    EXPECT_TRUE(Qt::mightBeRichText(text));
    EXPECT_TRUE(text.contains(u'&'));
    EXPECT_TRUE(text.contains(u'\n'));
}

TEST_F(UiFixtureTest, AShownWindowRendersAtItsSizeAndMatchesItsGolden) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *label = new QLabel(hostile());
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    show(window, {220, 70});
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isWindow());

    const QImage image = render(window);
    EXPECT_EQ(image.size(), QSize(220, 70));
    EXPECT_EQ(image.devicePixelRatio(), 1.0);
    expectGolden(image, u"fixture-plain-label"_s);
    EXPECT_TRUE(auditPlainText(window));
}

TEST_F(UiFixtureTest, WithAShotsFolderEveryGoldenAlsoLeavesItsRenderThere) {
    QTemporaryDir shots;
    ASSERT_TRUE(shots.isValid());
    {
        // (a run with the folder set keeps it for the tests after this one)
        const Testing::ScopedEnv shotsDir("TAVLO_SHOTS_DIR", QDir(shots.path()).filePath(u"shots"_s).toUtf8());
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *label = new QLabel(hostile());
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
        show(window, {220, 70});
        expectGolden(render(window), u"fixture-plain-label"_s);
    }

    const QFileInfo written(
        QDir(shots.path())
            .filePath(
                u"shots/UiFixtureTest.WithAShotsFolderEveryGoldenAlsoLeavesItsRenderThere-fixture-plain-label.png"_s));
    ASSERT_TRUE(written.exists()) << written.filePath().toStdString();
    EXPECT_EQ(QImage(written.filePath()).size(), QSize(220, 70));
}

TEST_F(UiFixtureTest, TheContextNamesTheSimulatedFnKeyAndTheFixturesObjects) {
    EXPECT_EQ(ui.fnKey.text(), u"fn"_s);
    EXPECT_EQ(&ui.clock, &clock);
    EXPECT_EQ(&ui.dialogs, &dialogs);
    EXPECT_EQ(&ui.ticker, &ticker);
    EXPECT_EQ(&settings->service(), &service->client());
}

class ScriptedDialogsTest : public Testing::UiFixture {};

TEST_F(ScriptedDialogsTest, AnswersOnALaterTurnFromTheScriptThenTheStandingAnswer) {
    std::vector<bool> confirmed;
    std::vector<QStringList> chosen;
    dialogs.queueConfirmation(true);
    dialogs.queueFiles({u"/tmp/a.txt"_s, u"/tmp/b.txt"_s});
    const Confirmation question{u"Delete “x”?"_s, std::nullopt, u"Delete"_s, true};
    dialogs.confirm(question, [&](bool accept) { confirmed.push_back(accept); });
    dialogs.chooseFiles({{u"Text (*.txt)"_s}, true}, [&](QStringList paths) { chosen.push_back(paths); });
    dialogs.confirm(question, [&](bool accept) { confirmed.push_back(accept); });
    dialogs.chooseFiles({}, [&](QStringList paths) { chosen.push_back(paths); });
    EXPECT_TRUE(confirmed.empty()) << "answered inside the request";
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(dialogs.openCount(), 4);

    clock.runDue();
    EXPECT_EQ(confirmed, (std::vector<bool>{true, false}));
    EXPECT_EQ(chosen, (std::vector<QStringList>{{u"/tmp/a.txt"_s, u"/tmp/b.txt"_s}, {}}));
    EXPECT_EQ(dialogs.openCount(), 0);
    ASSERT_EQ(dialogs.requests().size(), 4u);
    EXPECT_EQ(dialogs.confirmations(), (std::vector<Confirmation>{question, question}));
    EXPECT_EQ(dialogs.requests()[1].files, (FileRequest{{u"Text (*.txt)"_s}, true}));
    for (const auto &request : dialogs.requests())
        EXPECT_TRUE(request.answered);
}

TEST_F(ScriptedDialogsTest, HeldRequestsWaitForTheTestAndAnAnswerMayAskAgain) {
    dialogs.setHolding(true);
    dialogs.setStandingConfirmation(true);
    int answers = 0;
    dialogs.confirm({u"First"_s, std::nullopt, u"OK"_s, false}, [&](bool) {
        ++answers;
        dialogs.confirm({u"Second"_s, std::nullopt, u"OK"_s, false}, [&](bool) { ++answers; });
    });
    advance(1);
    EXPECT_EQ(answers, 0);
    ASSERT_TRUE(dialogs.answerNext());
    EXPECT_FALSE(dialogs.answerNext()) << "the one open request is already being answered";
    clock.runDue();
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(dialogs.openCount(), 1);
    ASSERT_TRUE(dialogs.answerNext());
    clock.runDue();
    EXPECT_EQ(answers, 2);
    EXPECT_FALSE(dialogs.answerNext());
}

TEST(ScriptedDialogsLifetime, AnswersPendingWhenTheDialogsGoAreNeverCalled) {
    ManualClock clock;
    bool called = false;
    {
        Testing::ScriptedDialogs dialogs(clock);
        dialogs.confirm({u"Gone"_s, std::nullopt, u"OK"_s, false}, [&](bool) { called = true; });
    }
    clock.runDue();
    EXPECT_FALSE(called);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

} // namespace
