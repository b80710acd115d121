#pragma once

#include "Base/Clock.h"
#include "Base/Lifetime.h"
#include "Tavlo/Models/Navigation.h"
#include "Tavlo/Models/OnboardingStep.h"
#include "Tavlo/Preview/PreviewPlan.h"
#include "Tavlo/Store/AppStore.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class Desktop;
class Indicator;

// Stages what a preview plan asks for on the real objects: the welcome window at a step, the
// sample dictionary on the Dictionary page, a page with a transform's editor, the changes panel
// on the sample change, and the indicator in a state or a scripted, repeating sequence. Nothing
// here records, listens or reaches a backend; the two stagings that change settings turn the
// store's writing off first, so the files on disk stay as they were. Timers count from stage()
// and run for as long as the harness lives (the process, in the application).
class PreviewHarness {
public:
    // The windows and the changes panel, reached through the start-up's own calls.
    struct Windows {
        std::function<void(OnboardingStep)> showWelcome = [](OnboardingStep) {};
        std::function<void(Navigation::Section)> showWindow = [](Navigation::Section) {};
        std::function<void()> toggleChanges = [] {};
        // Whether one of our windows has the keyboard.
        std::function<bool()> hasKeyWindow = [] { return false; };
    };

    // How often the listening stagings move the level.
    static constexpr Clock::Duration levelPeriod = Clock::milliseconds(50);

    // The sample dictionary of the words staging, and the sentence it styles for the log.
    static const QList<AppStore::Replacement> &sampleReplacements();
    static const QList<AppStore::Snippet> &sampleSnippets();
    static QString sampleSentence();

    PreviewHarness(AppStore &store, Navigation &navigation, Indicator &pill, Desktop &desktop, Clock &clock,
                   Windows windows);
    ~PreviewHarness();
    PreviewHarness(const PreviewHarness &) = delete;
    PreviewHarness &operator=(const PreviewHarness &) = delete;

    // Stages the plan in order; answers whether the start should leave its own first window out.
    bool stage(const PreviewPlan &plan);

    // The change the changes panel shows: the built-in Polish transform's, dated when first asked for.
    const AppStore::Change &sampleChange();

    // The microphone level the listening stagings animate, `t` seconds after 1 January 2001 UTC.
    static float level(double t);

private:
    void stageWords();
    void stagePill(PreviewPlan::Pill pill);
    void startLevel();
    void dictationLoop();
    void nothingHeardLoop();
    void polish(bool changing);
    void changesSequence();
    void quickSequence();
    // Runs `action` `delay` from now, unless the harness is gone by then.
    void after(Clock::Duration delay, std::function<void()> action);
    // The quick sequence's last step: the casual tone for the frontmost application's context.
    QCoro::Task<> chooseCasualTone();

    AppStore &m_store;
    Navigation &m_navigation;
    Indicator &m_pill;
    Desktop &m_desktop;
    Clock &m_clock;
    Windows m_windows;
    std::optional<AppStore::Change> m_sampleChange;
    RepeatingTimer m_level;
    RepeatingTimer m_loop;
    RepeatingTimer m_secondLoop;
    ScheduledTimer m_secondStart;
    Lifetime m_lifetime;
};
