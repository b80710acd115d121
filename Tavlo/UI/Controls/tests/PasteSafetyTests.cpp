#include "Tavlo/UI/Controls/PlaceholderTextEdit.h"
#include "Tavlo/UI/Controls/PlainTextEdit.h"
#include "Tavlo/UI/Controls/TextField.h"

#include "Tavlo/UI/Controls/tests/PasteProbe.h"

#include <QApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

struct ControlCase {
    const char *name;
    std::function<QWidget *(QWidget *parent)> make;

    friend void PrintTo(const ControlCase &c, std::ostream *os) { *os << c.name; }
};

class PasteSafetyTest : public ::testing::TestWithParam<ControlCase> {};

TEST_P(PasteSafetyTest, APasteOrDropThatBringsNoDataLeavesTheTextAsItWas) {
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    QWidget *control = GetParam().make(&window);
    column->addWidget(control);
    window.resize(300, 160);
    window.show();
    QApplication::setActiveWindow(&window);

    EXPECT_TRUE(PasteProbe::takesPastesOfNothingAsNothing(*control));
}

INSTANTIATE_TEST_SUITE_P(Controls, PasteSafetyTest,
                         ::testing::Values(ControlCase{"PlainTextEdit",
                                                       [](QWidget *parent) {
                                                           auto *edit = new PlainTextEdit(parent);
                                                           edit->setPlainText(u"kept"_s);
                                                           return edit;
                                                       }},
                                           ControlCase{"PlaceholderTextEdit",
                                                       [](QWidget *parent) {
                                                           auto *edit = new PlaceholderTextEdit(parent);
                                                           edit->setPlaceholder(u"Say something"_s);
                                                           edit->setPlainText(u"kept"_s);
                                                           return edit;
                                                       }},
                                           ControlCase{"EmptyPlaceholderTextEdit",
                                                       [](QWidget *parent) { return new PlaceholderTextEdit(parent); }},
                                           ControlCase{"TextField",
                                                       [](QWidget *parent) {
                                                           auto *field = new TextField(parent);
                                                           field->setText(u"kept"_s);
                                                           return field;
                                                       }}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(PasteSafety, APasteThatBringsTextStillPastesIt) {
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *edit = new PlaceholderTextEdit(&window);
    auto *field = new TextField(&window);
    column->addWidget(edit);
    column->addWidget(field);
    window.show();
    QApplication::setActiveWindow(&window);
    for (QWidget *control : {static_cast<QWidget *>(edit), static_cast<QWidget *>(field)}) {
        control->setFocus();
        auto *data = new QMimeData;
        data->setText(u"pasted"_s);
        QGuiApplication::clipboard()->setMimeData(data);
        QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
        QApplication::sendEvent(control, &paste);
        EXPECT_EQ(PasteProbe::textOf(*control), u"pasted"_s) << control->metaObject()->className();
    }
    QGuiApplication::clipboard()->clear();
}

} // namespace
