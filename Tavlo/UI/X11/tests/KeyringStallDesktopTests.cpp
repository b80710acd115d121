// An insertion on the private X desktop while the keyring takes the session check and never
// answers: the event loop keeps running, the text reaches the field, and the check ends at its
// deadline with the session left as it was known.
#include "EngineKit/Keychain.h"
#include "EngineKit/TavloService.h"
#include "Platform/TextInserter.h"
#include "Platform/X11/X11Desktop.h"
#include "Platform/X11/tests/X11TestSupport.h"
#include "Testing/TaskRunner.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Testing::FieldsClient;

// Takes the keyring's bus name and every call, and never answers.
class SilentKeyring final : public QDBusVirtualObject {
public:
    SilentKeyring() : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName())) {
        m_bus.registerVirtualObject(u"/"_s, this, QDBusConnection::SubPath);
        m_serving = m_bus.registerService(u"org.freedesktop.secrets"_s);
    }
    ~SilentKeyring() override {
        m_bus.unregisterService(u"org.freedesktop.secrets"_s);
        m_bus.unregisterObject(u"/"_s, QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(connectionName());
    }
    bool serving() const { return m_serving; }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return true; }

private:
    static QString connectionName() { return u"silent-keyring"_s; }
    QDBusConnection m_bus;
    bool m_serving = false;
};

class KeyringStallDesktopTest : public X11BackendTest {};

TEST_F(KeyringStallDesktopTest, AnInsertionWhileTheKeyringNeverAnswersTakesTheText) {
    SilentKeyring keyring;
    ASSERT_TRUE(keyring.serving()) << "the keyring's name is taken";
    ASSERT_TRUE(Testing::runTask(m_desktop->accessibility().checkTrusted(true)));
    std::unique_ptr<FieldsClient> gtk = userTypingInGtk(desktop(), *m_user);
    ASSERT_TRUE(gtk);
    ASSERT_TRUE(gtk->set(u"entry"_s, u"Hello"_s));
    ASSERT_TRUE(gtk->select(u"entry"_s, 5, 5));
    const auto pid = std::int32_t(gtk->pid());
    ASSERT_TRUE(processEventsUntil([&] {
        const std::optional<RunningApplication> front = m_desktop->workspace().frontmostApplication();
        return front && front->pid == pid;
    }));

    TavloService service(std::nullopt, KeychainSecret::system(), Clock::system());
    const bool known = service.hasSession();
    LoopWatch watch;
    auto checking = Testing::start(service.checkSession());
    auto inserting =
        Testing::start(TextInserter::insert(*m_desktop, Clock::system(), u"world"_s, std::nullopt, pid, false));
    const int limitMs = int(Clock::toSeconds(TavloService::keyringAnswerLimit) * 1000) + 2000;
    ASSERT_TRUE(processEventsUntil([&] { return inserting.done() && checking.done(); }, limitMs));
    // longer than any wait of ours on the main loop, far shorter than the keyring's deadline
    EXPECT_LT(watch.longestGapMs(), 600);

    EXPECT_EQ(inserting.result(), TextInserter::Outcome::inserted());
    EXPECT_TRUE(processEventsUntil([&] {
        const std::optional<QJsonObject> dump = gtk->dump();
        return dump && dump->value(u"entry"_s).toObject().value(u"value"_s).toString() == u"Hello world"_s;
    }));
    EXPECT_FALSE(checking.result());
    EXPECT_EQ(service.hasSession(), known);
    // the clipboard lent to the paste comes back before the desktop goes
    processEventsUntil([] { return false; }, 800);
}

} // namespace
