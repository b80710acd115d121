// The focused element over AT-SPI against real GTK and Qt clients and xterm on the private desktop.
#include "Platform/X11/X11Accessibility.h"

#include "X11TestSupport.h"

#include "Base/Clock.h"
#include "Platform/AXText.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Windows.h"
#include "Platform/tests/DesktopPrinters.h"
#include "Testing/Desktop/FakeUser.h"
#include "Testing/ManualClock.h"
#include "Testing/TaskRunner.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QFile>
#include <QGuiApplication>
#include <QWindow>

#include <memory>

#include <csignal>

using namespace Testing;
using namespace std::chrono_literals;

namespace {

// The frontmost application from EWMH, the way the workspace reads it; the rest of the desktop
// is never asked for by the focused-element and context lookups.
class EwmhDesktop final : public Desktop, public Workspace {
public:
    EwmhDesktop(X11Connection &connection, Accessibility &accessibility)
        : m_connection(connection), m_accessibility(accessibility) {}

    std::optional<RunningApplication> frontmostApplication() const override {
        const xcb_window_t window = X11Windows::activeWindow(m_connection).value_or(0);
        const std::optional<std::int32_t> pid = X11Windows::pidOf(m_connection, window);
        if (!pid)
            return std::nullopt;
        return RunningApplication{*pid, X11Windows::wmClass(m_connection, window), std::nullopt};
    }
    QList<RunningApplication> runningApplications() const override {
        if (const auto front = frontmostApplication())
            return {*front};
        return {};
    }
    bool openURL(const QUrl &) override { return false; }
    bool openSettings(SettingsPane) override { return false; }
    void requestQuit(std::int32_t) override {}
    void activateFirmly(std::uint64_t) override {}

    Accessibility &accessibility() override { return m_accessibility; }
    Workspace &workspace() override { return *this; }
    InputEvents &inputEvents() override { std::abort(); }
    HotKeys &hotKeys() override { std::abort(); }
    Pasteboard &pasteboard() override { std::abort(); }
    SystemState &system() override { std::abort(); }
    Screens &screens() override { std::abort(); }
    Overlays &overlays() override { std::abort(); }

private:
    X11Connection &m_connection;
    Accessibility &m_accessibility;
};

QDBusMessage statusCall(const QString &method, const QVariantList &arguments) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 2000);
}

bool setIsEnabled(bool on) {
    return statusCall(QStringLiteral("Set"), {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
                                              QVariant::fromValue(QDBusVariant(on))})
               .type() == QDBusMessage::ReplyMessage;
}

