#include "Tavlo/UI/Pages/Transforms/TransformEditor.h"

#include "EngineKit/MemoryKeychain.h"
#include "EngineKit/TavloService.h"
#include "Tavlo/UI/Controls/InkButton.h"
#include "Tavlo/UI/Controls/KeyCaps.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/Popover.h"
#include "Tavlo/UI/Controls/QuietButton.h"
#include "Tavlo/UI/Controls/SheetHost.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/tests/ThemeFixture.h"
#include "Tavlo/UI/Pages/Transforms/IconPicker.h"
#include "Testing/Network/FakeBackend.h"
#include "Testing/TaskRunner.h"
#include "Testing/UI/UiFixture.h"
#include "TransformKit/Polish.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Service = TavloService::ServiceError;

// A window with the editor presented in its sheet host, as the Transforms page shows it.
class TransformEditorTest : public Testing::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        window = std::make_unique<QWidget>();
        new QVBoxLayout(window.get());
        show(*window, {TransformEditor::width + 40, TransformEditor::height + 40});
        QObject::connect(store.get(), &AppStore::settingsChanged, [this] { ++settingsChanges; });
    }
    void TearDown() override {
        window.reset();
        UiFixture::TearDown();
    }

    SheetHost &host() { return SheetHost::of(window.get()); }

    TransformEditor &open(const Transform &draft, TransformController *controller = nullptr) {
        editor = new TransformEditor(
            *store, controller ? *controller : *transforms, draft,
            [this] {
                ++closes;
                host().dismiss();
            },
            ui);
        host().present(editor, {});
        settle();
        return *editor;
    }

    // A transform of the user's with something to run.
    Transform custom(const QString &name = u"Tone"_s) {
        Transform t = Transform::custom(name);
        t.instructions = u"Make it warmer"_s;
        store->update(t);
        settingsChanges = 0;
        return t;
    }

    void press(QAbstractButton *button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        settle();
    }

    std::optional<QByteArray> settingsFile() const {
        QFile file(store->folder() + u"/settings.json"_s);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }
    QStringList storedIDs() const {
        QStringList ids;
        for (const Transform &t : store->settings().transforms)
            ids.append(t.id);
        return ids;
    }
    QStringList savedIDs() const {
        QStringList ids;
        const std::optional<QByteArray> bytes = settingsFile();
        if (!bytes)
            return ids;
        for (const auto &value : QJsonDocument::fromJson(*bytes).object().value(u"transforms"_s).toArray())
            ids.append(value.toObject().value(u"id"_s).toString());
        return ids;
    }

    // The highlighted stretches of the shown result.
    QStringList highlighted() const {
        QStringList marked;
        for (QTextBlock block = editor->resultView()->document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                if (it.fragment().charFormat().background().style() != Qt::NoBrush)
                    marked.append(it.fragment().text());
            }
        }
        return marked;
    }

    std::unique_ptr<QWidget> window;
    QPointer<TransformEditor> editor;
    int closes = 0;
    int settingsChanges = 0;
};

} // namespace

TEST_F(TransformEditorTest, DoneWithoutAChangeWritesNothingAndEachChangeIsOneUpdate) {
    const Transform polish = *store->transform(Transform::polish().id);
    const std::optional<QByteArray> before = settingsFile();
    open(polish);
    EXPECT_EQ(editor->sample(), TransformEditor::sampleText(Transform::Kind::polish));
    press(editor->doneButton());
    EXPECT_EQ(closes, 1);
    advance(1.0);
    settle();
    EXPECT_EQ(settingsChanges, 0);
    EXPECT_EQ(settingsFile(), before);
    EXPECT_TRUE(editor.isNull()) << "the sheet ended with Done";

    open(polish);
    Transform typed = editor->draft();
    typed.instructions += u"U"_s;
    editor->setDraft(typed);
    editor->setDraft(typed); // the same value again: no write
    EXPECT_EQ(settingsChanges, 1);
    EXPECT_EQ(store->transform(polish.id), typed);
}

