#include <QTest>

#include "Tavlo/Controllers/TransformController.h"

#include "Platform/AXText.h"
#include "Platform/TextInserter.h"
#include "Testing/App/ControllerFixture.h"
#include "TransformKit/Polish.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;
using Refined = DictationController::Refined;
using Testing::Answer;

namespace {

// Keeps what a refine run gave back, whenever it ends.
QCoro::Task<> keep(QCoro::Task<Refined> task, std::optional<Refined> *out) { *out = co_await std::move(task); }

class TransformControllerRefineTest : public Testing::ControllerFixture {
protected:
    TransformControllerRefineTest() {
        editSettings([](AppStore::Settings &s) { s.dictionary = QStringList{u"Tavlo"_s}; });
        controller =
            std::make_unique<TransformController>(*store, indicator, changes, *service, desktop, clock, notifications);
        newLogLines();
    }

    void editSettings(const std::function<void(AppStore::Settings &)> &edit) {
        AppStore::Settings settings = store->settings();
        edit(settings);
        store->setSettings(settings);
    }

    // The log lines written since the last call.
    QStringList newLogLines() {
        const QStringList lines = Testing::logLines();
        const QStringList fresh = lines.mid(m_seenLines);
        m_seenLines = int(lines.size());
        return fresh;
    }

