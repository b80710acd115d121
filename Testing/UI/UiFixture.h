#pragma once

#include "Base/FrameTicker.h"
#include "Tavlo/Controllers/TransformController.h"
#include "Tavlo/Models/Navigation.h"
#include "Tavlo/Models/SettingsModel.h"
#include "Tavlo/Models/SignInPresenter.h"
#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/UiContext.h"
#include "Testing/App/ControllerFixture.h"
#include "Testing/UI/ScriptedDialogs.h"

#include <QCoreApplication>
#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace Testing {

// Stands in for the sign-in waiting window: counts the ones shown and lets a test cancel.
class QuietSignInPresenter final : public SignInPresenter {
public:
    std::unique_ptr<Waiting> showWaiting(std::function<void()> cancel) override;
    // The cancel of the window shown last, while it is shown.
    std::function<void()> cancelShown;
    int shown = 0;
};

// What the tests of pages and windows stand on: the controllers' fixture with the navigation, the
// settings model on its service, the transform controller, scripted dialogs, a frame ticker on
// the virtual clock, an appearance watcher of its own and the context the views are handed ("fn" names the fn key). The
// font and a light palette are pinned for every case, so renders don't depend on the machine.
//
// Windows are shown offscreen; renders are grab()s at ratio 1. With TAVLO_SHOTS_DIR set, every
// golden comparison also writes its render there, named after the test.
class UiFixture : public ControllerFixture {
protected:
#ifdef TAVLO_TEST_DATA
    // Goldens come from the calling test folder's tests/data.
    UiFixture() : UiFixture(QStringLiteral(TAVLO_TEST_DATA)) {}
#endif
    explicit UiFixture(QString dataFolder);
    ~UiFixture() override;

    void SetUp() override;
    void TearDown() override;

    // Points the service at `baseURL` (a FakeBackend's, say): makes a new service and builds the
    // settings model and the transform controller again on it. Call before making the views.
    void useBackend(std::optional<QUrl> baseURL);

    // Shows `widget` as a top-level window of `size`, offscreen and active, with its layout
    // settled. The widget stays the caller's.
    void show(QWidget &widget, QSize size);
    // Processes what is queued and what falls due now (scripted answers, posted events, widgets
    // deleted later).
    void settle();
    // The widget as it looks now, at device pixel ratio 1.
    static QImage render(QWidget &widget);
    // Compares with tests/data/<name>.png: 2 per channel on at most 0.2 % of the pixels.
    void expectGolden(const QImage &image, const QString &name);

    // Every QLabel under `root` (and the root itself) shows plain text, and no tool tip would
    // render markup from its text.
    static ::testing::AssertionResult auditPlainText(const QWidget &root);
    // Outside text at its worst: markup, an ampersand and a line break.
    static QString hostile();

    QString dataFolder;
    QuietSignInPresenter presenter;
    Navigation navigation;
    FrameTicker ticker{clock};
    ScriptedDialogs dialogs{clock};
    Appearance appearance{*QCoreApplication::instance()};
    std::unique_ptr<SettingsModel> settings;
    std::unique_ptr<TransformController> transforms;
    UiContext ui;
};

} // namespace Testing
