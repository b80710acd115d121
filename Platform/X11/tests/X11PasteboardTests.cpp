#include "Platform/X11/X11Pasteboard.h"

#include "X11ClientSupport.h"

#include "Platform/ClipboardSwap.h"
#include "Testing/Desktop/FakeUser.h"

#include <QElapsedTimer>
#include <QJsonObject>

using namespace Testing;
using namespace Qt::StringLiterals;

namespace {

constexpr FakeUser::Keysym controlKey = 0xffe3, shiftKey = 0xffe1, vKey = 0x76;

const QByteArray plainBytes = QByteArrayLiteral("Gr\xc3\xbc\xc3\x9f"
                                                "e \xe2\x80\x94 caf\xc3\xa9");
const QByteArray htmlBytes = QByteArrayLiteral("<b>Gr\xc3\xbc\xc3\x9f"
                                               "e</b> \xe2\x80\x94 <i>caf\xc3\xa9</i>");

class X11PasteboardTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        gtk = desktop().startGtkFields();
        ASSERT_TRUE(gtk) << desktop().lastError().toStdString();
    }

    // Lets the helper own the clipboard and waits until Qt has heard of it.
    void helperCopies(const QList<std::pair<QString, QByteArray>> &types) {
        const std::int64_t before = pasteboard.changeCount();
        ASSERT_TRUE(gtk->copy(types));
        ASSERT_TRUE(processEventsUntil([&] { return pasteboard.changeCount() > before; }));
    }

    void pumpFor(int ms) {
        QElapsedTimer timer;
        timer.start();
        processEventsUntil([&] { return timer.elapsed() >= ms; }, ms + 1000);
    }

    X11Pasteboard pasteboard;
    std::unique_ptr<FieldsClient> gtk;
};

TEST_F(X11PasteboardTest, ReadsAnotherClientsTypesAsOneItem) {
    helperCopies({{u"text/plain"_s, plainBytes}, {u"text/html"_s, htmlBytes}});
    PasteboardItem expected;
    expected.set(u"text/plain"_s, plainBytes);
    expected.set(u"text/html"_s, htmlBytes);
    EXPECT_EQ(pasteboard.items(), QList<PasteboardItem>{expected});
    EXPECT_EQ(pasteboard.text(), QString::fromUtf8(plainBytes));

    // Latin-1 bytes offered as text/plain are no text.
    helperCopies({{u"text/plain"_s, QByteArrayLiteral("caf\xe9")}});
    EXPECT_EQ(pasteboard.text(), std::nullopt);
    ASSERT_EQ(pasteboard.items().size(), 1);
    EXPECT_EQ(pasteboard.items().front().value(u"text/plain"_s), QByteArrayLiteral("caf\xe9"));

    // No text type at all.
    helperCopies({{u"text/html"_s, htmlBytes}});
    EXPECT_EQ(pasteboard.text(), std::nullopt);
}

TEST_F(X11PasteboardTest, SwapLendsATransientTextAndGivesTheContentsBack) {
    helperCopies({{u"text/plain"_s, plainBytes}, {u"text/html"_s, htmlBytes}});
    ClipboardSwap swap(pasteboard);
    ASSERT_EQ(swap.saved().size(), 1);

    swap.put(u"a"_s);
    EXPECT_EQ(xclipRead(u"text/plain"_s), QByteArrayLiteral("a"));
    EXPECT_EQ(xclipRead(u"UTF8_STRING"_s), QByteArrayLiteral("a"));
    EXPECT_EQ(xclipRead(u"x-kde-passwordManagerHint"_s), QByteArrayLiteral("secret"));
    EXPECT_EQ(pasteboard.text(), u"a"_s);

    ASSERT_TRUE(swap.restore());
    EXPECT_EQ(xclipRead(u"text/html"_s), htmlBytes);
    EXPECT_EQ(xclipRead(u"text/plain"_s), plainBytes);
    const auto targets = xclipRead(u"TARGETS"_s);
    ASSERT_TRUE(targets);
    const QList<QByteArray> listed = targets->split('\n');
    EXPECT_TRUE(listed.contains("text/plain")) << targets->toStdString();
    EXPECT_TRUE(listed.contains("text/html")) << targets->toStdString();
    EXPECT_FALSE(listed.contains("x-kde-passwordManagerHint")) << targets->toStdString();
    const auto hint = xclipRead(u"x-kde-passwordManagerHint"_s);
    EXPECT_TRUE(!hint || hint->isEmpty()) << hint->toStdString();
}

TEST_F(X11PasteboardTest, AnEmptyClipboardIsRestoredWithoutAnOwner) {
    RawClient raw(desktop().display());
    // Someone else's contents, cleared by us: nobody owns the clipboard then.
    helperCopies({{u"text/plain"_s, plainBytes}});
    const std::int64_t cleared = pasteboard.write({});
    EXPECT_GT(cleared, 0);
    EXPECT_EQ(raw.selectionOwner("CLIPBOARD"), XCB_WINDOW_NONE);
    EXPECT_TRUE(pasteboard.items().isEmpty());
    EXPECT_EQ(pasteboard.text(), std::nullopt);

    ClipboardSwap swap(pasteboard);
    EXPECT_TRUE(swap.saved().isEmpty());
    swap.put(u"lent"_s);
    EXPECT_NE(raw.selectionOwner("CLIPBOARD"), XCB_WINDOW_NONE);
    ASSERT_TRUE(swap.restore());
    EXPECT_EQ(raw.selectionOwner("CLIPBOARD"), XCB_WINDOW_NONE);
    EXPECT_TRUE(pasteboard.items().isEmpty());
    EXPECT_EQ(xclipRead(u"text/plain"_s), std::nullopt);
}