TEST_F(TransformEditorTest, ChoosingAnIconStoresNoneForTheKindsDefaultAndClosesThePicker) {
    Transform polish = *store->transform(Transform::polish().id);
    polish.icon = u"leaf"_s;
    store->update(polish);
    struct Case {
        QString chosen;
        std::optional<QString> stored;
    };
    for (const Case &c : {Case{u"wand.and.stars"_s, std::nullopt}, Case{u"star"_s, u"star"_s}}) {
        SCOPED_TRACE(c.chosen.toStdString());
        open(*store->transform(polish.id));
        press(editor->iconButton());
        ASSERT_TRUE(editor->isChoosingIcon());
        QPointer<Popover> popover = editor->iconPopover();
        ASSERT_FALSE(popover.isNull());
        auto *picker = qobject_cast<IconPicker *>(popover->content());
        ASSERT_NE(picker, nullptr);
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->cellRect(c.chosen).center().toPoint());
        settle();
        EXPECT_EQ(store->transform(polish.id)->icon, c.stored);
        EXPECT_FALSE(editor->isChoosingIcon());
        EXPECT_TRUE(popover.isNull());
        press(editor->doneButton());
    }
}

TEST_F(TransformEditorTest, PreviewTakesAPressOnlyWithARunnableDraftAndASample) {
    Transform blank = custom(u"Blank"_s);
    blank.instructions = u" \n "_s;
    struct Case {
        const char *what;
        bool blankInstructions;
        QString sample;
        bool enabled;
    };
    for (const Case &c : {
             Case{"line breaks count", false, u"\n\n"_s, true},
             Case{"spaces and tabs don't", false, u"  \t "_s, false},
             Case{"blank instructions", true, u"hello"_s, false},
         }) {
        SCOPED_TRACE(c.what);
        open(c.blankInstructions ? blank : *store->transform(Transform::polish().id));
        editor->sampleEditor()->setPlainText(c.sample);
        EXPECT_EQ(editor->sample(), c.sample);
        EXPECT_EQ(editor->previewButton()->isEnabled(), c.enabled);
        press(editor->doneButton());
    }

    open(*store->transform(Transform::polish().id));
    service->standingTransform = Testing::Answer<QString>::with(u"Hi"_s).heldBack();
    press(editor->previewButton());
    EXPECT_TRUE(editor->isPreviewing());
    EXPECT_FALSE(editor->previewButton()->isEnabled()) << "while previewing";
    EXPECT_NE(editor->previewButton()->leading(), nullptr) << "the wave in the button";
    service->release();
    settle();
    EXPECT_FALSE(editor->isPreviewing());
    EXPECT_TRUE(editor->previewButton()->isEnabled());
    EXPECT_EQ(editor->previewButton()->leading(), nullptr);
}

TEST_F(TransformEditorTest, ThePreviewAsksWithTheSettingsAndTheDraftsOwnMessages) {
    AppStore::Settings s = store->settings();
    s.dictionary = QStringList{u"Kubernetes"_s};
    store->setSettings(s);
    struct Case {
        Transform draft;
        bool dictationPass;
    };
    for (const Case &c : {Case{*store->transform(Transform::polish().id), false}, Case{Transform::emojiOnly(), true}}) {
        SCOPED_TRACE(c.draft.name.toStdString());
        service->calls.clear();
        open(c.draft);
        press(editor->previewButton());
        settle();
        ASSERT_EQ(service->count(u"transform"_s), 1);
        const auto &call = service->calls.last();
        EXPECT_TRUE(call.system.contains(u"Kubernetes"_s));
        EXPECT_EQ(call.user, c.draft.user(editor->sample()));
        EXPECT_EQ(call.writeIn, std::nullopt);
        EXPECT_EQ(call.dictationPass, c.dictationPass);
        press(editor->doneButton());
    }
}

