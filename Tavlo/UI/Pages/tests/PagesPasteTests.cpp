#include "Tavlo/UI/Pages/MainPages.h"
#include "Tavlo/UI/Shell/MainView.h"

#include "Tavlo/UI/Controls/PlaceholderTextEdit.h"
#include "Tavlo/UI/Controls/TextField.h"
#include "Tavlo/UI/Controls/tests/PasteProbe.h"
#include "Testing/UI/UiFixture.h"

#include <QPointer>

using namespace Qt::StringLiterals;
using Section = Navigation::Section;

namespace {

class PagesPasteTest : public Testing::UiFixture {};

// Every text box of every page, the transform editor's included: a paste whose clipboard item
// brings nothing (what a clipboard owner that didn't answer in time leaves) and drops of nothing.
TEST_F(PagesPasteTest, EveryTextControlOfTheMainWindowTakesAPasteOfNothingAsNothing) {
    MainView view(navigation, *settings, ui, MainPages::factories(navigation, *store, *settings, *transforms, ui));
    show(view, {1080, 720});
    // (pages are let go as others show: only live controls are remembered)
    QList<QPointer<QWidget>> probed;
    bool snippetBox = false, oneLineField = false, sampleBox = false;
    const auto probeAll = [&] {
        for (QWidget *control : PasteProbe::textControlsUnder(view)) {
            if (!control->isVisible() || probed.contains(control))
                continue;
            probed.append(control);
            snippetBox = snippetBox || control->objectName() == u"snippetEditor"_s;
            oneLineField = oneLineField || qobject_cast<TextField *>(control);
            sampleBox =
                sampleBox || (qobject_cast<QPlainTextEdit *>(control) && !qobject_cast<PlaceholderTextEdit *>(control));
            EXPECT_TRUE(PasteProbe::takesPastesOfNothingAsNothing(*control));
        }
    };
    for (const Section section : allCases<Section>()) {
        SCOPED_TRACE(toString(section).toStdString());
        navigation.setSection(section);
        settle();
        probeAll();
    }
    navigation.setSection(Section::transforms);
    navigation.setPendingEdit(u"polish"_s);
    settle();
    probeAll();

    // the kinds that crashed: the snippet box, the editor's sample and the one-line fields
    EXPECT_TRUE(snippetBox);
    EXPECT_TRUE(oneLineField);
    EXPECT_TRUE(sampleBox) << "the editor's sample";
}

} // namespace
