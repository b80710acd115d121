#include "Tavlo/UI/Shell/MessageBoxAlerts.h"

#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

const Alert question{
    u"Hide <b>Tavlo</b>'s tray icon?"_s, u"Keeps running & <i>listening</i>."_s, {u"Hide Icon"_s, u"Cancel"_s}};

// Runs the alert; `answer` gets the box once it shows and answers it.
std::optional<int> runAnswering(const Alert &alert, std::function<void(QMessageBox &)> answer) {
    bool answered = false;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        answered = true;
        answer(*box);
    });
    MessageBoxAlerts alerts;
    const std::optional<int> result = alerts.run(alert);
    EXPECT_TRUE(answered) << "no modal message box was shown";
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
        EXPECT_EQ(runAnswering(question, c.answer), c.expected);
    }
}

TEST(MessageBoxAlerts, ShowsItsTextsAsPlainTextInAnApplicationModalBox) {
    QStringList seen;
    Qt::WindowModality modality = Qt::NonModal;
    QList<Qt::TextFormat> formats;
    runAnswering(question, [&](QMessageBox &box) {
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
    const std::optional<int> result = runAnswering(alert, [&](QMessageBox &box) {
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

} // namespace