TEST_F(TransformEditorTest, AFailureOrAnEmptyReplyShowsItsSentenceAndKeepsTheResult) {
    open(*store->transform(Transform::polish().id));
    const QString sample = editor->sample();
    const QString first = sample + u" Thanks"_s;
    struct Case {
        const char *what;
        Testing::Answer<QString> answer;
        QString error;
    };
    service->transformAnswers.push_back(Testing::Answer<QString>::with(first));
    press(editor->previewButton());
    ASSERT_EQ(editor->preview(), Polish::finish(first, sample));
    for (const Case &c : {
             Case{"signed out", Testing::Answer<QString>::failing(Service::signedOut()),
                  u"sign in to Tavlo in Settings"_s},
             Case{"empty reply", Testing::Answer<QString>::with(u"  \n"_s), Polish::emptyReplyDescription()},
         }) {
        SCOPED_TRACE(c.what);
        service->transformAnswers.push_back(c.answer);
        press(editor->previewButton());
        EXPECT_EQ(editor->previewError(), c.error);
        EXPECT_TRUE(editor->errorLabel()->isVisible());
        EXPECT_TRUE(editor->errorLabel()->fullText().contains(c.error));
        EXPECT_EQ(editor->preview(), Polish::finish(first, sample)) << "the previous result stays";
        EXPECT_TRUE(editor->resultView()->isVisible());
        EXPECT_TRUE(editor->previewButton()->isEnabled());
    }
    // the next run clears the error
    service->transformAnswers.push_back(Testing::Answer<QString>::with(first));
    press(editor->previewButton());
    EXPECT_EQ(editor->previewError(), std::nullopt);
    EXPECT_FALSE(editor->errorLabel()->isVisible());
}

TEST_F(TransformEditorTest, TheResultMarksOnlyAddedWordsAndThePencilBringsTheSampleBack) {
    open(*store->transform(Transform::polish().id));
    editor->sampleEditor()->setPlainText(u"we should check the numbers before friday"_s);
    struct Case {
        QString reply;
        QStringList marked;
    };
    for (const Case &c : {
             Case{u"we should check the numbers"_s, {}},
             Case{u"we should double check the numbers before Friday"_s, {u"double"_s, u"Friday"_s}},
         }) {
        SCOPED_TRACE(c.reply.toStdString());
        service->transformAnswers.push_back(Testing::Answer<QString>::with(c.reply));
        press(editor->previewButton());
        ASSERT_TRUE(editor->resultView()->isVisible());
        EXPECT_EQ(editor->resultView()->toPlainText(), *editor->preview());
        EXPECT_EQ(highlighted(), c.marked);
        press(editor->editSampleButton());
        EXPECT_EQ(editor->preview(), std::nullopt);
        EXPECT_TRUE(editor->sampleEditor()->isVisible());
        EXPECT_FALSE(editor->editSampleButton()->isVisible());
        EXPECT_EQ(editor->sampleEditor()->toPlainText(), u"we should check the numbers before friday"_s);
    }
}

TEST_F(TransformEditorTest, ResultRunsLeaveRemovedWordsOutAndTrailingSpaceUnmarked) {
    using Kind = WordDiff::Kind;
    using Run = TransformEditor::ResultRun;
    const QList<WordDiff::Segment> segments{
        {Kind::same, u"we "_s}, {Kind::removed, u"gonna "_s}, {Kind::added, u"will\n "_s}, {Kind::same, u"go"_s}};
    EXPECT_EQ(TransformEditor::resultRuns(segments),
              (QList<Run>{{u"we "_s, false}, {u"will"_s, true}, {u"\n go"_s, false}}));
}

TEST_F(TransformEditorTest, AHostileReplyAndErrorShowAsPlainText) {
    open(*store->transform(Transform::polish().id));
    service->transformAnswers.push_back(Testing::Answer<QString>::with(hostile()));
    press(editor->previewButton());
    EXPECT_EQ(editor->resultView()->toPlainText(), Polish::finish(hostile(), editor->sample()));
    service->transformAnswers.push_back(Testing::Answer<QString>::failing(Service::refused(hostile())));
    press(editor->previewButton());
    ASSERT_TRUE(editor->previewError().has_value());
    EXPECT_TRUE(editor->previewError()->contains(u"<b>Tom</b>"_s));
    EXPECT_TRUE(auditPlainText(*editor));
}

