#include "Platform/KeyCodes.h"
#include "Tavlo/UI/Controls/InkButton.h"
#include "Tavlo/UI/Controls/PlaceholderTextEdit.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/Switch.h"
#include "Tavlo/UI/Controls/TextField.h"
#include "Tavlo/UI/Controls/tests/ThemeFixture.h"
#include "Tavlo/UI/Pages/Transforms/ShortcutRecorder.h"
#include "Tavlo/UI/Pages/Transforms/TransformSections.h"
#include "Testing/UI/UiFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The sections over a draft, with a setDraft that stores the draft as the editor does and keeps
// every value it was handed.
class TransformSectionsTest : public Testing::UiFixture {
protected:
    void TearDown() override {
        sections.reset();
        settle();
        UiFixture::TearDown();
    }

    TransformSections &open(const Transform &draft, QSize size = {560, 900}) {
        sections = std::make_unique<TransformSections>(
            *store, draft,
            [this](Transform next) {
                drafts.push_back(next);
                store->update(next);
            },
            ui);
        show(*sections, size);
        return *sections;
    }

    Transform custom(const QString &name = u"Formal"_s) {
        Transform t = Transform::custom(name, std::nullopt);
        store->update(t);
        return t;
    }

    // The audit of every section but the shortcut's: the recorder's symbol is a pixmap label of
    // its own, left as its author made it.
    ::testing::AssertionResult auditSections() const {
        for (QWidget *box : sections->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (box == sections->recorder()->parentWidget())
                continue;
            if (::testing::AssertionResult audit = auditPlainText(*box); !audit)
                return audit;
        }
        return ::testing::AssertionSuccess();
    }

    // No focus ring and no caret, which blinks, in a golden.
    void noFocus() {
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        settle();
    }

    static void type(QWidget *widget, const QString &text) {
        widget->setFocus();
        QTest::keyClicks(widget, text);
    }

    std::unique_ptr<TransformSections> sections;
    std::vector<Transform> drafts;
};

TEST_F(TransformSectionsTest, ShowsTheSectionsOfTheKind) {
    const struct {
        const char *name;
        Transform draft;
        QStringList titles;
    } cases[] = {
        {"polish", Transform::polish(), {u"Shortcut"_s, u"Rules"_s, u"Instructions"_s, u"Your writing"_s}},
        {"prompt engineer", Transform::promptEngineer(), {u"Shortcut"_s, u"Instructions"_s, u"Your writing"_s}},
        {"custom", custom(), {u"Name"_s, u"Shortcut"_s, u"Prompt"_s, u"Your writing"_s}},
    };
    for (const auto &c : cases) {
        open(c.draft);
        EXPECT_EQ(sections->sectionTitles(), c.titles) << c.name;
        const bool isCustom = c.draft.kind == Transform::Kind::custom;
        EXPECT_EQ(sections->nameField() != nullptr, isCustom) << c.name;
        EXPECT_EQ(sections->ruleSwitches().size(), c.draft.kind == Transform::Kind::polish ? 7 : 0) << c.name;
        EXPECT_EQ(sections->instructionsBox()->placeholder(),
                  isCustom ? u"Make it formal and friendly, under 100 words"_s : u"Use British spelling"_s)
            << c.name;
        EXPECT_EQ(sections->instructionsBox()->height(), isCustom ? 150 : 80) << c.name;
        EXPECT_TRUE(auditSections()) << c.name;
    }
}

TEST_F(TransformSectionsTest, ARuleSwitchIsStoredAtOnce) {
    open(Transform::polish());
    Switch *tone = sections->ruleSwitches()[qsizetype(Polish::Rule::tone)];
    ASSERT_EQ(tone->accessibleName(), u"Keep my tone"_s);
    ASSERT_TRUE(tone->value());

    QTest::mouseClick(tone, Qt::LeftButton);
    EXPECT_FALSE(store->transform(u"polish"_s)->rules.contains(Polish::Rule::tone));
    EXPECT_EQ(store->transform(u"polish"_s)->rules.size(), Transform::polish().rules.size() - 1);

    QTest::mouseClick(tone, Qt::LeftButton);
    EXPECT_EQ(store->transform(u"polish"_s)->rules, Transform::polish().rules);
    EXPECT_EQ(drafts.size(), 2u);
}

