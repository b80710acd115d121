#pragma once

#include "Tavlo/UI/Controls/CardFrame.h"
#include "Tavlo/UI/Controls/tests/ThemeFixture.h"
#include "Tavlo/UI/Pages/Settings/SettingsView.h"
#include "Testing/Network/FakeBackend.h"
#include "Testing/UI/HomeFixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>

#include <memory>

namespace SettingsTesting {

using namespace Qt::StringLiterals;

// The Settings page on the page fixture, with a fake backend to point the service at and the
// model's refreshes counted.
class SettingsPageTest : public HomeTesting::HomePageTest {
protected:
    ~SettingsPageTest() override {
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    SettingsView &open(SettingsView::Links links = {}) {
        view = std::make_unique<SettingsView>(*settings, *store, ui, std::move(links));
        show(*view, {760, 720});
        return *view;
    }

    // The service on the fake backend, with a session it knows when `signedIn`.
    void onBackend(bool signedIn) {
        view.reset(); // a page never outlives the model it shows
        useBackend(backend.url());
        if (signedIn) {
            backend.addSession(u"session-token"_s, {u"ada@example.com"_s, u"Ada"_s, u"google"_s});
            service->signIn();
        }
        settings->onRefresh = [this] { ++refreshes; };
    }

    // The page from the titled group of `first` down to that of `last` (two slots), as it looks.
    QImage renderGroups(const QWidget *first, const QWidget *last) {
        const QWidget *top = first->parentWidget();
        const QWidget *bottom = last->parentWidget();
        const QRect span(QPoint(0, top->geometry().top() - 8),
                         QPoint(view->content()->width() - 1, bottom->geometry().bottom() + 8));
        return render(*view->content()).copy(span);
    }

    // Those groups' golden `name` as they stand, then `name`-dark after a switch to dark, and back
    // in light afterwards.
    void expectGroupsInBothAppearances(const QWidget *first, const QWidget *last, const QString &name) {
        expectGolden(renderGroups(first, last), name);
        QApplication::setPalette(ThemeTesting::darkPalette());
        settle();
        expectGolden(renderGroups(first, last), name + u"-dark"_s);
        ASSERT_TRUE(ImageCompare::pinTestFont());
        settle();
    }

    qsizetype requestsTo(const QString &path) const {
        qsizetype n = 0;
        for (const auto &request : backend.requests())
            n += request.path == path;
        return n;
    }

    Testing::FakeBackend backend;
    std::unique_ptr<SettingsView> view;
    int refreshes = 0;
};

} // namespace SettingsTesting
