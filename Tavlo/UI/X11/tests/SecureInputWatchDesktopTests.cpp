// The secure-input watch on the private desktop: another client's keyboard grab is what blocks
// our keys, a menu of ours grabbing the keyboard is not.
#include <QTest>

#include "Platform/SecureInput.h"
#include "Platform/X11/X11Desktop.h"
#include "Platform/X11/tests/X11TestSupport.h"
#include "Tavlo/Controllers/SecureInputWatch.h"
#include "Tavlo/UI/Shell/OwnPopups.h"
#include "Testing/App/LogLines.h"
#include "Testing/App/RecordingViews.h"
#include "Testing/App/ScriptedAlerts.h"
#include "Testing/App/StubWindows.h"
#include "Testing/Desktop/FakeUser.h"
#include "Testing/ManualClock.h"
#include "Testing/TempHome.h"

#include <QMenu>

using namespace Testing;
using namespace Qt::StringLiterals;

namespace {

class SecureInputWatchDesktopTest : public X11BackendTest {
protected:
    void SetUp() override {
        X11BackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The watch looks on a clock of the test's; the grabs are real.
        m_watch = std::make_unique<SecureInputWatch>(*m_desktop, m_clock, m_indicator, m_alerts, m_windows);
        m_watch->ownPopupOpen = ownPopupIsOpen;
        m_watch->start();
    }
    void TearDown() override {
        m_watch.reset();
        X11BackendTest::TearDown();
    }

    // The watch's lines written during `seconds` of its looks.
    QStringList linesOver(double seconds) {
        const qsizetype before = logLines().size();
        for (double t = 0; t < seconds; t += 5) {
            m_clock.advanceSeconds(5);
            QCoreApplication::processEvents();
        }
        QStringList lines;
        for (const QString &line : logLines().mid(before))
            if (line.startsWith(u"secure input"_s))
                lines.append(line);
        return lines;
    }

    TempHome m_home;
    ManualClock m_clock;
    RecordingIndicator m_indicator{m_clock};
    ScriptedAlerts m_alerts;
    StubWindows m_windows;
    std::unique_ptr<SecureInputWatch> m_watch;
};

} // namespace

TEST_F(SecureInputWatchDesktopTest, AnotherClientsGrabIsReportedAndItsReleaseSeen) {
    std::unique_ptr<FieldsClient> gtk = desktop().startGtkFields();
    ASSERT_TRUE(gtk) << desktop().lastError().toStdString();
    std::unique_ptr<XtermClient> xterm = desktop().startXterm();
    ASSERT_TRUE(xterm) << desktop().lastError().toStdString();
    ASSERT_TRUE(m_user->activate(xterm->window()));

    ASSERT_TRUE(gtk->grab());
    // The holder of a grab is unknown on X11.
    EXPECT_EQ(linesOver(20), QStringList{u"secure input held by another app (pid 0)"_s});
    EXPECT_EQ(m_watch->blocker(), u"another app"_s);
    ASSERT_TRUE(gtk->ungrab());
    EXPECT_EQ(linesOver(5), QStringList{u"secure input released"_s});
}

TEST_F(SecureInputWatchDesktopTest, AMenuOfOursHoldingTheKeyboardIsNotReported) {
    std::unique_ptr<XtermClient> xterm = desktop().startXterm();
    ASSERT_TRUE(xterm) << desktop().lastError().toStdString();
    ASSERT_TRUE(m_user->activate(xterm->window()));

    QMenu menu;
    menu.addAction(u"Settings…"_s);
    menu.popup(QPoint(200, 200));
    ASSERT_TRUE(processEventsUntil([&] { return menu.isVisible() && SecureInput::isOn(*m_desktop); }))
        << "the open menu grabs the keyboard";
    EXPECT_TRUE(ownPopupIsOpen());
    EXPECT_EQ(linesOver(20), QStringList());
    menu.close();
    EXPECT_FALSE(ownPopupIsOpen());
}