TEST_F(TransformSectionsTest, TheShortcutRuleRefusesTakenKeysAndEditChords) {
    const Transform mine = custom();
    const auto chord = [](std::uint16_t code, int modifiers, const QString &key) {
        return Shortcut{code, modifiers, key};
    };
    const struct {
        const char *name;
        Shortcut candidate;
        std::optional<QString> refusal;
    } cases[] = {
        {"held by Prompt Engineer", chord(19, Shortcut::option, u"2"_s), u"Used by Prompt Engineer"_s},
        {"the changes shortcut", Shortcut::viewChanges(), u"Used by View changes"_s},
        {"Ctrl+C", chord(KeyCodes::c, Shortcut::control, u"C"_s), u"Used by copy and paste"_s},
        {"Ctrl+X", chord(7, Shortcut::control, u"X"_s), u"Used by copy and paste"_s},
        {"Ctrl+A", chord(KeyCodes::a, Shortcut::control, u"A"_s), u"Used by copy and paste"_s},
        {"Ctrl+Shift+V", chord(KeyCodes::v, Shortcut::control | Shortcut::shift, u"V"_s), u"Used by copy and paste"_s},
        {"Ctrl+Shift+Z", chord(KeyCodes::z, Shortcut::control | Shortcut::shift, u"Z"_s), u"Used by copy and paste"_s},
        {"Ctrl+Alt+C", chord(KeyCodes::c, Shortcut::control | Shortcut::option, u"C"_s), std::nullopt},
        {"Ctrl+Shift+A", chord(KeyCodes::a, Shortcut::control | Shortcut::shift, u"A"_s), std::nullopt},
        {"Alt+3, free", chord(20, Shortcut::option, u"3"_s), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TransformSections::refusal(*store, c.candidate, mine.id), c.refusal) << c.name;
    // its own shortcut is no conflict
    EXPECT_EQ(TransformSections::refusal(*store, *Transform::polish().shortcut, u"polish"_s), std::nullopt);
}

TEST_F(TransformSectionsTest, TheRecorderShowsARefusalAndKeepsRecording) {
    open(custom());
    ShortcutRecorder *recorder = sections->recorder();
    QTest::mouseClick(recorder->row(), Qt::LeftButton);
    ASSERT_TRUE(recorder->isRecording());

    QTest::keyClick(recorder, Qt::Key_2, Qt::AltModifier);
    EXPECT_EQ(recorder->message(), u"Used by Prompt Engineer"_s);
    EXPECT_TRUE(recorder->isRecording());
    QTest::keyClick(recorder, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(recorder->message(), u"Used by copy and paste"_s);
    EXPECT_TRUE(drafts.empty());

    QTest::keyClick(recorder, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(recorder->isRecording());
    ASSERT_EQ(drafts.size(), 1u);
    ASSERT_TRUE(drafts.back().shortcut);
    EXPECT_EQ(drafts.back().shortcut->modifiers, Shortcut::control | Shortcut::option);
    EXPECT_EQ(drafts.back().shortcut->keyCode, KeyCodes::c);
}

TEST_F(TransformSectionsTest, AddStoresTheTrimmedSampleAndEmptiesTheBox) {
    open(custom());
    PlaceholderTextEdit *box = sections->newExampleBox();
    EXPECT_FALSE(sections->addButton()->isEnabled());
    box->setPlainText(u"  \n \t"_s);
    EXPECT_FALSE(sections->addButton()->isEnabled()) << "spaces and line breaks only";

    box->setPlainText(u"  text \n"_s);
    ASSERT_TRUE(sections->addButton()->isEnabled());
    QTest::mouseClick(sections->addButton(), Qt::LeftButton, {}, sections->addButton()->rect().center());
    EXPECT_EQ(drafts.back().examples, QStringList{u"text"_s});
    EXPECT_EQ(store->transform(drafts.back().id)->examples, QStringList{u"text"_s});
    EXPECT_TRUE(box->toPlainText().isEmpty());
    EXPECT_FALSE(sections->addButton()->isEnabled());
    ASSERT_EQ(sections->exampleRows().size(), 1);
}

TEST_F(TransformSectionsTest, UploadsAddTheReadableFilesInOrderAndRemoveGoesByPosition) {
    QTemporaryDir dir;
    const auto file = [&](const QString &name, const QByteArray &bytes) {
        QFile out(dir.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    };
    const QStringList paths = {file(u"one.txt"_s, "first"), file(u"skip.txt"_s, "caf\xe9"), file(u"two.md"_s, "second"),
                               file(u"three.rtf"_s, "{\\rtf1 third\\par}")};
    dialogs.queueFiles(paths);
    open(custom());
    QTest::mouseClick(sections->uploadButton(), Qt::LeftButton);
    ASSERT_EQ(dialogs.requests().size(), 1u);
    ASSERT_TRUE(dialogs.requests()[0].files);
    EXPECT_TRUE(dialogs.requests()[0].files->multiple);
    EXPECT_EQ(dialogs.requests()[0].files->nameFilters, QStringList{u"*.txt *.text *.md *.markdown *.rtf"_s});
    settle();
    clock.advanceSeconds(0);
    settle();

    const QStringList three = {u"first"_s, u"second"_s, u"third\n"_s};
    ASSERT_EQ(store->transform(drafts.back().id)->examples, three);
    ASSERT_EQ(sections->exampleRows().size(), 3);

    QWidget *remove = sections->removeButton(1);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->toolTip(), u"Remove"_s);
    QTest::mouseClick(remove, Qt::LeftButton);
    settle();
    EXPECT_EQ(store->transform(drafts.back().id)->examples, (QStringList{u"first"_s, u"third\n"_s}));
    ASSERT_EQ(sections->exampleRows().size(), 2);
    const auto texts = sections->exampleRows()[1]->findChildren<PlainLabel *>();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts[0]->fullText(), u"third\n"_s);
}

TEST_F(TransformSectionsTest, PlaceholdersGoWithTheFirstCharacter) {
    open(custom());
    for (PlaceholderTextEdit *box : {sections->instructionsBox(), sections->newExampleBox()}) {
        EXPECT_TRUE(box->placeholderLabel()->isVisible());
        type(box, u"x"_s);
        EXPECT_FALSE(box->placeholderLabel()->isVisible());
        QTest::keyClick(box, Qt::Key_Backspace);
        EXPECT_TRUE(box->placeholderLabel()->isVisible());
    }
    // typing into the prompt stores it, the emptied box as well
    EXPECT_EQ(drafts.size(), 2u);
    EXPECT_EQ(drafts.front().instructions, u"x"_s);
    EXPECT_TRUE(drafts.back().instructions.isEmpty());
}

TEST_F(TransformSectionsTest, ADraftFromElsewhereUpdatesTheFieldsInPlace) {
    Transform draft = custom();
    open(draft);
    TextField *name = sections->nameField();
    PlaceholderTextEdit *instructions = sections->instructionsBox();
    type(name, u"!"_s);
    ASSERT_EQ(drafts.back().name, u"Formal!"_s);

    draft = drafts.back();
    draft.instructions = u"Be brief"_s;
    draft.examples = {u"a"_s, u"b"_s};
    sections->showDraft(draft);
    EXPECT_EQ(sections->nameField(), name);
    EXPECT_EQ(sections->instructionsBox(), instructions);
    EXPECT_EQ(instructions->toPlainText(), u"Be brief"_s);
    EXPECT_EQ(name->text(), u"Formal!"_s);
    EXPECT_EQ(sections->exampleRows().size(), 2);
    EXPECT_EQ(drafts.size(), 1u) << "showing a draft hands nothing back";
}

TEST_F(TransformSectionsTest, SamplesShowAsPlainText) {
    Transform draft = custom(hostile());
    draft.examples = {hostile()};
    store->update(draft);
    open(draft);
    EXPECT_EQ(sections->nameField()->text(), hostile());
    EXPECT_TRUE(auditSections());
}

TEST_F(TransformSectionsTest, LooksAsDesigned) {
    Transform polish = Transform::polish();
    polish.examples = {u"Thanks for the notes. I moved the launch to Thursday so the team has time to test."_s};
    open(polish, {560, 820});
    noFocus();
    expectGolden(render(*sections), u"transform-sections-polish-light"_s);
    QApplication::setPalette(ThemeTesting::darkPalette());
    settle();
    expectGolden(render(*sections), u"transform-sections-polish-dark"_s);
    ASSERT_TRUE(ImageCompare::pinTestFont());

    Transform mine = custom(u"Friendly reply"_s);
    mine.instructions = u"Answer warmly and briefly."_s;
    mine.shortcut = Shortcut{20, Shortcut::option, u"3"_s};
    store->update(mine);
    open(mine, {560, 560});
    noFocus();
    expectGolden(render(*sections), u"transform-sections-custom-light"_s);
    QApplication::setPalette(ThemeTesting::darkPalette());
    settle();
    expectGolden(render(*sections), u"transform-sections-custom-dark"_s);
}

} // namespace
