#pragma once

#include "X11ClientSupport.h"

#include "Platform/AXText.h"
#include "Platform/KeyCodes.h"
#include "Platform/TextInserter.h"
#include "Platform/X11/X11Desktop.h"
#include "Platform/X11/X11Input.h"
#include "Platform/tests/DesktopHarness.h"
#include "Testing/Desktop/FakeUser.h"
#include "Testing/TaskRunner.h"

#include <QJsonObject>

#include <chrono>
#include <memory>
#include <optional>

// The other side of the services on the private X desktop: the X11 desktop on the real clock,
// the GTK helper's entry as the field and the other program copying, FakeUser at the keyboard and
// xclip as the other program reading the clipboard. GTK 3 entries keep no undo history, so undo
// is shown on the Qt helper's line edit. Everything is started
// when it is made; unavailable() or failure() say why it can't be used.
class X11DesktopHarness final : public DesktopHarness {
public:
    X11DesktopHarness() {
        if (!Testing::sharedDesktop())
            return;
        Testing::PrivateDesktop &session = *Testing::sharedDesktop();
        QString error;
        m_desktop = X11Desktop::create(Clock::system(), &error);
        if (!m_desktop) {
            m_failure = error;
            return;
        }
        m_user = std::make_unique<Testing::FakeUser>(session.display());
        // Before the helpers start: Qt stays off the accessibility bus when it starts while the
        // session's accessibility is off.
        if (!Testing::runTask(m_desktop->accessibility().checkTrusted(true))) {
            m_failure = QStringLiteral("the accessibility bus is not enabled");
            return;
        }
        m_qt = session.startQtFields();
        m_gtk = m_qt ? session.startGtkFields() : nullptr;
        if (!m_gtk) {
            m_failure = session.lastError();
            return;
        }
        // openbox focuses a new window some time after it is on screen: until it has, a case's
        // own activation (of xterm, say) may be undone by a late focus on a helper, and the
        // chords go there. Each is made active in turn, so nothing of theirs is left to come.
        for (Testing::FieldsClient *helper : {m_qt.get(), m_gtk.get()}) {
            if (!m_user->activate(helper->window())) {
                m_failure = QStringLiteral("the window manager did not activate a helper's window");
                return;
            }
        }
    }

    // A clipboard the services still hold is given back before the desktop goes: its timer runs
    // on the process's clock and would otherwise fire into the next case.
    ~X11DesktopHarness() override {
        if (m_desktop)
            runUntil([] { return false; }, TextInserter::restoreDelay + Clock::milliseconds(200));
    }
    X11DesktopHarness(const X11DesktopHarness &) = delete;
    X11DesktopHarness &operator=(const X11DesktopHarness &) = delete;

    // Why there is no private desktop at all (the case is skipped then).
    std::optional<QString> unavailable() const {
        if (Testing::sharedDesktop())
            return std::nullopt;
        return Testing::sharedDesktopUnavailableReason();
    }
    // Why the desktop is there but the harness could not be set up (the case fails then).
    const QString &failure() const { return m_failure; }

    Desktop &desktop() override { return *m_desktop; }
    Clock &clock() override { return Clock::system(); }
    X11Desktop &x11() { return *m_desktop; }
    Testing::FakeUser &user() { return *m_user; }
    Testing::FieldsClient &qt() { return *m_qt; }
    Testing::FieldsClient &gtk() { return *m_gtk; }

    std::int32_t focusField(const QString &text, TextRange selection) override {
        m_field = m_gtk.get();
        return focus(text, selection);
    }
    std::int32_t focusUndoableField(const QString &text, TextRange selection) {
        m_field = m_qt.get();
        return focus(text, selection);
    }
    std::optional<QString> fieldText() override {
        if (!m_field)
            return std::nullopt;
        const std::optional<QJsonObject> dump = m_field->dump();
        if (!dump)
            return std::nullopt;
        return dump->value(QStringLiteral("entry")).toObject().value(QStringLiteral("value")).toString();
    }

    void holdKey(std::uint16_t keyCode) override {
        if (const std::optional<std::uint8_t> keycode = x11Keycode(keyCode))
            m_user->pressKeycode(*keycode);
    }
    void releaseKey(std::uint16_t keyCode) override {
        if (const std::optional<std::uint8_t> keycode = x11Keycode(keyCode))
            m_user->releaseKeycode(*keycode);
    }
    QList<std::uint16_t> userChord(EditAction action) override {
        switch (action) {
        case EditAction::copy:
            return {KeyCodes::control, KeyCodes::c};
        case EditAction::paste:
            return {KeyCodes::control, KeyCodes::v};
        case EditAction::undo:
            return {KeyCodes::control, KeyCodes::z};
        }
        return {};
    }