    std::unique_ptr<TransformController> controller;

private:
    int m_seenLines = 0;
};

// What the service is asked: the instruction of a transform built with these flags over the
// fixture's dictionary, that transform's user text, the write-in language and the pass flag.
struct Request {
    const Transform *transform;
    std::optional<EmojiStyle> emoji;
    bool translating;
    bool translit;
    std::optional<QString> writeIn;
    bool dictationPass;
};

struct RefineCase {
    const char *name;
    std::function<void(AppStore::Settings &)> settings;
    CleanupLevel cleanup;
    std::optional<Answer<QString>> answer; // none: the service must not be asked
    std::optional<Request> request;
    QList<PillState> states;
    QString result; // empty: the text given
    bool changed = false;
    std::optional<QString> failureMessage = std::nullopt;
    QStringList lines = {};
};

const QString spoken = u"so the meeting is at noon"_s;
const QString rewritten = u"So the meeting is at noon."_s;
const QString translitMessage = u"Couldn't write it in English letters this time, so it's as you said it."_s;
const QString translateMessage = u"Couldn't translate this time, so it's in the words you said."_s;
const TavloService::Error backendDown(u"The backend is down."_s);

Answer<QString> reply(const QString &text) { return Answer<QString>::with(text); }
Answer<QString> failing() { return Answer<QString>::failing(backendDown); }

void nothing(AppStore::Settings &) {}
void translitAndGerman(AppStore::Settings &s) {
    s.translit = true;
    s.zorozodizez = true;
    s.writeIn = u"German"_s;
}
void german(AppStore::Settings &s) {
    s.zorozodizez = true;
    s.writeIn = u"German"_s;
}
void nowhereish(AppStore::Settings &s) {
    s.zorozodizez = true;
    s.writeIn = u"Nowhereish"_s;
}
void emoji(AppStore::Settings &s) { s.emoji = true; }
void autoPolish(AppStore::Settings &s) {
    s.autoApply = true;
    s.autoApplyID = Transform::polish().id;
}
void autoPolishInGerman(AppStore::Settings &s) {
    autoPolish(s);
    german(s);
}
void autoPromptEngineer(AppStore::Settings &s) {
    s.autoApply = true;
    s.autoApplyID = Transform::promptEngineer().id;
}
void autoMissing(AppStore::Settings &s) {
    s.autoApply = true;
    s.autoApplyID = u"gone"_s;
}
void autoWithTransformsOff(AppStore::Settings &s) {
    autoPolish(s);
    s.transformsEnabled = false;
}

const PillState cleaningUp = PillState::transforming(u"Cleaning up"_s);
const PillState writingInEnglish = PillState::respelling(u"Writing in English letters"_s, Morph::translit());
const PillState polishing = PillState::transforming(u"Polishing"_s);

constexpr auto light = CleanupLevel::light;
constexpr auto medium = CleanupLevel::medium;
constexpr auto professional = EmojiStyle::professional; // the formal tone of the other context

// One dictation of the other context per case: the request sent (at most one), the states shown
// while it runs, and the text, change and message given back.
TEST_F(TransformControllerRefineTest, TheFirstRowThatHoldsDecides) {
    const Transform *cleanup = &Transform::cleanup();
    const PillState translating =
        PillState::respelling(u"Translating"_s, Morph::translate(*Language::match(u"German"_s)));
    const std::vector<RefineCase> cases{
        {"nothing on", nothing, light, std::nullopt, std::nullopt, {}, {}},
        {"medium cleanup alone goes without the pass flag",
         nothing,
         medium,
         reply(rewritten),
         Request{cleanup, std::nullopt, false, false, std::nullopt, false},
         {cleaningUp},
         rewritten},
        {"transliteration wins over translation",
         translitAndGerman,
         light,
         reply(u"Mane"_s),
         Request{&Transform::translit(), std::nullopt, false, true, std::nullopt, true},
         {writingInEnglish},
         u"Mane"_s},
        {"translation",
         german,
         light,
         reply(u"Das Treffen ist um zw\u00F6lf."_s),
         Request{&Transform::writeIn(), std::nullopt, true, false, u"German"_s, true},
         {translating},
         u"Das Treffen ist um zw\u00F6lf."_s},
        {"translation with medium cleanup",
         german,
         medium,
         reply(u"Das Treffen."_s),
         Request{cleanup, std::nullopt, true, false, u"German"_s, true},
         {translating},
         u"Das Treffen."_s},
        {"a language that doesn't exist, light", nowhereish, light, std::nullopt, std::nullopt, {}, {}},
        {"a language that doesn't exist, medium",
         nowhereish,
         medium,
         reply(rewritten),
         Request{cleanup, std::nullopt, false, false, std::nullopt, false},
         {cleaningUp},
         rewritten},
        {"emoji only added",
         emoji,
         light,
         reply(spoken + u" \U0001F389"_s),
         Request{&Transform::emojiOnly(), professional, false, false, std::nullopt, true},
         {},
         spoken + u" \U0001F389"_s},
        {"emoji pass that changed a word",
         emoji,
         light,
         reply(u"so the meeting is at one \U0001F389"_s),
         Request{&Transform::emojiOnly(), professional, false, false, std::nullopt, true},
         {},
         {},
         false,
         std::nullopt,
         {u"emoji pass changed words; kept the dictation as it was"_s}},
        {"emoji rides on the medium cleanup",
         emoji,
         medium,
         reply(rewritten),
         Request{cleanup, professional, false, false, std::nullopt, false},
         {cleaningUp},
         rewritten},
        {"auto-apply unchanged",
         autoPolish,
         light,
         reply(u"<text>"_s + spoken + u"</text>"_s),
         Request{&Transform::polish(), std::nullopt, false, false, std::nullopt, false},
         {polishing},
         {}},
        {"auto-apply changed",
         autoPolish,
         light,
         reply(rewritten),
         Request{&Transform::polish(), std::nullopt, false, false, std::nullopt, false},
         {polishing},
         rewritten,
         true},
        {"auto-apply translating",
         autoPolishInGerman,
         medium,
         reply(u"Das Treffen."_s),
         Request{&Transform::polish(), std::nullopt, true, false, u"German"_s, true},
         {translating},
         u"Das Treffen."_s,
         true},
        {"auto-apply of another kind",
         autoPromptEngineer,
         light,
         reply(rewritten),
         Request{&Transform::promptEngineer(), std::nullopt, false, false, std::nullopt, false},
         {PillState::transforming(u"Rewriting"_s)},
         rewritten,
         true},
        {"auto-apply of a transform that is gone",
         autoMissing,
         medium,
         reply(rewritten),
         Request{cleanup, std::nullopt, false, false, std::nullopt, false},
         {cleaningUp},
         rewritten},
        {"auto-apply with transforms off",
         autoWithTransformsOff,
         medium,
         reply(rewritten),
         Request{cleanup, std::nullopt, false, false, std::nullopt, false},
         {cleaningUp},
         rewritten},
        {"transliteration failed",
         translitAndGerman,
         light,
         failing(),
         Request{&Transform::translit(), std::nullopt, false, true, std::nullopt, true},
         {writingInEnglish},
         {},
         false,
         translitMessage,
         {u"translit failed: The backend is down."_s}},
        {"translation failed",
         german,
         light,
         failing(),
         Request{&Transform::writeIn(), std::nullopt, true, false, u"German"_s, true},
         {translating},
         {},
         false,
         translateMessage,
         {u"zorozodizez failed: The backend is down."_s}},
        {"translation answered nothing",
         german,
         light,
         reply(u"<text> </text>"_s),
         Request{&Transform::writeIn(), std::nullopt, true, false, u"German"_s, true},
         {translating},
         {},
         false,
         translateMessage,
         {u"zorozodizez failed: "_s + Polish::emptyReplyDescription()}},
        {"medium cleanup failed",
         nothing,
         medium,
         failing(),
         Request{cleanup, std::nullopt, false, false, std::nullopt, false},
         {cleaningUp},
         {},
         false,
         std::nullopt,
         {u"medium cleanup failed: The backend is down."_s}},
        {"emoji pass failed",
         emoji,
         light,
         failing(),
         Request{&Transform::emojiOnly(), professional, false, false, std::nullopt, true},
         {},
         {},
         false,
         std::nullopt,
         {u"emoji pass failed: The backend is down."_s}},
        {"auto-apply failed",
         autoPolishInGerman,
         light,
         failing(),
         Request{&Transform::polish(), std::nullopt, true, false, u"German"_s, true},
         {translating},
         {},
         false,
         std::nullopt,
         {u"auto apply Polish failed: The backend is down."_s}},
    };
    for (const RefineCase &c : cases) {
        SCOPED_TRACE(c.name);
        const AppStore::Settings before = store->settings();
        editSettings(c.settings);
        if (c.answer)
            service->transformAnswers.push_back(*c.answer);
        const qsizetype callsBefore = service->calls.size();
        indicator.calls.clear();
        changes.calls.clear();
        const QDateTime startedAt = clock.wallNow();

        std::optional<Refined> refined;
        keep(controller->refine(spoken, c.cleanup, StyleContext::other), &refined);
        advance(0.5);

        ASSERT_TRUE(refined.has_value());
        const QList<Testing::ScriptedService::Call> calls = service->calls.mid(callsBefore);
        if (c.request) {
            const Request &r = *c.request;
            ASSERT_EQ(calls.size(), 1);
            EXPECT_EQ(calls[0].system, r.transform->system({u"Tavlo"_s}, {}, r.emoji, r.translating, r.translit));
            EXPECT_EQ(calls[0].user, r.transform->user(spoken));
            EXPECT_EQ(calls[0].writeIn, r.writeIn);
            EXPECT_EQ(calls[0].dictationPass, r.dictationPass);
        } else {
            EXPECT_TRUE(calls.isEmpty());
        }
        EXPECT_EQ(indicator.shownStates(), c.states);
        EXPECT_EQ(refined->text, c.result.isEmpty() ? spoken : c.result);
        EXPECT_EQ(refined->failureMessage, c.failureMessage);
        EXPECT_EQ(newLogLines(), c.lines);
        // refine keeps nothing itself: the dictation controller does, once it knows the
        // dictation is still current
        EXPECT_EQ(store->lastChange(), std::nullopt);
        EXPECT_EQ(refined->change.has_value(), c.changed);
        EXPECT_EQ(bool(refined->showChanges), c.changed);
        if (refined->change) {
            const Transform transform = *store->transform(store->settings().autoApplyID);
            EXPECT_EQ(refined->change->transformID, transform.id);
            EXPECT_EQ(refined->change->transform, transform.name);
            EXPECT_EQ(refined->change->original, spoken);
            EXPECT_EQ(refined->change->result, refined->text);
            EXPECT_EQ(refined->change->appPID, std::nullopt); // no undo for a dictation
            EXPECT_GE(refined->change->date, startedAt);
            EXPECT_LE(refined->change->date, clock.wallNow());
            refined->showChanges();
            ASSERT_EQ(changes.calls.size(), 1);
            EXPECT_EQ(changes.calls[0].change, refined->change);
        }
        service->transformAnswers.clear();
        store->setSettings(before);
    }
}

// More than 1000 words are never sent, whichever pass would run.
TEST_F(TransformControllerRefineTest, ALongDictationIsNotRewritten) {
    const QString longText = QStringList(1001, u"word"_s).join(u' ');
    const std::vector<std::pair<const char *, std::function<void(AppStore::Settings &)>>> settings{
        {"auto-apply translating", autoPolishInGerman}, {"translation", german}, {"emoji", emoji}};
    for (const auto &[name, edit] : settings) {
        SCOPED_TRACE(name);
        const AppStore::Settings before = store->settings();
        editSettings(edit);
        std::optional<Refined> refined;
        keep(controller->refine(longText, medium, StyleContext::other), &refined);
        advance(0.5);
        ASSERT_TRUE(refined.has_value());
        EXPECT_EQ(refined->text, longText);
        EXPECT_FALSE(refined->change);
        EXPECT_EQ(service->count(u"transform"_s), 0);
        EXPECT_TRUE(indicator.calls.isEmpty());
        store->setSettings(before);
    }
}

// A rewrite still out when the controller goes gives the text back and touches nothing; the
// callback installed from a controller that is gone does the same without asking.
TEST_F(TransformControllerRefineTest, TheControllerGoneGivesTheTextBack) {
    editSettings(autoPolish);
    service->transformAnswers.push_back(reply(rewritten).heldBack());
    std::optional<Refined> refined;
    const DictationController::Transform callback = controller->refiner();
    keep(callback(spoken, light, StyleContext::other), &refined);
    advance(0.5);
    EXPECT_EQ(service->count(u"transform"_s), 1);
    controller.reset();
    service->release();
    advance(0.5);
    ASSERT_TRUE(refined.has_value());
    EXPECT_EQ(refined->text, spoken);
    EXPECT_FALSE(refined->change);
    EXPECT_FALSE(refined->showChanges);

    refined.reset();
    keep(callback(spoken, light, StyleContext::other), &refined);
    advance(0.5);
    ASSERT_TRUE(refined.has_value());
    EXPECT_EQ(refined->text, spoken);
    EXPECT_EQ(service->count(u"transform"_s), 1);
}

// The real dictation controller with refine as its callback, as the start-up wires them.
class RefinedDictation : public TransformControllerRefineTest {
protected:
    RefinedDictation() {
        service->signIn();
        dictation = std::make_unique<DictationController>(*store, *service, desktop, clock, indicator, audio.factory(),
                                                          sessions.factory(), sounds, notifications);
        dictation->isSignedIn = [this] { return service->hasSession(); };
        dictation->transform = controller->refiner();
        dictation->fn().start();
    }
    ~RefinedDictation() override { dictation.reset(); }