std::optional<bool> isEnabled() {
    const QDBusMessage reply =
        statusCall(QStringLiteral("Get"), {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

class X11AccessibilityTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        connection = openBackendConnection(desktop());
        ASSERT_TRUE(connection);
        accessibility = std::make_unique<X11Accessibility>(*connection, Clock::system());
        user = std::make_unique<FakeUser>(desktop().display());
        ASSERT_TRUE(user->isConnected());
    }

    void trust() { ASSERT_TRUE(Testing::runTask(accessibility->checkTrusted(true))); }

    // Runs a lookup until it ends or waits on `clock` (the pause after turning on manual
    // accessibility; nothing else runs on that clock): its calls answer on the event loop.
    template <typename Lookup> static void settle(Lookup &lookup, ManualClock &clock) {
        processEventsUntil([&] { return lookup.done() || clock.pendingTimers() > 0; });
    }
    // A lookup run to its end, through the pause if it takes one; `paused` tells whether it did.
    template <typename Lookup> static void finish(Lookup &lookup, ManualClock &clock, bool *paused = nullptr) {
        settle(lookup, clock);
        if (paused)
            *paused = !lookup.done();
        if (!lookup.done()) {
            clock.advance(FocusedText::manualAccessibilityPause);
            settle(lookup, clock);
        }
    }

    // The focused text, looked up again until a lookup finds it (a toolkit says its field is
    // focused only once it has handled the window's activation), or nothing by the deadline.
    static std::optional<FocusedText> foundOnceFocused(EwmhDesktop &session, ManualClock &clock) {
        std::optional<FocusedText> found;
        processEventsUntil([&] {
            auto lookup = Testing::start(FocusedText::current(session, clock));
            finish(lookup, clock);
            found = lookup.done() ? lookup.result() : std::nullopt;
            return found.has_value();
        });
        return found;
    }

    // The focused element of `pid` once it is a text field (a GTK entry).
    AXElementRef focusedEntryOf(std::int32_t pid) {
        return focusedOf(pid, [](FocusedText &field) { return Testing::runTask(field.role()) == AXName::textField; });
    }

    // A new accessibility bus: the next calls connect to it and find a new window's entry.
    void expectANewBusIsUsed(PrivateDesktop &desk) {
        const std::optional<QString> restarted = desk.startAccessibility();
        ASSERT_FALSE(restarted) << restarted->toStdString();
        EXPECT_TRUE(Testing::runTask(accessibility->checkTrusted(true)));
        std::unique_ptr<FieldsClient> again = desk.startGtkFields();
        ASSERT_TRUE(again) << desk.lastError().toStdString();
        ASSERT_TRUE(user->activate(again->window()));
        ASSERT_TRUE(again->focus(QStringLiteral("entry")));
        EXPECT_TRUE(focusedEntryOf(std::int32_t(again->pid())));
    }

    // The focused element of `pid` once it satisfies `ready` (focus events arrive a little later
    // than the helper's answer).
    AXElementRef focusedOf(std::int32_t pid, const std::function<bool(FocusedText &)> &ready, int timeoutMs = 5000) {
        AXElementRef found;
        processEventsUntil(
            [&] {
                const AXElementRef app = accessibility->applicationElement(pid);
                const AXResult result =
                    app ? Testing::runTask(app->copyAttribute(AXName::focusedUIElement)) : AXResult{};
                const auto *element = std::get_if<AXElementRef>(&result.value);
                if (result.error != AXError::success || !element || !*element)
                    return false;
                FocusedText field{*element, pid, {}};
                if (!ready(field))
                    return false;
                found = *element;
                return true;
            },
            timeoutMs);
        return found;
    }

    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<X11Accessibility> accessibility;
    std::unique_ptr<FakeUser> user;
};

// ---------------------------------------------------------------------------------------------
// Offsets: code points for most toolkits, UTF-16 as given for Qt, clamped to the value.

TEST(X11AccessibilityOffsets, ConvertsByToolkitAndClamps) {
    const QString value = QStringLiteral("a😀b😀");
    struct Case {
        std::int64_t offset;
        bool qt;
        qsizetype units;
    };
    const Case cases[] = {
        {0, false, 0},  {1, false, 1}, {2, false, 3}, {3, false, 4}, {4, false, 6}, {5, false, 6}, {-3, false, 0},
        {99, false, 6}, {2, true, 2},  {4, true, 4},  {6, true, 6},  {7, true, 6},  {-1, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << (c.qt ? " qt" : " code points"));
        EXPECT_EQ(X11Accessibility::utf16Offset(value, c.offset, c.qt), c.units);
    }
    // A lone high surrogate counts as one code point.
    EXPECT_EQ(X11Accessibility::utf16Offset(QString(QChar(0xD83D)) + QStringLiteral("x"), 1, false), 1);
}

// ---------------------------------------------------------------------------------------------
// One table per toolkit: values and ranges in UTF-16 units, roles, the password field.

struct Toolkit {
    const char *name;
    bool qt;
};

void PrintTo(const Toolkit &toolkit, std::ostream *out) { *out << toolkit.name; }

class ToolkitFieldsTest : public X11AccessibilityTest, public ::testing::WithParamInterface<Toolkit> {};

TEST_P(ToolkitFieldsTest, FieldsReadInUtf16WithTheirRoles) {
    trust();
    PrivateDesktop &desk = desktop();
    std::unique_ptr<FieldsClient> fields = GetParam().qt ? desk.startQtFields() : desk.startGtkFields();
    ASSERT_TRUE(fields) << desk.lastError().toStdString();
    ASSERT_TRUE(user->activate(fields->window()));
    const auto pid = std::int32_t(fields->pid());
    const auto hasRole = [](const QString &role) {
        return [role](FocusedText &field) { return Testing::runTask(field.role()) == role; };
    };

    // Ranges and lengths in the toolkit's own offsets: code points in GTK, UTF-16 in Qt.
    struct Case {
        const char *name;
        QString text;
        int start;
        int end;
        TextRange codePoints;
        TextRange utf16;
        QString selected;
        QString before;
    };
    const Case cases[] = {
        {"caret after the emoji", QStringLiteral("a😀b"), 2, 2, {2, 0}, {3, 0}, QString(), QStringLiteral("a😀")},
        {"emoji and letter selected",
         QStringLiteral("a😀b"),
         1,
         3,
         {1, 2},
         {1, 3},
         QStringLiteral("😀b"),
         QStringLiteral("a")},
        {"caret at the end after two emoji",
         QStringLiteral("a😀😀"),
         3,
         3,
         {3, 0},
         {5, 0},
         QString(),
         QStringLiteral("a😀😀")},
    };
    ASSERT_TRUE(fields->focus(QStringLiteral("entry")));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fields->set(QStringLiteral("entry"), c.text));
        ASSERT_TRUE(fields->select(QStringLiteral("entry"), c.start, c.end));
        const AXElementRef element = focusedOf(pid, hasRole(AXName::textField));
        ASSERT_TRUE(element);
        FocusedText field{element, pid, {}};
        EXPECT_EQ(Testing::runTask(field.value()), c.text);
        const TextRange range = GetParam().qt ? c.utf16 : c.codePoints;
        EXPECT_EQ(Testing::runTask(field.selectedRange()), range);
        // the bounded read: the text before the selection and the length, not the value
        const std::int64_t length = GetParam().qt ? c.text.size() : c.text.toUcs4().size();
        EXPECT_EQ(Testing::runTask(field.caret()), (FocusedText::Caret{range, length, c.before}));
        EXPECT_EQ(Testing::runTask(field.selectedText()), c.selected);
        EXPECT_FALSE(Testing::runTask(field.isSecure()));
        EXPECT_EQ(Testing::runTask(field.subrole()), std::nullopt);
        EXPECT_TRUE(Testing::runTask(element->isAttributeSettable(AXName::value)));
        EXPECT_TRUE(Testing::runTask(element->isAttributeSettable(AXName::selectedTextRange)));
        // No service writes fields through accessibility.
        EXPECT_EQ(Testing::runTask(element->setAttribute(AXName::value, QStringLiteral("x"))),
                  AXError::attributeUnsupported);
    }

    ASSERT_TRUE(fields->focus(QStringLiteral("text")));
    ASSERT_TRUE(fields->set(QStringLiteral("text"), QStringLiteral("notes 😀")));
    const AXElementRef area = focusedOf(pid, hasRole(AXName::textArea));
    ASSERT_TRUE(area);
    EXPECT_EQ(Testing::runTask(FocusedText({area, pid, {}}).value()), QStringLiteral("notes 😀"));

    ASSERT_TRUE(fields->focus(QStringLiteral("password")));
    ASSERT_TRUE(fields->set(QStringLiteral("password"), QStringLiteral("hunter2")));
    const AXElementRef password = focusedOf(pid, [](FocusedText &field) { return Testing::runTask(field.isSecure()); });
    ASSERT_TRUE(password);
    FocusedText secure{password, pid, {}};
    EXPECT_EQ(Testing::runTask(secure.role()), AXName::textField);
    EXPECT_EQ(Testing::runTask(secure.subrole()), AXName::secureTextField);
    // the log names it as the toolkit does (Qt's bridge says "text" of its password line edit)
    EXPECT_EQ(Testing::runTask(secure.roleDescription()),
              GetParam().qt ? QStringLiteral("text") : QStringLiteral("password text"));

    // The session's focused element, with its owner's pid.
    EXPECT_TRUE(processEventsUntil([&] {
        const AXResult result =
            Testing::runTask(accessibility->systemWideElement()->copyAttribute(AXName::focusedUIElement));
        const auto *element = std::get_if<AXElementRef>(&result.value);
        return result.error == AXError::success && element && *element && (*element)->pid() == pid &&
               Testing::runTask(FocusedText({*element, pid, {}}).isSecure());
    }));
}

