#include "Tavlo/Preview/PreviewHarness.h"

#include "Base/Detached.h"
#include "Indicators/Api/Morph.h"
#include "Indicators/Api/NotchControls.h"
#include "Tavlo/Controllers/ControllerViews.h"
#include "Tavlo/Models/AppContext.h"
#include "Tavlo/System/Log.h"
#include "TransformKit/Language.h"
#include "TransformKit/Transform.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QString flag(bool value) { return value ? u"true"_s : u"false"_s; }

PillState polishing() { return PillState::transforming(u"Polishing"_s); }
PillState seeChanges() { return PillState::done(u"Done"_s, u"See changes"_s); }

// 1 January 2001, 00:00 UTC, the origin of the level's wave.
const QDateTime &referenceDate() {
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

} // namespace

const QList<AppStore::Replacement> &PreviewHarness::sampleReplacements() {
    static const QList<AppStore::Replacement> list{
        {u"BU"_s, u"Business unit"_s},
        {u"the deck"_s, u"the Q3 board deck"_s},
    };
    return list;
}

const QList<AppStore::Snippet> &PreviewHarness::sampleSnippets() {
    static const QList<AppStore::Snippet> list{
        {u"my profile"_s, u"https://example.com/in/alex-doe"_s},
        {u"my address"_s, u"12 Harbour Street\nPort Ellen"_s},
    };
    return list;
}

QString PreviewHarness::sampleSentence() { return u"The BU wants the deck, and here's my profile."_s; }

PreviewHarness::PreviewHarness(AppStore &store, Navigation &navigation, Indicator &pill, Desktop &desktop, Clock &clock,
                               Windows windows)
    : m_store(store), m_navigation(navigation), m_pill(pill), m_desktop(desktop), m_clock(clock),
      m_windows(std::move(windows)) {}

PreviewHarness::~PreviewHarness() { m_lifetime.end(); }

const AppStore::Change &PreviewHarness::sampleChange() {
    if (!m_sampleChange) {
        AppStore::Change change;
        change.transformID = Transform::polish().id;
        change.transform = u"Polish"_s;
        change.original = u"Hey team, just wanted to follow up on the project timeline we discussed last week. I "
                          u"think we should move the deadline to next Friday if thats okay with everyone. Let me "
                          u"know your thoughts."_s;
        change.result = u"Hey team, I wanted to follow up on the project timeline we discussed last week. I think we "
                        u"should move the deadline to next Friday, if that's okay with everyone. Let me know your "
                        u"thoughts."_s;
        change.date = m_clock.wallNow();
        m_sampleChange = change;
    }
    return *m_sampleChange;
}

float PreviewHarness::level(double t) {
    // in double: near 8e8 s a float of t steps by 64 s, and the level would hardly move
    return float(std::max(0.0, 0.22 * std::sin(2.1 * t) + 0.06 * std::sin(7.3 * t)));
}

bool PreviewHarness::stage(const PreviewPlan &plan) {
    if (plan.welcome)
        m_windows.showWelcome(*plan.welcome);
    if (plan.words)
        stageWords();
    if (plan.section) {
        m_navigation.setPendingEdit(plan.pendingEdit);
        m_windows.showWindow(*plan.section);
    }
    if (plan.changes) {
        m_store.setLastChange(sampleChange());
        m_windows.toggleChanges();
    }
    if (plan.pill)
        stagePill(*plan.pill);
    return plan.staged();
}

void PreviewHarness::stageWords() {
    m_store.setKeepsChanges(false);
    AppStore::Settings settings = m_store.settings();
    settings.replacements = sampleReplacements();
    m_store.setSettings(settings);
    settings = m_store.settings();
    settings.snippets = sampleSnippets();
    m_store.setSettings(settings);

    const AppStore::Settings &now = m_store.settings();
    const QStringList vocabulary = now.vocabulary();
    bool cues = true;
    for (const QString &cue : {u"BU"_s, u"the deck"_s, u"my profile"_s, u"my address"_s})
        cues = cues && vocabulary.contains(cue, Qt::CaseSensitive);
    Log::write(u"preview: words: \""_s + now.style(sampleSentence(), StyleContext::personal) +
               u"\" cues in vocabulary: "_s + flag(cues));
    m_windows.showWindow(Navigation::Section::dictionary);
}