    double now() const { return Clock::toSeconds(clock.now()); }
    void at(double seconds) {
        if (seconds > now())
            advance(seconds - now());
    }
    // A held dictation from 0 s to 1 s that hears "Hello there."; its pass starts after the
    // microphone's tail, at 1.25 s.
    void dictate() {
        sessions.finishAnswers().push_back(Answer<QString>::with(u"Hello there."_s));
        at(0);
        fnDown();
        at(1);
        fnUp();
    }
    QList<Testing::RecordingIndicator::Call> shownFrom(double t) const {
        QList<Testing::RecordingIndicator::Call> out;
        for (const auto &call : indicator.calls)
            if (call.at >= t && call.name == u"show"_s)
                out << call;
        return out;
    }

    std::unique_ptr<DictationController> dictation;
};

// Escape while the rewrite is out: once it answers, neither the change nor its "Done", nor the
// message of a failed translation, reach the user.
TEST_F(RefinedDictation, ACancelledDictationKeepsNothingOfThePass) {
    struct Case {
        const char *name;
        std::function<void(AppStore::Settings &)> settings;
        Answer<QString> answer;
    };
    const Case cases[] = {
        {"auto-apply", autoPolish, reply(u"Hello there!"_s)},
        {"failing translation", german, failing()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        editSettings(c.settings);
        service->transformAnswers.push_back(c.answer.heldBack());
        const double start = now() + 1;
        sessions.finishAnswers().push_back(Answer<QString>::with(u"Hello there."_s));
        at(start);
        fnDown();
        at(start + 1);
        fnUp();
        at(start + 1.5);
        ASSERT_EQ(service->heldCount(), 1);
        escape();
        at(start + 2);
        service->release();
        at(start + 8);
        EXPECT_EQ(store->lastChange(), std::nullopt);
        EXPECT_TRUE(shownFrom(start + 1.5).isEmpty());
        ASSERT_FALSE(indicator.calls.isEmpty());
        EXPECT_EQ(indicator.calls.last().name, u"showCancelled"_s);
        EXPECT_TRUE(store->history().isEmpty());
        EXPECT_EQ(editor->focusedField()->value, QString());
        store->setSettings(AppStore::Settings{});
    }
}

// An auto-applied dictation typed in place: the change is kept and "Done" follows 0.4 s after
// the pass returned; its tap shows the change.
TEST_F(RefinedDictation, AnInsertedAutoApplyShowsDone) {
    editSettings(autoPolish);
    service->transformAnswers.push_back(reply(u"Hello there!"_s).heldBack());
    dictate();
    at(2);
    EXPECT_EQ(indicator.shownStates().value(indicator.shownStates().size() - 1), polishing);
    service->release();
    const double returnedAt = now();
    at(8);
    EXPECT_EQ(editor->focusedField()->value, u"Hello there!"_s);
    ASSERT_TRUE(store->lastChange().has_value());
    EXPECT_EQ(store->lastChange()->result, u"Hello there!"_s);
    EXPECT_EQ(store->lastChange()->original, u"Hello there."_s);
    const auto shown = shownFrom(returnedAt);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_NEAR(shown[0].at, returnedAt + 0.4, 0.011);
    EXPECT_EQ(shown[0].state, PillState::done(u"Done"_s, u"See changes"_s));
    EXPECT_EQ(shown[0].seconds, 5);
    EXPECT_TRUE(indicator.tapLast());
    ASSERT_FALSE(changes.calls.isEmpty());
    EXPECT_EQ(changes.calls.last().change, store->lastChange());
}

// An auto-applied dictation that lands on the clipboard: the reason stays for its 5 s, no
// "Done" replaces it, and the change is still kept.
TEST_F(RefinedDictation, AClipboardFallbackKeepsItsReason) {
    editSettings(autoPolish);
    service->transformAnswers.push_back(reply(u"Hello there!"_s).heldBack());
    dictate();
    at(2);
    SimApp &other = desktop.launch(u"org.example.other"_s, u"Other"_s);
    other.focusField();
    desktop.activate(&other);
    service->release();
    const double returnedAt = now();
    at(8);
    ASSERT_TRUE(store->lastChange().has_value());
    EXPECT_EQ(store->lastChange()->result, u"Hello there!"_s);
    const auto shown = shownFrom(returnedAt);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].state, PillState::problem(TextInserter::switchedAppsReason));
    EXPECT_EQ(shown[0].seconds, 5);
    EXPECT_FALSE(indicator.tapLast());
}

} // namespace