INSTANTIATE_TEST_SUITE_P(Toolkits, ToolkitFieldsTest, ::testing::Values(Toolkit{"gtk", false}, Toolkit{"qt", true}),
                         [](const auto &row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------------------------
// FocusedText::current on the real applications

TEST_F(X11AccessibilityTest, CurrentFindsTheFrontmostApplicationsField) {
    trust();
    PrivateDesktop &desk = desktop();
    EwmhDesktop session(*connection, *accessibility);
    ManualClock clock;

    std::unique_ptr<FieldsClient> gtk = userTypingInGtk(desk, *user);
    ASSERT_TRUE(gtk);
    ASSERT_TRUE(gtk->set(QStringLiteral("entry"), QStringLiteral("first")));
    // The bus tells of the focus a little after GTK answered (until then a lookup searches the
    // application's tree, which a loaded machine may not answer within the lookup's time).
    ASSERT_TRUE(processEventsUntil([&] {
        const AXResult result =
            Testing::runTask(accessibility->systemWideElement()->copyAttribute(AXName::focusedUIElement));
        const auto *element = std::get_if<AXElementRef>(&result.value);
        return result.error == AXError::success && element && *element && (*element)->pid() == std::int32_t(gtk->pid());
    }));
    {
        auto lookup = Testing::start(FocusedText::current(session, clock));
        settle(lookup, clock);
        ASSERT_TRUE(lookup.done()) << "paused although the application answered";
        const std::optional<FocusedText> found = lookup.result();
        ASSERT_TRUE(found) << FocusedText::lastError(session).toStdString();
        EXPECT_EQ(found->pid, std::int32_t(gtk->pid()));
        EXPECT_EQ(found->bundleID, QStringLiteral("Fields.py"));
        EXPECT_EQ(Testing::runTask(found->value()), QStringLiteral("first"));
    }

    // The user tabs to the password field.
    ASSERT_TRUE(user->tap(0xff09 /* Tab */));
    EXPECT_TRUE(processEventsUntil([&] {
        auto lookup = Testing::start(FocusedText::current(session, clock));
        finish(lookup, clock);
        return lookup.done() && lookup.result() && Testing::runTask(lookup.result()->isSecure());
    }));

    std::unique_ptr<FieldsClient> qt = desk.startQtFields();
    ASSERT_TRUE(qt) << desk.lastError().toStdString();
    ASSERT_TRUE(user->activate(qt->window()));
    ASSERT_TRUE(qt->focus(QStringLiteral("entry")));
    ASSERT_TRUE(qt->set(QStringLiteral("entry"), QStringLiteral("from qt")));
    std::optional<FocusedText> fromQt;
    EXPECT_TRUE(processEventsUntil([&] {
        auto lookup = Testing::start(FocusedText::current(session, clock));
        finish(lookup, clock);
        fromQt = lookup.done() ? lookup.result() : std::nullopt;
        return fromQt && Testing::runTask(fromQt->value()) == QStringLiteral("from qt");
    })) << FocusedText::lastError(session).toStdString();
    if (fromQt) {
        EXPECT_EQ(fromQt->pid, std::int32_t(qt->pid()));
        EXPECT_EQ(fromQt->bundleID, QStringLiteral("QtFields"));
    }

    const auto expectNoField = [&] {
        auto lookup = Testing::start(FocusedText::current(session, clock));
        settle(lookup, clock);
        ASSERT_TRUE(lookup.done());
        EXPECT_FALSE(lookup.result()) << "pid " << lookup.result()->pid;
        EXPECT_EQ(FocusedText::lastError(session), QStringLiteral("app: AXError -25212; system: AXError -25212"));
    };

    // xterm isn't on the bus. An application whose window was just deactivated may not have
    // handled that yet and still says its field is focused: here Qt keeps the X focus while the
    // window manager's word (set by hand) names xterm's window active.
    std::unique_ptr<XtermClient> xterm = desk.startXterm();
    ASSERT_TRUE(xterm) << desk.lastError().toStdString();
    ASSERT_TRUE(user->activate(xterm->window()));
    ASSERT_TRUE(user->activate(qt->window()));
    EXPECT_TRUE(processEventsUntil([&] {
        auto again = Testing::start(FocusedText::current(session, clock));
        finish(again, clock);
        return again.done() && again.result() && again.result()->pid == std::int32_t(qt->pid());
    }));
    const xcb_window_t xtermWindow = xterm->window();
    xcb_change_property(connection->xcb(), XCB_PROP_MODE_REPLACE, connection->root(),
                        connection->atom(X11Connection::Atom::netActiveWindow), XCB_ATOM_WINDOW, 32, 1, &xtermWindow);
    ASSERT_TRUE(connection->sync());
    {
        SCOPED_TRACE("Qt still focused, xterm's window active");
        expectNoField();
    }

    // Nothing else has the focus now.
    qt.reset();
    gtk.reset();
    ASSERT_TRUE(user->activate(xterm->window()));
    processEventsUntil([] { return false; }, 200);
    expectNoField();
}

// A big tree ahead of the field, as in LibreOffice's window: a list whose tree view manages its
// descendants, with an accessible for each of its thousands of cells. A backend that starts
// after the field took the focus hears no focus event of it, and a walk through the cells runs
// out of the lookup's time: the toolkit's own search finds the field in one call.
TEST_F(X11AccessibilityTest, AFieldBehindABigTreeIsFoundWithoutFollowingTheFocus) {
    PrivateDesktop &desk = desktop();
    std::unique_ptr<FieldsClient> gtk = desk.startGtkFields({QStringLiteral("TAVLO_GTKFIELDS_ROWS=3000")});
    ASSERT_TRUE(gtk) << desk.lastError().toStdString();
    ASSERT_TRUE(user->activate(gtk->window()));
    ASSERT_TRUE(gtk->focus(QStringLiteral("entry")));
    ASSERT_TRUE(gtk->set(QStringLiteral("entry"), QStringLiteral("Alpha beta.")));
    ASSERT_TRUE(gtk->select(QStringLiteral("entry"), 11, 11));

    accessibility = std::make_unique<X11Accessibility>(*connection, Clock::system());
    accessibility->setFollowingWhileIdle(false);
    trust();
    EwmhDesktop session(*connection, *accessibility);
    ManualClock clock;
    // GTK says its entry is focused once it has handled the window's activation: until then a
    // lookup finds nothing there.
    const std::optional<FocusedText> found = foundOnceFocused(session, clock);
    ASSERT_TRUE(found) << FocusedText::lastError(session).toStdString();
    EXPECT_EQ(found->pid, std::int32_t(gtk->pid()));
    EXPECT_EQ(Testing::runTask(found->role()), AXName::textField);
    EXPECT_EQ(
        Testing::runTask(found->caret()),
        (FocusedText::Caret{TextRange{11, 0}, 11, QStringLiteral("Alpha beta.").right(FocusedText::beforeWindow)}));
}

// Qt's bridge says a widget whose focus goes on to a child (a focus proxy) is focused too, as
// KDE's editor view is inside its plain containers ("filler"s, no text). The walk's first
// focused element is such a container: the field is the focused element with text inside it,
// whose selection (none here) can be believed.
TEST_F(X11AccessibilityTest, TheFieldInsideAContainerThatPassesItsFocusOnIsTheFocusedElement) {
    trust();
    PrivateDesktop &desk = desktop();
    std::unique_ptr<FieldsClient> qt = desk.startQtFields({QStringLiteral("TAVLO_QTFIELDS_VIEW=1")});
    ASSERT_TRUE(qt) << desk.lastError().toStdString();
    ASSERT_TRUE(user->activate(qt->window()));
    ASSERT_TRUE(qt->focus(QStringLiteral("text")));
    ASSERT_TRUE(qt->set(QStringLiteral("text"), QStringLiteral("Gamma delta")));
    ASSERT_TRUE(qt->select(QStringLiteral("text"), 11, 11));
    EwmhDesktop session(*connection, *accessibility);
    ManualClock clock;
    const std::optional<FocusedText> found = foundOnceFocused(session, clock);
    ASSERT_TRUE(found) << FocusedText::lastError(session).toStdString();
    EXPECT_EQ(Testing::runTask(found->role()), AXName::textArea);
    EXPECT_EQ(Testing::runTask(found->value()), QStringLiteral("Gamma delta"));
    EXPECT_EQ(Testing::runTask(found->selectedText()), QString());
    EXPECT_EQ(Testing::runTask(found->selectedRange()), (TextRange{11, 0}));
}

// The events the registry keeps for our connection on the accessibility bus.
QStringList registeredEvents(const QString &connectionName) {
    QDBusConnection bus(connectionName);
    QDBusPendingCall pending = bus.asyncCall(QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("GetRegisteredEvents")));
    if (!Testing::waitUntil([&] { return pending.isFinished(); }, std::chrono::seconds(2)))
        return {QStringLiteral("(no answer)")};
    const QDBusMessage reply = pending.reply();
    QStringList events;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {QStringLiteral("(no answer)")};
    const QDBusArgument listed = reply.arguments().constFirst().value<QDBusArgument>();
    listed.beginArray();
    while (!listed.atEnd()) {
        QString owner, event;
        listed.beginStructure();
        listed >> owner >> event;
        listed.endStructure();
        if (owner == bus.baseService())
            events.append(event);
    }
    listed.endArray();
    return events;
}

// A registration for events makes every accessible application report to the registry on each
// key. A backend told not to follow the focus while idle has none; a dictation's lease registers
// for the focus, which is followed once the registry confirmed it, and the last lease's end
// takes it back.
// Reads that go out together share what they ask alike (a field's role for its role and its
// password test): the application, busy with the user's keys right then, answers each once. A
// read made after they ended asks again.
TEST_F(X11AccessibilityTest, AReadStillOutAnswersTheSameReadAskedAgain) {
    trust();
    std::unique_ptr<FieldsClient> gtk = userTypingInGtk(desktop(), *user);
    ASSERT_TRUE(gtk);
    const auto pid = std::int32_t(gtk->pid());
    const AXElementRef element = focusedEntryOf(pid);
    ASSERT_TRUE(element);
    const FocusedText field{element, pid, {}};

    const qsizetype before = accessibility->callDestinations().size();
    auto secure = Testing::start(field.isSecure()); // its role and its subrole, both GetRole
    auto role = Testing::start(field.role());       // GetRole and GetState again
    ASSERT_TRUE(processEventsUntil([&] { return secure.done() && role.done(); }));
    EXPECT_FALSE(secure.result());
    EXPECT_EQ(role.result(), AXName::textField);
    const qsizetype together = accessibility->callDestinations().size() - before;
    EXPECT_EQ(together, 2) << "one GetRole and one GetState";

    EXPECT_EQ(Testing::runTask(field.role()), AXName::textField);
    EXPECT_EQ(accessibility->callDestinations().size() - before, together + 2) << "asked again once they ended";
}

// Reads under deadlines of their own share too, each ending within its own: one that joined a
// read due later stops waiting at its deadline, the other goes on to the answer; one that joined
// a read that ended sooner unanswered asks again with the time it has left.
TEST_F(X11AccessibilityTest, ASharedReadEndsWithinEachCallersDeadline) {
    trust();
    std::unique_ptr<FieldsClient> gtk = userTypingInGtk(desktop(), *user);
    ASSERT_TRUE(gtk);
    const auto pid = std::int32_t(gtk->pid());
    ASSERT_TRUE(focusedEntryOf(pid));
    ManualClock clock; // a deadline passes only when the test says
    X11Accessibility backend(*connection, clock);
    // the entry, as an element whose reads wait `seconds`
    const auto entry = [&](double seconds) -> AXElementRef {
        const AXElementRef app = backend.applicationElement(pid);
        const AXResult focused = Testing::runTask(app->copyAttribute(AXName::focusedUIElement));
        const auto *element = std::get_if<AXElementRef>(&focused.value);
        if (focused.error != AXError::success || !element || !*element)
            return nullptr;
        (*element)->setMessagingTimeout(Clock::seconds(seconds));
        return *element;
    };
    const AXElementRef brief = entry(1);
    const AXElementRef patient = entry(60);
    ASSERT_TRUE(brief && patient);
    const auto sent = [&] { return backend.callDestinations().size(); };
    struct Case {
        const char *name;
        bool briefFirst;
        qsizetype sentOnceBriefEnded; // the role's GetRole and GetState: once, or again
    };
    for (const Case &c : {Case{"the brief read joins the patient one", false, 2},
                          Case{"the patient read joins the brief one", true, 4}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(gtk->freeze(2));
        const qsizetype before = sent();
        auto first = Testing::start((c.briefFirst ? brief : patient)->copyAttribute(AXName::role));
        auto second = Testing::start((c.briefFirst ? patient : brief)->copyAttribute(AXName::role));
        Testing::Started<AXResult> &briefRead = c.briefFirst ? first : second;
        Testing::Started<AXResult> &patientRead = c.briefFirst ? second : first;
        EXPECT_EQ(sent() - before, 2) << "asked once while both are out";
        clock.advance(Clock::seconds(1));
        ASSERT_TRUE(briefRead.done());
        EXPECT_EQ(briefRead.result().error, AXError::cannotComplete);
        EXPECT_FALSE(patientRead.done()) << "the patient read ended with the brief one's deadline";
        EXPECT_EQ(sent() - before, c.sentOnceBriefEnded);
        ASSERT_TRUE(processEventsUntil([&] { return patientRead.done(); }));
        EXPECT_EQ(patientRead.result().error, AXError::success);
        const auto *role = std::get_if<QString>(&patientRead.result().value);
        EXPECT_EQ(role ? std::optional(*role) : std::nullopt, AXName::textField);
    }
}

TEST_F(X11AccessibilityTest, TheFocusIsFollowedOnlyWhileALeaseIsHeld) {
    accessibility->setFollowingWhileIdle(false);
    trust();
    std::unique_ptr<FieldsClient> gtk = userTypingInGtk(desktop(), *user);
    ASSERT_TRUE(gtk);
    const QString name = accessibility->busConnectionName();
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(registeredEvents(name), QStringList());
    EXPECT_EQ(accessibility->focusChanges(), std::nullopt);

    std::shared_ptr<void> first = accessibility->followFocus();
    std::shared_ptr<void> second = accessibility->followFocus();
    ASSERT_TRUE(processEventsUntil([&] { return accessibility->focusChanges().has_value(); }));
    // (the registry keeps the event in its own spelling)
    EXPECT_EQ(registeredEvents(name), QStringList{QStringLiteral("Object:StateChanged:Focused")});
    const std::optional<std::uint64_t> before = accessibility->focusChanges();
    ASSERT_TRUE(gtk->focus(QStringLiteral("text")));
    EXPECT_TRUE(processEventsUntil([&] { return accessibility->focusChanges() != before; })) << "the move is followed";

    first.reset();
    EXPECT_TRUE(accessibility->focusChanges().has_value()) << "one lease is still held";
    second.reset();
    EXPECT_EQ(accessibility->focusChanges(), std::nullopt);
    EXPECT_TRUE(processEventsUntil([&] { return registeredEvents(name).isEmpty(); }));
}

TEST_F(X11AccessibilityTest, QtExposesItsTreeOnlyOnceAccessibilityIsEnabled) {
    ASSERT_TRUE(setIsEnabled(false));
    PrivateDesktop &desk = desktop();
    EwmhDesktop session(*connection, *accessibility);
    ManualClock clock;

    EXPECT_FALSE(Testing::runTask(accessibility->checkTrusted(false)));
    EXPECT_EQ(isEnabled(), false);

    // Started while IsEnabled is off, Qt stays off the bus.
    std::unique_ptr<FieldsClient> early = desk.startQtFields();
    ASSERT_TRUE(early) << desk.lastError().toStdString();
    ASSERT_TRUE(user->activate(early->window()));
    ASSERT_TRUE(early->focus(QStringLiteral("entry")));

    // Without trust, reads answer apiDisabled; the lookup turns manual accessibility on, once,
    // and pauses for it.
    auto first = Testing::start(FocusedText::current(session, clock));
    settle(first, clock);
    ASSERT_FALSE(first.done()) << "no pause after turning manual accessibility on";
    EXPECT_EQ(isEnabled(), true);
    clock.advance(FocusedText::manualAccessibilityPause);
    settle(first, clock);
    ASSERT_TRUE(first.done());
    EXPECT_TRUE(accessibility->isProcessTrusted(false));
    // Setting it again reports that this call did not turn it on.
    EXPECT_NE(Testing::runTask(accessibility->applicationElement(std::int32_t(early->pid()))
                                   ->setAttribute(AXName::manualAccessibility, true)),
              AXError::success);

    // Still not on the bus, but there is no second pause for the same process.
    auto second = Testing::start(FocusedText::current(session, clock));
    settle(second, clock);
    ASSERT_TRUE(second.done()) << "paused a second time for the same process";
    EXPECT_FALSE(second.result());

    // Qt reads IsEnabled when it starts (6.4 doesn't follow later changes, seen): a Qt application
    // started now joins the bus, and its field is found without another pause.
    early.reset();
    std::unique_ptr<FieldsClient> qt = desk.startQtFields();
    ASSERT_TRUE(qt) << desk.lastError().toStdString();
    ASSERT_TRUE(user->activate(qt->window()));
    ASSERT_TRUE(qt->focus(QStringLiteral("entry")));
    ASSERT_TRUE(qt->set(QStringLiteral("entry"), QStringLiteral("late")));
    std::optional<FocusedText> found;
    bool paused = false;
    EXPECT_TRUE(processEventsUntil(
        [&] {
            auto lookup = Testing::start(FocusedText::current(session, clock));
            bool pausedNow = false;
            finish(lookup, clock, &pausedNow);
            paused = paused || pausedNow;
            found = lookup.done() ? lookup.result() : std::nullopt;
            return found.has_value();
        },
        10000))
        << FocusedText::lastError(session).toStdString();
    EXPECT_FALSE(paused);
    if (found) {
        EXPECT_EQ(found->pid, std::int32_t(qt->pid()));
        EXPECT_EQ(Testing::runTask(found->value()), QStringLiteral("late"));
    }

    // Turned off by another program: followed from the launcher's change signal, not read per
    // call. Asked to, it turns the switch on: awaited, or on the side while it answers at once.
    ASSERT_TRUE(setIsEnabled(false));
    EXPECT_TRUE(processEventsUntil([&] { return !accessibility->isProcessTrusted(false); }, 5000));
    EXPECT_TRUE(Testing::runTask(accessibility->checkTrusted(true)));
    EXPECT_EQ(isEnabled(), true);
    ASSERT_TRUE(setIsEnabled(false));
    ASSERT_TRUE(processEventsUntil([&] { return !accessibility->isProcessTrusted(false); }, 5000));
    EXPECT_FALSE(accessibility->isProcessTrusted(true));
    EXPECT_TRUE(processEventsUntil([&] { return accessibility->isProcessTrusted(false); }, 5000));
    EXPECT_EQ(isEnabled(), true);
    ASSERT_TRUE(setIsEnabled(false));
    ASSERT_TRUE(processEventsUntil([&] { return !accessibility->isProcessTrusted(false); }, 5000));
    ASSERT_TRUE(setIsEnabled(true));
    EXPECT_TRUE(processEventsUntil([&] { return accessibility->isProcessTrusted(false); }, 5000));
}

// The session's IsEnabled is read once and then followed: with the bus launcher stopped
// (SIGSTOP), trust still answers at once from what the launcher last said, where a read per call
// would wait for it and find it unreachable.
TEST_F(X11AccessibilityTest, TrustIsFollowedNotReadPerCall) {
    trust();
    const std::optional<pid_t> launcher = accessibilityLauncherPid(desktop());
    ASSERT_TRUE(launcher) << "the bus launcher's pid";
    bool trusted = false;
    {
        const StoppedProcess stopped(*launcher);
        ASSERT_TRUE(stopped.stopped());
        trusted = accessibility->isProcessTrusted(false);
    }
    EXPECT_TRUE(trusted);
}

// Calls go out on the connection as it was made, without asking libdbus first whether it still
// is: a lost bus is told by the first call's own answer, at once, and the call after it connects
// to a new bus.
TEST_F(X11AccessibilityTest, ALostBusIsToldByTheFirstCallMadeOnIt) {
    trust();
    PrivateDesktop &desk = desktop();
    std::unique_ptr<FieldsClient> gtk = userTypingInGtk(desk, *user);
    ASSERT_TRUE(gtk);
    const AXElementRef entry = focusedEntryOf(std::int32_t(gtk->pid()));
    ASSERT_TRUE(entry);

    desk.stopAccessibility();
    auto read = Testing::start(entry->copyAttribute(AXName::value));
    // answered by the lost connection itself, not by the read's deadline (cannotComplete)
    ASSERT_TRUE(processEventsUntil([&] { return read.done(); }, 2000)) << "the read on the lost bus never ended";
    EXPECT_EQ(read.result().error, AXError::apiDisabled);
    EXPECT_FALSE(accessibility->isProcessTrusted(false));

    // A new accessibility bus: the next call connects to it.
    expectANewBusIsUsed(desk);
}

// The backend going (at the program's end) with calls out: each ends then and its caller is
// answered, so no coroutine is left holding the backend; a frame waiting for an answer or a
// deadline that never comes is never freed.
TEST_F(X11AccessibilityTest, CallsStillOutEndWhenTheBackendGoes) {
    trust();
    PrivateDesktop &desk = desktop();
    ManualClock clock; // no deadline passes: only an answer or the backend's end resumes a call
    const auto released = [](const QString &busName) { return !QDBusConnection(busName).isConnected(); };
    {
        SCOPED_TRACE("a read from an application that stopped answering");
        std::unique_ptr<FieldsClient> gtk = userTypingInGtk(desk, *user);
        ASSERT_TRUE(gtk);
        const auto pid = std::int32_t(gtk->pid());
        ASSERT_TRUE(focusedEntryOf(pid));
        auto backend = std::make_unique<X11Accessibility>(*connection, clock);
        const AXResult focused =
            Testing::runTask(backend->applicationElement(pid)->copyAttribute(AXName::focusedUIElement));
        const auto *entry = std::get_if<AXElementRef>(&focused.value);
        ASSERT_TRUE(entry && *entry) << int(focused.error);
        ASSERT_TRUE(gtk->freeze(2));
        auto read = Testing::start((*entry)->copyAttribute(AXName::value));
        ASSERT_FALSE(read.done());
        const QString busName = backend->busConnectionName();
        backend.reset();
        ASSERT_TRUE(read.done()) << "still waiting for the application";
        EXPECT_EQ(read.result().error, AXError::invalidElement);
        EXPECT_TRUE(released(busName)) << "something still holds the backend";
    }
    {
        SCOPED_TRACE("the switch turned on at a launcher that stopped");
        ASSERT_TRUE(setIsEnabled(false));
        auto backend = std::make_unique<X11Accessibility>(*connection, clock);
        // connected, and the switch read as off
        ASSERT_FALSE(Testing::runTask(backend->checkTrusted(false)));
        const QString busName = backend->busConnectionName();
        ASSERT_FALSE(busName.isEmpty());
        const std::optional<pid_t> launcher = accessibilityLauncherPid(desk);
        ASSERT_TRUE(launcher) << "the bus launcher's pid";
        {
            const StoppedProcess stopped(*launcher);
            ASSERT_TRUE(stopped.stopped());
            auto check = Testing::start(backend->checkTrusted(true));
            EXPECT_FALSE(backend->isProcessTrusted(true)); // and one more on the side
            ASSERT_FALSE(check.done());
            backend.reset();
            ASSERT_TRUE(check.done()) << "still waiting for the launcher";
            EXPECT_FALSE(check.result());
            EXPECT_TRUE(released(busName)) << "something still holds the backend";
        }
        ASSERT_TRUE(setIsEnabled(true));
    }
}

// ---------------------------------------------------------------------------------------------
// Failures

TEST_F(X11AccessibilityTest, FailuresAnswerNothingWithTheirErrors) {
    trust();
    PrivateDesktop &desk = desktop();
    EwmhDesktop session(*connection, *accessibility);
    ManualClock clock;

    std::unique_ptr<FieldsClient> gtk = userTypingInGtk(desk, *user);
    ASSERT_TRUE(gtk);
    const auto pid = std::int32_t(gtk->pid());
    const AXElementRef entry = focusedEntryOf(pid);
    ASSERT_TRUE(entry);

    // A frozen application: the reads give up after the messaging timeout, and the lookup says
    // it went unanswered (a field may be there).
    ASSERT_TRUE(gtk->freeze(2));
    {
        auto lookup = Testing::start(FocusedText::lookUp(session, clock));
        finish(lookup, clock);
        ASSERT_TRUE(lookup.done());
        EXPECT_FALSE(lookup.result().field);
        EXPECT_TRUE(lookup.result().unanswered);
        EXPECT_TRUE(FocusedText::lastError(session).contains(QStringLiteral("-25204")))
            << FocusedText::lastError(session).toStdString();
        entry->setMessagingTimeout(Clock::milliseconds(100));
        EXPECT_EQ(Testing::runTask(entry->copyAttribute(AXName::value)).error, AXError::cannotComplete);
    }

    // The application gone: nothing, said in time, and its old element is invalid.
    gtk->kill();
    EXPECT_TRUE(processEventsUntil([&] { return !gtk->isRunning(); }));
    {
        auto lookup = Testing::start(FocusedText::lookUp(session, clock));
        finish(lookup, clock);
        ASSERT_TRUE(lookup.done());
        EXPECT_FALSE(lookup.result().field);
        EXPECT_FALSE(lookup.result().unanswered);
        const AXError error = Testing::runTask(entry->copyAttribute(AXName::value)).error;
        EXPECT_TRUE(error == AXError::invalidElement || error == AXError::cannotComplete) << int(error);
    }

    // The accessibility bus gone: no trust, and every read answers apiDisabled.
    desk.stopAccessibility();
    EXPECT_FALSE(accessibility->isProcessTrusted(false));
    EXPECT_FALSE(Testing::runTask(accessibility->checkTrusted(true)));
    EXPECT_EQ(Testing::runTask(accessibility->applicationElement(pid)->copyAttribute(AXName::focusedUIElement)).error,
              AXError::apiDisabled);
    EXPECT_EQ(Testing::runTask(accessibility->systemWideElement()->copyAttribute(AXName::focusedUIElement)).error,
              AXError::apiDisabled);
    EXPECT_EQ(Testing::runTask(entry->copyAttribute(AXName::role)).error, AXError::apiDisabled);

    // A new accessibility bus: the next call connects to it.
    expectANewBusIsUsed(desk);
}

// ---------------------------------------------------------------------------------------------
// Our own process: answered from Qt's in-process accessibility, never over D-Bus.

class OwnFieldObject : public QObject {
public:
    QString text = QStringLiteral("own 😀 text");
    int cursor = 6;
};

class OwnFieldInterface final : public QAccessibleInterface, public QAccessibleTextInterface {
public:
    explicit OwnFieldInterface(OwnFieldObject *object) : m_object(object) {}
    bool isValid() const override { return m_object; }
    QObject *object() const override { return m_object; }
    QWindow *window() const override { return nullptr; }
    QAccessibleInterface *parent() const override { return nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text) const override { return {}; }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::EditableText; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.focusable = state.focused = state.editable = true;
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface *>(this) : nullptr;
    }

    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return m_object ? m_object->cursor : 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        return m_object ? m_object->text.mid(start, end - start) : QString();
    }
    int characterCount() const override { return m_object ? int(m_object->text.size()) : 0; }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *start, int *end) const override {
        *start = *end = 0;
        return {};
    }

