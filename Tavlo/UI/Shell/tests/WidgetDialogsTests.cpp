#include "Tavlo/UI/Shell/WidgetDialogs.h"

#include "Tavlo/UI/Controls/AppChooser.h"
#include "Testing/UI/UiFixture.h"

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class WidgetDialogsTest : public Testing::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        window = std::make_unique<QWidget>();
        show(*window, {480, 360});
        real = std::make_unique<WidgetDialogs>(window.get());
    }

    QMessageBox *box() const { return window ? window->findChild<QMessageBox *>() : nullptr; }
    QFileDialog *panel() const { return window ? window->findChild<QFileDialog *>() : nullptr; }

    static QPushButton *button(QMessageBox *box, const QString &text) {
        for (QAbstractButton *b : box->buttons()) {
            if (b->text() == text)
                return qobject_cast<QPushButton *>(b);
        }
        return nullptr;
    }

    std::unique_ptr<QWidget> window;
    std::unique_ptr<WidgetDialogs> real;
};

TEST_F(WidgetDialogsTest, AConfirmationShowsItsTitleAsTyped) {
    const QString title = u"Delete “<b>x</b>”?"_s;
    real->confirm({title, u"Tom & <i>Jerry</i>"_s, u"Delete"_s, true}, [](bool) {});
    settle();
    QMessageBox *shown = box();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->windowModality(), Qt::WindowModal);
    EXPECT_EQ(shown->text(), title);
    EXPECT_TRUE(auditPlainText(*shown));
    QStringList texts;
    for (const QLabel *label : shown->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(title)) << texts.join(u" | "_s).toStdString();
    EXPECT_TRUE(texts.contains(u"Tom & <i>Jerry</i>"_s)) << texts.join(u" | "_s).toStdString();

    QPushButton *action = button(shown, u"Delete"_s);
    ASSERT_TRUE(action);
    EXPECT_EQ(shown->buttonRole(action), QMessageBox::DestructiveRole);
    EXPECT_EQ(shown->buttons().size(), 2);
    EXPECT_NE(shown->defaultButton(), action) << "Return must not delete";
}

TEST_F(WidgetDialogsTest, AnAmpersandInTheActionMarksNoMnemonic) {
    real->confirm({u"Quit?"_s, std::nullopt, u"Quit AT&T"_s, false}, [](bool) {});
    settle();
    ASSERT_TRUE(box());
    QPushButton *action = button(box(), u"Quit AT&&T"_s);
    ASSERT_TRUE(action) << "shown as written";
    EXPECT_TRUE(action->shortcut().isEmpty()) << action->shortcut().toString().toStdString();
    box()->close();
}

TEST_F(WidgetDialogsTest, EachConfirmationIsAnsweredOnceWhicheverWayItEnds) {
    const std::tuple<const char *, std::function<void()>, bool> endings[] = {
        {"the action pressed", [this] { button(box(), u"Delete"_s)->click(); }, true},
        {"Cancel pressed", [this] { box()->button(QMessageBox::Cancel)->click(); }, false},
        {"the box closed", [this] { box()->close(); }, false},
        {"its window closed", [this] { window->close(); }, false},
        {"its window destroyed", [this] { window.reset(); }, false},
    };
    for (const auto &[name, end, expected] : endings) {
        SCOPED_TRACE(name);
        if (!window) {
            window = std::make_unique<QWidget>();
            real->setWindow(window.get());
        }
        show(*window, {480, 360});
        std::vector<bool> answers;
        real->confirm({u"Delete all history?"_s, std::nullopt, u"Delete"_s, true},
                      [&answers](bool accept) { answers.push_back(accept); });
        EXPECT_TRUE(answers.empty()) << "answered before confirm() returned";
        settle();
        ASSERT_TRUE(box());
        QPointer<QMessageBox> shown = box();
        end();
        settle();
        EXPECT_EQ(answers, std::vector<bool>{expected});
        EXPECT_FALSE(shown) << "the box stays after its answer";
    }
}

TEST_F(WidgetDialogsTest, TheOpenPanelAnswersWithTheChosenFilesOrNothing) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(u"sample.txt"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("text");
    file.close();

    std::vector<QStringList> answers;
    real->chooseFiles({{u"Text (*.txt *.md)"_s}, true}, [&](QStringList paths) { answers.push_back(paths); });
    EXPECT_TRUE(answers.empty());
    settle();
    QFileDialog *shown = panel();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(shown->nameFilters(), QStringList{u"Text (*.txt *.md)"_s});
    // what the panel's accept() does once its own checks passed (they read the folder on a thread)
    emit shown->filesSelected({path});
    static_cast<QDialog *>(shown)->done(QDialog::Accepted);
    settle();
    EXPECT_EQ(answers, (std::vector<QStringList>{{path}}));

    real->chooseFiles({}, [&](QStringList paths) { answers.push_back(paths); });
    settle();
    ASSERT_TRUE(panel());
    EXPECT_EQ(panel()->fileMode(), QFileDialog::ExistingFile);
    panel()->reject();
    settle();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[1].isEmpty());

    real->chooseFiles({}, [&](QStringList paths) { answers.push_back(paths); });
    settle();
    window.reset();
    settle();
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_TRUE(answers[2].isEmpty());
}

TEST_F(WidgetDialogsTest, TheAppChooserAnswersWithTheChosenIdsOrNothing) {
    const AppRequest request{{{u"XTerm"_s, u"XTerm"_s, {}, {}}, {u"gedit"_s, u"Text Editor"_s, {}, {}}}};
    std::vector<QStringList> answers;
    real->chooseApps(request, [&](QStringList ids) { answers.push_back(ids); });
    EXPECT_TRUE(answers.empty());
    settle();
    auto *chooser = window->findChild<AppChooser *>();
    ASSERT_TRUE(chooser);
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_EQ(chooser->windowModality(), Qt::WindowModal);
    chooser->list()->item(1)->setSelected(true);
    chooser->list()->item(0)->setSelected(true);
    chooser->accept();
    settle();
    EXPECT_EQ(answers, (std::vector<QStringList>{{u"XTerm"_s, u"gedit"_s}}));

    // Cancel, then a window that goes with the chooser open: nothing chosen, each answered once.
    real->chooseApps(request, [&](QStringList ids) { answers.push_back(ids); });
    settle();
    chooser = window->findChild<AppChooser *>();
    ASSERT_TRUE(chooser);
    chooser->list()->item(0)->setSelected(true);
    chooser->reject();
    settle();
    real->chooseApps(request, [&](QStringList ids) { answers.push_back(ids); });
    settle();
    window.reset();
    settle();
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_TRUE(answers[1].isEmpty());
    EXPECT_TRUE(answers[2].isEmpty());
}

} // namespace
