#include "Tavlo/UI/Shell/MessageBoxAlerts.h"

#include "Testing/TaskRunner.h"

#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

const Alert question{
    u"Hide <b>Tavlo</b>'s tray icon?"_s, u"Keeps running & <i>listening</i>."_s, {u"Hide Icon"_s, u"Cancel"_s}};

// Opens the alert, which must return at once with the box shown and not yet answered; `answer`
// then gets the box and answers it, and the answer comes from the application's loop.
std::optional<int> openAnswering(const Alert &alert, const std::function<void(QMessageBox &)> &answer) {
    MessageBoxAlerts alerts;
    bool answered = false;
    std::optional<int> result;
    alerts.open(alert, [&](std::optional<int> choice) {
        answered = true;
        result = choice;
    });
    EXPECT_FALSE(answered) << "answered before the user chose";
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    EXPECT_TRUE(box && box->isVisible()) << "no modal message box was shown";
    if (!box)
        return std::nullopt;
    answer(*box);
    EXPECT_TRUE(Testing::waitUntil([&] { return answered; }, std::chrono::seconds(5))) << "no answer came";
    return result;
}

QPushButton *button(QMessageBox &box, const QString &title) {
    for (QAbstractButton *b : box.buttons())
        if (b->text() == title)
            return qobject_cast<QPushButton *>(b);
    return nullptr;
}

TEST(MessageBoxAlerts, AnswersTheIndexOfTheChosenButton) {
    struct Case {
        const char *name;
        std::function<void(QMessageBox &)> answer;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"the first button", [](QMessageBox &box) { button(box, u"Hide Icon"_s)->click(); }, 0},
        {"the second button", [](QMessageBox &box) { button(box, u"Cancel"_s)->click(); }, 1},
        {"Return takes the default", [](QMessageBox &box) { QTest::keyClick(&box, Qt::Key_Return); }, 0},
        {"Escape takes Cancel", [](QMessageBox &box) { QTest::keyClick(&box, Qt::Key_Escape); }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(openAnswering(question, c.answer), c.expected);
    }
}

TEST(MessageBoxAlerts, ShowsItsTextsAsPlainTextInAnApplicationModalBox) {
    QStringList seen;
    Qt::WindowModality modality = Qt::NonModal;
    QList<Qt::TextFormat> formats;
    openAnswering(question, [&](QMessageBox &box) {
        modality = box.windowModality();
        for (QLabel *label : box.findChildren<QLabel *>()) {
            if (label->text().isEmpty())
                continue;
            seen << label->text();
            formats << label->textFormat();
        }
        button(box, u"Cancel"_s)->click();
    });
    EXPECT_EQ(modality, Qt::ApplicationModal);
    EXPECT_TRUE(seen.contains(question.message)) << seen.join(u" | "_s).toStdString();
    EXPECT_TRUE(seen.contains(question.informativeText)) << seen.join(u" | "_s).toStdString();
    for (Qt::TextFormat format : formats)
        EXPECT_EQ(format, Qt::PlainText);
}

// The secure-input alert names the application that holds the keyboard in its "Quit" button.
TEST(MessageBoxAlerts, AnAmpersandInAButtonShowsAsWrittenAndMarksNoMnemonic) {
    const Alert alert{u"AT&T holds the keyboard."_s, QString(), {u"Quit AT&T"_s, u"Cancel"_s}};
    QString text;
    QKeySequence mnemonic(u"Alt+X"_s);
    const std::optional<int> result = openAnswering(alert, [&](QMessageBox &box) {
        QAbstractButton *quit = box.buttons().value(0);
        ASSERT_TRUE(quit);
        text = quit->text();
        mnemonic = quit->shortcut();
        button(box, u"Cancel"_s)->click();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(text, u"Quit AT&&T"_s) << "drawn as \"Quit AT&T\"";
    EXPECT_TRUE(mnemonic.isEmpty()) << mnemonic.toString().toStdString();
}

TEST(MessageBoxAlerts, BoxesStillOpenWhenTheAlertsGoCloseUnanswered) {
    bool answered = false;
    QPointer<QMessageBox> box;
    {
        MessageBoxAlerts alerts;
        alerts.open(question, [&](std::optional<int>) { answered = true; });
        box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
    }
    EXPECT_FALSE(box);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

} // namespace