private:
    QPointer<OwnFieldObject> m_object;
};

QAccessibleInterface *ownFieldFactory(const QString &, QObject *object) {
    if (auto *field = dynamic_cast<OwnFieldObject *>(object))
        return new OwnFieldInterface(field);
    return nullptr;
}

class OwnWindow final : public QWindow {
public:
    OwnFieldObject field;
    QObject *focusObject() const override { return const_cast<OwnFieldObject *>(&field); }
};

TEST_F(X11AccessibilityTest, OwnFieldIsReadInProcess) {
    trust();
    QAccessible::installFactory(ownFieldFactory);
    EwmhDesktop session(*connection, *accessibility);
    ManualClock clock;

    OwnWindow window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(processEventsUntil([&] { return window.isExposed(); }));
    ASSERT_TRUE(user->activate(std::uint32_t(window.winId())));
    ASSERT_TRUE(processEventsUntil([&] { return QGuiApplication::focusWindow() == &window; }));

    const qsizetype before = accessibility->callDestinations().size();
    auto lookup = Testing::start(FocusedText::current(session, clock));
    ASSERT_TRUE(lookup.done());
    const std::optional<FocusedText> found = lookup.result();
    ASSERT_TRUE(found) << FocusedText::lastError(session).toStdString();
    EXPECT_EQ(found->pid, std::int32_t(QCoreApplication::applicationPid()));
    EXPECT_EQ(Testing::runTask(found->value()), QStringLiteral("own 😀 text"));
    EXPECT_EQ(Testing::runTask(found->selectedRange()), (TextRange{6, 0}));
    EXPECT_EQ(Testing::runTask(found->selectedText()), QString());
    EXPECT_EQ(Testing::runTask(found->role()), AXName::textField);

    // Every call went to the bus or the registry, none to a connection of this process.
    const QStringList calls = accessibility->callDestinations().mid(before);
    QDBusConnection bus =
        QDBusConnection::connectToBus(desktop().accessibilityBusAddress(), QStringLiteral("own-check"));
    for (const QString &destination : calls) {
        QDBusMessage ask = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
        ask << destination;
        const QDBusMessage reply = bus.call(ask, QDBus::Block, 2000);
        if (reply.type() == QDBusMessage::ReplyMessage) {
            EXPECT_NE(reply.arguments().value(0).toLongLong(), QCoreApplication::applicationPid())
                << destination.toStdString();
        }
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("own-check"));

    QAccessible::removeFactory(ownFieldFactory);
}