TEST_F(X11PasteboardTest, CountsEveryChangeOnce) {
    std::int64_t count = pasteboard.changeCount();
    for (const QByteArray &text : {QByteArrayLiteral("one"), QByteArrayLiteral("two"), QByteArrayLiteral("two")}) {
        SCOPED_TRACE(text.toStdString());
        ASSERT_TRUE(gtk->copy({{u"text/plain"_s, text}}));
        ASSERT_TRUE(processEventsUntil([&] { return pasteboard.changeCount() > count; }));
        pumpFor(100);
        EXPECT_EQ(pasteboard.changeCount(), count + 1) << "a second copy by the same owner counts once too";
        count = pasteboard.changeCount();
    }

    // Our own writes answer the count they produced, and no late notification adds to it.
    for (const bool clear : {false, true, false}) {
        SCOPED_TRACE(clear ? "clear" : "write");
        const std::int64_t written =
            clear ? pasteboard.write({})
                  : pasteboard.write({PasteboardItem::text(u"ours"_s)}, Pasteboard::Transient::yes);
        EXPECT_EQ(written, count + 1);
        pumpFor(200);
        EXPECT_EQ(pasteboard.changeCount(), written);
        count = written;
    }
}

TEST_F(X11PasteboardTest, AUserCopyDuringTheLentTimeIsKept) {
    helperCopies({{u"text/plain"_s, QByteArrayLiteral("before")}});
    ClipboardSwap swap(pasteboard);
    swap.put(u"lent"_s);
    pumpFor(300);
    helperCopies({{u"text/plain"_s, QByteArrayLiteral("the user's copy")}});
    EXPECT_FALSE(swap.restore());
    EXPECT_EQ(xclipRead(u"text/plain"_s), QByteArrayLiteral("the user's copy"));
}

// Each paste target fetches our text from the running main loop, and the fetch is reported.
TEST_F(X11PasteboardTest, ReportsEachFetchOfOurContents) {
    FakeUser user(desktop().display());
    ASSERT_TRUE(user.isConnected());

    pasteboard.write({PasteboardItem::text(u"fetched by xclip"_s)}, Pasteboard::Transient::yes);
    EXPECT_EQ(pasteboard.fetchCount(), 0);
    EXPECT_TRUE(pasteboard.items().size() == 1 && pasteboard.text()) << "our own reads";
    EXPECT_EQ(pasteboard.fetchCount(), 0) << "reading our own contents is no fetch";
    EXPECT_EQ(xclipRead(u"text/plain"_s), QByteArrayLiteral("fetched by xclip"));
    EXPECT_GE(pasteboard.fetchCount().value_or(0), 1);

    auto qt = desktop().startQtFields();
    ASSERT_TRUE(qt) << desktop().lastError().toStdString();
    struct Field {
        const char *name;
        FieldsClient *client;
    };
    for (const Field &field : {Field{"GTK", gtk.get()}, Field{"Qt", qt.get()}}) {
        SCOPED_TRACE(field.name);
        const QString text = u"pasted into %1 — é"_s.arg(QLatin1String(field.name));
        pasteboard.write({PasteboardItem::text(text)}, Pasteboard::Transient::yes);
        EXPECT_EQ(pasteboard.fetchCount(), 0);
        ASSERT_TRUE(user.activate(field.client->window()));
        ASSERT_TRUE(field.client->focus(u"entry"_s));
        ASSERT_TRUE(field.client->set(u"entry"_s, QString()));
        ASSERT_TRUE(user.chord({controlKey}, vKey));
        QString value;
        EXPECT_TRUE(processEventsUntil([&] {
            const auto dump = field.client->dump();
            value = dump ? dump->value(u"entry"_s).toObject().value(u"value"_s).toString() : QString();
            return value == text;
        })) << value.toStdString();
        EXPECT_GE(pasteboard.fetchCount().value_or(0), 1);
    }

    auto xterm = desktop().startXterm();
    ASSERT_TRUE(xterm) << desktop().lastError().toStdString();
    const QByteArray bytes = QByteArrayLiteral("xterm \xc3\xa9");
    pasteboard.write({PasteboardItem::text(QString::fromUtf8(bytes))}, Pasteboard::Transient::yes);
    ASSERT_TRUE(user.activate(xterm->window()));
    ASSERT_TRUE(user.chord({controlKey, shiftKey}, vKey));
    EXPECT_TRUE(processEventsUntil([&] { return xterm->received().contains(bytes); }))
        << xterm->received().toStdString();
    EXPECT_GE(pasteboard.fetchCount().value_or(0), 1);

    // Someone else's contents: nothing of ours was fetched.
    helperCopies({{u"text/plain"_s, QByteArrayLiteral("theirs")}});
    EXPECT_EQ(pasteboard.fetchCount(), 0);
}

} // namespace