void PreviewHarness::stagePill(PreviewPlan::Pill pill) {
    using Pill = PreviewPlan::Pill;
    switch (pill) {
    case Pill::listening:
        m_pill.show(PillState::listening(false));
        startLevel();
        return;
    case Pill::writing:
        m_pill.show(PillState::writing());
        return;
    case Pill::transforming:
        m_pill.show(polishing());
        return;
    case Pill::translit:
        m_pill.show(PillState::respelling(u"Writing in English letters"_s, Morph::translit()));
        return;
    case Pill::translate:
        m_pill.show(PillState::respelling(u"Translating"_s, Morph::translate(Language::english())));
        return;
    case Pill::done:
        m_pill.show(seeChanges());
        return;
    case Pill::ending:
        dictationLoop();
        m_loop.start(m_clock, Clock::seconds(7), [this] { dictationLoop(); });
        startLevel();
        return;
    case Pill::nothing:
        nothingHeardLoop();
        m_loop.start(m_clock, Clock::seconds(5), [this] { nothingHeardLoop(); });
        return;
    case Pill::transform:
        // changing and not changing alternate, 9 s apart
        polish(true);
        m_loop.start(m_clock, Clock::seconds(18), [this] { polish(true); });
        m_secondStart.start(m_clock, Clock::seconds(9), [this] {
            polish(false);
            m_secondLoop.start(m_clock, Clock::seconds(18), [this] { polish(false); });
        });
        return;
    case Pill::changes:
        changesSequence();
        return;
    case Pill::peek:
        m_pill.notch().setStaysOpen(true);
        m_pill.notch().show(NotchControls::Mode::peek);
        return;
    case Pill::quick:
        quickSequence();
        return;
    }
}

void PreviewHarness::startLevel() {
    m_level.start(m_clock, levelPeriod, [this] {
        const double t = double(referenceDate().msecsTo(m_clock.wallNow())) / 1000.0;
        m_pill.setLevel(level(t));
    });
}

void PreviewHarness::dictationLoop() {
    m_pill.show(PillState::listening(false));
    after(Clock::seconds(3.0), [this] { m_pill.show(PillState::writing()); });
    after(Clock::seconds(4.4), [this] { m_pill.showInserted(); });
}

void PreviewHarness::nothingHeardLoop() {
    m_pill.show(PillState::listening(false));
    after(Clock::seconds(2.0), [this] { m_pill.show(PillState::writing()); });
    after(Clock::seconds(3.0), [this] { m_pill.showNothingHeard(); });
}

void PreviewHarness::polish(bool changing) {
    m_pill.show(polishing());
    after(Clock::seconds(2.5), [this, changing] {
        if (changing)
            m_pill.show(seeChanges(), Clock::seconds(5.0), [] { Log::write(u"preview: See changes"_s); });
        else
            m_pill.show(PillState::done(u"No changes needed"_s), Clock::seconds(1.5));
    });
}

void PreviewHarness::changesSequence() {
    m_store.setLastChange(sampleChange());
    m_pill.show(polishing());
    after(Clock::seconds(2.0),
          [this] { m_pill.show(seeChanges(), Clock::seconds(5.0), [this] { m_windows.toggleChanges(); }); });
    after(Clock::seconds(3.5), [this] {
        m_pill.hide();
        m_windows.toggleChanges();
        Log::write(u"preview: changes open, notch has the keyboard: "_s + flag(m_windows.hasKeyWindow()));
    });
    after(Clock::seconds(9.0), [this] {
        m_windows.toggleChanges();
        Log::write(u"preview: changes closed, notch has the keyboard: "_s + flag(m_windows.hasKeyWindow()));
    });
}

void PreviewHarness::quickSequence() {
    m_store.setKeepsChanges(false);
    NotchControls &notch = m_pill.notch();
    notch.setStaysOpen(true);
    notch.show(NotchControls::Mode::peek);
    after(Clock::seconds(1.0), [this] { m_pill.notch().openQuickSettings(); });
    after(Clock::seconds(4.0), [this] { startDetached(chooseCasualTone()); });
}

QCoro::Task<> PreviewHarness::chooseCasualTone() {
    const Lifetime::Watch watch = m_lifetime.watch();
    const StyleContext context = co_await AppContext::current(m_desktop, m_store.settings().extraApps());
    if (!watch)
        co_return;
    AppStore::Settings settings = m_store.settings();
    settings.zorozodizez = false;
    settings.translit = true;
    settings.tones.insert(toString(context), WritingTone::casual);
    m_store.setSettings(settings);
}

void PreviewHarness::after(Clock::Duration delay, std::function<void()> action) {
    m_clock.schedule(delay, [watch = m_lifetime.watch(), action = std::move(action)] {
        if (watch)
            action();
    });
}