// ---------------------------------------------------------------------------------------------
// Window titles from EWMH: the focused window of a renamed xterm, as the application's context
// reads it (the frontmost application's focused window, then its title).

TEST_F(X11AccessibilityTest, TheFrontmostFocusedWindowHasTheActiveWindowsTitle) {
    PrivateDesktop &desk = desktop();
    EwmhDesktop session(*connection, *accessibility);
    std::unique_ptr<XtermClient> xterm = desk.startXterm();
    ASSERT_TRUE(xterm) << desk.lastError().toStdString();
    ASSERT_TRUE(user->activate(xterm->window()));

    const auto frontWindowTitle = [&]() -> std::optional<QString> {
        const std::optional<RunningApplication> front = session.frontmostApplication();
        if (!front)
            return std::nullopt;
        const AXResult window = Testing::runTask(
            session.accessibility().applicationElement(front->pid)->copyAttribute(AXName::focusedWindow));
        const auto *element = std::get_if<AXElementRef>(&window.value);
        if (window.error != AXError::success || !element || !*element)
            return std::nullopt;
        const AXResult title = Testing::runTask((*element)->copyAttribute(AXName::title));
        if (const auto *text = std::get_if<QString>(&title.value); text && title.error == AXError::success)
            return *text;
        return std::nullopt;
    };
    for (const QString &title : {QStringLiteral("Inbox – Gmail"), QStringLiteral("Recipes")}) {
        SCOPED_TRACE(title.toStdString());
        auto rename = desk.spawn(QStringLiteral("xdotool"), {QStringLiteral("set_window"), QStringLiteral("--name"),
                                                             title, QString::number(xterm->window())});
        ASSERT_TRUE(rename);
        while (rename->readLine(5s)) {
        }
        ASSERT_TRUE(processEventsUntil([&] { return !rename->isRunning(); }));
        EXPECT_EQ(X11Windows::title(*connection, xterm->window()), title);
        EXPECT_EQ(frontWindowTitle(), title);
    }

    // The focused window belongs to the active window's process only.
    const auto xtermPid = std::int32_t(xterm->pid());
    EXPECT_EQ(Testing::runTask(accessibility->applicationElement(xtermPid)->copyAttribute(AXName::focusedWindow)).error,
              AXError::success);
    const auto ownPid = std::int32_t(QCoreApplication::applicationPid());
    EXPECT_EQ(Testing::runTask(accessibility->applicationElement(ownPid)->copyAttribute(AXName::focusedWindow)).error,
              AXError::noValue);
}

} // namespace