    std::optional<QString> clipboardText() override {
        const std::optional<QByteArray> bytes = xclipRead(QStringLiteral("UTF8_STRING"));
        return bytes ? std::optional(QString::fromUtf8(*bytes)) : std::nullopt;
    }
    void copyElsewhere(const QString &text) override {
        const QByteArray bytes = text.toUtf8();
        copyInGtk({{QStringLiteral("UTF8_STRING"), bytes}, {QStringLiteral("text/plain"), bytes}});
    }
    // The GTK helper copies `items`; answers once our clipboard has heard of it (through the event
    // loop), as a user's copy is heard of before anything of ours runs after it. (A write of ours
    // before that would be overtaken by the copy and claim the clipboard again.)
    bool copyInGtk(const QList<std::pair<QString, QByteArray>> &items) {
        const std::int64_t before = m_desktop->pasteboard().changeCount();
        return m_gtk->copy(items) &&
               processEventsUntil([&] { return m_desktop->pasteboard().changeCount() != before; });
    }

    // The same for the primary selection.
    bool copyPrimaryInGtk(const QList<std::pair<QString, QByteArray>> &items) {
        Pasteboard &primary = *m_desktop->primarySelection();
        const std::int64_t before = primary.changeCount();
        return m_gtk->copyPrimary(items) && processEventsUntil([&] { return primary.changeCount() != before; });
    }

    bool runUntil(const std::function<bool()> &done, Clock::Duration limit) override {
        return processEventsUntil(done, int(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count()));
    }

private:
    std::int32_t focus(const QString &text, TextRange selection) {
        const auto characters = [&](std::int64_t utf16) { return int(text.left(qsizetype(utf16)).toUcs4().size()); };
        m_field->set(QStringLiteral("entry"), text);
        m_user->activate(m_field->window());
        m_field->focus(QStringLiteral("entry"));
        m_field->select(QStringLiteral("entry"), characters(selection.location),
                        characters(selection.location + selection.length));
        const std::int32_t pid = m_field->pid();
        // The session tells of the new focus a little after the helper answered: the window
        // manager of the active window, the accessibility bus of the focused field (until then a
        // lookup would have to search the application's tree, which a loaded machine may not
        // answer within the lookup's time).
        std::optional<Testing::Started<bool>> lookup;
        processEventsUntil([&] {
            const std::optional<RunningApplication> front = m_desktop->workspace().frontmostApplication();
            if (!front || front->pid != pid)
                return false;
            if (!lookup)
                lookup.emplace(Testing::start(focusedFieldShows(*m_desktop, pid, text)));
            if (!lookup->done())
                return false;
            const bool shows = lookup->result();
            lookup.reset();
            return shows;
        });
        // A lookup still out holds its frame: it ends within its own deadlines, and only then may
        // it go (destroyed while a call is out, its answer would resume a freed frame).
        if (lookup)
            processEventsUntil([&] { return lookup->done(); });
        return pid;
    }
    static QCoro::Task<bool> focusedFieldShows(Desktop &desktop, std::int32_t pid, QString text) {
        const std::optional<FocusedText> found = co_await FocusedText::current(desktop, Clock::system());
        if (!found || found->pid != pid)
            co_return false;
        // (not `co_return found && co_await ...`: g++ 12 awaits that even for an empty optional)
        const std::optional<QString> shown = co_await found->value();
        co_return shown == text;
    }
    // The key's position on this keyboard; the fn key is whichever key stands in for it.
    std::optional<std::uint8_t> x11Keycode(std::uint16_t keyCode) {
        if (keyCode == KeyCodes::fn)
            return m_desktop->input().keycodeOf(m_desktop->input().fnKeysym());
        const std::optional<KeyCodes::Key> key = KeyCodes::byKeyCode(keyCode);
        if (!key || key->x11Keycode == 0)
            return std::nullopt;
        return key->x11Keycode;
    }

    std::unique_ptr<X11Desktop> m_desktop;
    std::unique_ptr<Testing::FakeUser> m_user;
    std::unique_ptr<Testing::FieldsClient> m_qt;
    std::unique_ptr<Testing::FieldsClient> m_gtk;
    Testing::FieldsClient *m_field = nullptr;
    QString m_failure;
};