TEST_F(TransformEditorTest, DeleteConfirmedRemovesTheTransformForGood) {
    const Transform tone = custom();
    open(tone);
    EXPECT_EQ(editor->resetButton(), nullptr);
    dialogs.setHolding(true);
    dialogs.queueConfirmation(true);
    press(editor->deleteButton());
    EXPECT_TRUE(editor->isConfirmingDelete());
    ASSERT_FALSE(dialogs.confirmations().empty());
    EXPECT_EQ(dialogs.confirmations().back(), (Confirmation{u"Delete “Tone”?"_s, std::nullopt, u"Delete"_s, true}));
    ASSERT_TRUE(dialogs.answerNext());
    clock.runDue();
    EXPECT_FALSE(storedIDs().contains(tone.id));
    EXPECT_EQ(closes, 1);
    // a late edit, as from a field that finishes editing while the sheet goes
    ASSERT_FALSE(editor.isNull()) << "deleted on a later turn";
    Transform late = editor->draft();
    late.name = u"Tone!"_s;
    editor->setDraft(late);
    settle();
    EXPECT_TRUE(editor.isNull());
    advance(1.0);
    settle();
    EXPECT_FALSE(storedIDs().contains(tone.id));
    EXPECT_TRUE(savedIDs().contains(Transform::polish().id));
    EXPECT_FALSE(savedIDs().contains(tone.id));
}

TEST_F(TransformEditorTest, DeleteCancelledKeepsTheTransform) {
    const Transform tone = custom();
    open(tone);
    dialogs.setHolding(true);
    dialogs.queueConfirmation(false);
    press(editor->deleteButton());
    EXPECT_TRUE(editor->isConfirmingDelete());
    ASSERT_TRUE(dialogs.answerNext());
    clock.runDue();
    EXPECT_FALSE(editor->isConfirmingDelete());
    EXPECT_TRUE(storedIDs().contains(tone.id));
    EXPECT_EQ(closes, 0);
}

TEST_F(TransformEditorTest, APreviewThatEndsAfterTheEditorClosedWritesNothing) {
    open(*store->transform(Transform::polish().id));
    service->standingTransform = Testing::Answer<QString>::with(u"Later"_s).heldBack();
    press(editor->previewButton());
    ASSERT_EQ(service->heldCount(), 1);
    press(editor->doneButton());
    ASSERT_TRUE(editor.isNull());
    EXPECT_TRUE(service->release());
    settle();
    advance(1.0);
    EXPECT_EQ(settingsChanges, 0);
}

TEST_F(TransformEditorTest, ResetPutsTheShippedVersionBackWithoutAShortcutSomeoneElseHolds) {
    const Transform shipped = Transform::polish();
    open(*store->transform(shipped.id));
    EXPECT_EQ(editor->deleteButton(), nullptr);
    ASSERT_NE(editor->resetButton(), nullptr);
    EXPECT_FALSE(editor->resetButton()->isEnabled()) << "nothing differs yet";
    Transform changed = editor->draft();
    changed.instructions = u"Use British spelling"_s;
    changed.shortcut.reset();
    editor->setDraft(changed);
    EXPECT_TRUE(editor->resetButton()->isEnabled());
    press(editor->resetButton());
    EXPECT_EQ(editor->draft(), shipped);
    EXPECT_EQ(store->transform(shipped.id), shipped);
    EXPECT_FALSE(editor->resetButton()->isEnabled());

    // someone else took Alt+1 meanwhile
    editor->setDraft(changed);
    store->update(Transform::custom(u"Mine"_s, shipped.shortcut));
    press(editor->resetButton());
    Transform expected = shipped;
    expected.shortcut.reset();
    EXPECT_EQ(store->transform(shipped.id), expected);
    EXPECT_EQ(store->restoredBuiltIn(changed), expected);
    EXPECT_FALSE(editor->resetButton()->isEnabled());
    EXPECT_EQ(editor->keyCaps()->shortcut(), std::nullopt);
}

TEST_F(TransformEditorTest, TheTitleIsTheNameAsItStands) {
    struct Case {
        QString name, shown;
    };
    for (const Case &c : {Case{u""_s, u"New transform"_s}, Case{u"   "_s, u"   "_s}, Case{u"Tone"_s, u"Tone"_s}}) {
        open(Transform::custom(c.name));
        EXPECT_EQ(editor->titleLabel()->fullText(), c.shown);
        press(editor->doneButton());
    }
}

TEST_F(TransformEditorTest, LooksWithASampleAndWithAResult) {
    store->update(Transform::polish());
    auto standalone = std::make_unique<TransformEditor>(
        *store, *transforms, *store->transform(Transform::polish().id), [] {}, ui);
    show(*standalone, standalone->size());
    expectGolden(render(*standalone), u"transform-editor-sample"_s);
    QApplication::setPalette(ThemeTesting::darkPalette());
    settle();
    expectGolden(render(*standalone), u"transform-editor-sample-dark"_s);
    ASSERT_TRUE(ImageCompare::pinTestFont());
    settle();

    service->transformAnswers.push_back(Testing::Answer<QString>::with(
        u"Hey, about the deck: I added some slides, but I'm not sure they fit with your part. It seems long, so maybe "
        u"we should remove the market trends section? I can look at it again tonight if you want. Also, the pricing "
        u"slide might be wrong because the data changed, so we should check before sending it to the board."_s));
    QTest::mouseClick(standalone->previewButton(), Qt::LeftButton, {}, standalone->previewButton()->rect().center());
    settle();
    ASSERT_TRUE(standalone->preview().has_value());
    expectGolden(render(*standalone), u"transform-editor-result"_s);
    QApplication::setPalette(ThemeTesting::darkPalette());
    settle();
    expectGolden(render(*standalone), u"transform-editor-result-dark"_s);
}

// The preview through the real client against a backend on this computer.
TEST_F(TransformEditorTest, PreviewsThroughTheBackend) {
    Testing::FakeBackend backend;
    backend.addSession(u"session-token"_s, {u"ada@example.com"_s, u"Ada"_s, u"google"_s});
    backend.rewrite = [](const QJsonObject &body) {
        return body.value(u"user"_s).toString().contains(u"deck"_s) ? u"The deck is ready."_s : u"?"_s;
    };
    MemoryKeychain keychain;
    keychain.setItem(TavloService::sessionService, QByteArrayLiteral("session-token"));
    TavloService client(backend.url(), keychain, clock);
    TransformController controller(*store, indicator, changes, client, desktop, clock, notifications);
    AppStore::Settings s = store->settings();
    s.dictionary = QStringList{u"Kubernetes"_s};
    store->setSettings(s);

    open(*store->transform(Transform::polish().id), &controller);
    press(editor->previewButton());
    ASSERT_TRUE(Testing::waitUntil([&] { return !editor->isPreviewing(); }));
    EXPECT_EQ(editor->previewError(), std::nullopt);
    EXPECT_EQ(editor->preview(), u"The deck is ready."_s);
    const auto requests = backend.requestsTo(u"v1/transform"_s);
    ASSERT_EQ(requests.size(), 1);
    const QJsonObject body = requests.first().json();
    EXPECT_TRUE(body.value(u"system"_s).toString().contains(u"Kubernetes"_s));
    EXPECT_EQ(body.value(u"user"_s).toString(), editor->draft().user(editor->sample()));

    backend.revokeSession(u"session-token"_s);
    press(editor->previewButton());
    ASSERT_TRUE(Testing::waitUntil([&] { return !editor->isPreviewing(); }));
    EXPECT_TRUE(editor->previewError().has_value());
    EXPECT_EQ(editor->preview(), u"The deck is ready."_s);
    press(editor->doneButton());
    settle();
}
