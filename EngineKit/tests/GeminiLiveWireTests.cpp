#include "EngineKit/GeminiLiveWire.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(GeminiLiveWire, EscapeKeepsQueryCharactersAndEncodesTheRest) {
    struct Case {
        QString in, out;
    };
    const Case cases[] = {
        {u"AZaz09-._~"_s, u"AZaz09-._~"_s},
        {u"!$'()*,;:@/?"_s, u"!$'()*,;:@/?"_s},
        // these would add or change query fields
        {u"a+b&c=d"_s, u"a%2Bb%26c%3Dd"_s},
        {u" #%[]"_s, u"%20%23%25%5B%5D"_s},
        {u"é€"_s, u"%C3%A9%E2%82%AC"_s},
        {QString(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GeminiLiveWire::escape(c.in), c.out) << c.in.toStdString();
}

TEST(GeminiLiveWire, EndpointMustBeSecureUnlessLoopback) {
    struct Case {
        QString endpoint;
        std::optional<QString> origin;
    };
    const Case cases[] = {
        {u"wss://generativelanguage.googleapis.com"_s, u"wss://generativelanguage.googleapis.com"_s},
        {u"wss://speech.example.com:8443/"_s, u"wss://speech.example.com:8443"_s},
        {u"WSS://Example.COM"_s, u"wss://example.com"_s},
        {u"ws://127.0.0.1:4000"_s, u"ws://127.0.0.1:4000"_s},
        {u"ws://127.8.9.10"_s, u"ws://127.8.9.10"_s},
        {u"ws://localhost:1"_s, u"ws://localhost:1"_s},
        {u"ws://[::1]:99"_s, u"ws://[::1]:99"_s},
        // plain text to anything but this machine would carry the token in the clear
        {u"ws://example.com"_s, std::nullopt},
        {u"ws://10.0.0.1:80"_s, std::nullopt},
        {u"ws://localhost.example.com"_s, std::nullopt},
        {u"https://example.com"_s, std::nullopt},
        {u"wss://example.com/ws"_s, std::nullopt},
        {u"wss://example.com?x=1"_s, std::nullopt},
        {u"wss://example.com#f"_s, std::nullopt},
        {u"wss://user:pw@example.com"_s, std::nullopt},
        {u"wss://"_s, std::nullopt},
        {u"example.com"_s, std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GeminiLiveWire::endpointOrigin(c.endpoint), c.origin) << c.endpoint.toStdString();
}

TEST(GeminiLiveWire, RedactRemovesSecretsAndQueryCredentials) {
    const QStringList secrets{u"tok+en/x"_s, u"tok%2Ben/x"_s};
    struct Case {
        QString in, out;
    };
    const Case cases[] = {
        {u"Host not found"_s, u"Host not found"_s},
        {u"bad token tok+en/x here"_s, u"bad token <redacted> here"_s},
        {u"failed: wss://h/ws/p?access_token=tok%2Ben/x"_s, u"failed: wss://h/ws/p?access_token=<redacted>"_s},
        // a form we did not list (decoded differently by the socket layer) still goes
        {u"GET /ws?access_token=tok+en%2Fx&alt=1 refused"_s, u"GET /ws?access_token=<redacted>&alt=1 refused"_s},
        {u"url (wss://h/?KEY=abc123)"_s, u"url (wss://h/?KEY=<redacted>)"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GeminiLiveWire::redact(c.in, secrets), c.out) << c.in.toStdString();
    EXPECT_EQ(GeminiLiveWire::redact(u"key="_s, {}), u"key=<redacted>"_s);
}

TEST(GeminiLiveWire, RedactRemovesEveryLongPieceOfASecretInAnyCaseAndEncoding) {
    const QString token = u"AbCdEfGhIjKlMnOpQrSt/+9"_s;
    const QStringList secrets{token, QString::fromLatin1(QUrl::toPercentEncoding(token))};
    struct Case {
        const char *situation;
        QString in, out;
    };
    const Case cases[] = {
        {"a close reason cut mid-token", u"invalid credential AbCdEfGhIjKlMn"_s, u"invalid credential <redacted>"_s},
        {"a piece from the middle", u"x dEfGhIjKlMnOpQ y"_s, u"x <redacted> y"_s},
        {"upper-cased", u"ABCDEFGHIJKLMNOPQRST/+9 refused"_s, u"<redacted> refused"_s},
        {"lower-hex percent-encoded", u"?access=abcdefghijklmnopqrst%2f%2b9&x=1"_s, u"?access=<redacted>&x=1"_s},
        {"encoded in parts", u"AbCdEf%47%68IjKlMn"_s, u"<redacted>"_s},
        {"two pieces", u"AbCdEfGhIjKlM and nOpQrSt/+9 ok"_s, u"<redacted> and nOpQrSt/+9 ok"_s},
        {"eleven characters are no piece", u"see AbCdEfGhIjK"_s, u"see AbCdEfGhIjK"_s},
        {"unrelated text", u"Host not found (100%)"_s, u"Host not found (100%)"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GeminiLiveWire::redact(c.in, secrets), c.out) << c.situation;
}

bool hasLoneSurrogate(const QString &text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

// Characters whose lower case or folding is longer than themselves, or that take two units, must
// not move the hidden range: before, inside and after the secret, in the middle and at the end.
TEST(GeminiLiveWire, RedactHidesExactlyTheSecretAroundCharactersThatChangeLengthWhenLowered) {
    const QString hidden = u"<redacted>"_s;
    for (const QString &odd : {u"İ"_s, u"ẞ"_s, u"ﬁ"_s, u"Σ"_s, u"😀"_s}) {
        const QString plain = u"AbCdEfGhIjKlMnOpQrSt"_s;
        const QString inside = u"AbCdEfGhIj"_s + odd + u"KlMnOpQrSt"_s;
        struct Case {
            const char *situation;
            QString secret, before, shown, after;
        };
        const Case cases[] = {
            {"before, at the end", plain, odd + odd + odd + u" bad key "_s, plain, QString()},
            {"before, in the middle", plain, odd + odd + odd + u" bad key "_s, plain, u" was refused, try again"_s},
            {"before, a piece", plain, odd + odd + u" bad key "_s, plain.mid(3), u" refused"_s},
            {"inside, whole", inside, u"bad key "_s, inside, u" refused"_s},
            {"inside, a piece", inside, u"bad key "_s, inside.mid(2), u" refused"_s},
            {"inside, a piece at the end", inside, odd + u" bad key "_s, inside.mid(1), QString()},
            {"after", plain, u"bad key "_s, plain, u" "_s + odd + odd + odd},
            {"after, a piece", plain, u"bad key "_s, plain.left(14), odd + odd + u" refused"_s},
        };
        for (const Case &c : cases) {
            const QString out = GeminiLiveWire::redact(c.before + c.shown + c.after, {c.secret});
            EXPECT_EQ(out, c.before + hidden + c.after) << c.situation << " with " << odd.toStdString();
            for (qsizetype i = 0; i + 12 <= c.secret.size(); ++i)
                EXPECT_FALSE(out.contains(c.secret.mid(i, 12), Qt::CaseInsensitive))
                    << c.situation << " with " << odd.toStdString();
        }
    }
}

TEST(GeminiLiveWire, RedactHidesWholeCharactersOnly) {
    struct Case {
        QString secret, in, out;
    };
    const Case cases[] = {
        // the same low half, another character: eleven characters of the secret are no piece
        {u"😀yyyyyyyyyyy"_s, u"🈀yyyyyyyyyyy"_s, u"🈀yyyyyyyyyyy"_s},
        {u"😀yyyyyyyyyyy"_s, u"x 😀yyyyyyyyyyy"_s, u"x <redacted>"_s},
        {u"😀yyyyyyyyyyyy"_s, u"🈀yyyyyyyyyyyy!"_s, u"🈀<redacted>!"_s},
        // a secret that is cut inside a character matches no whole one
        {QString(QChar(0xDE00)) + u"abc"_s, u"😀abc and "_s + QChar(0xDE00) + u"abc"_s, u"😀abc and <redacted>"_s},
    };
    for (const Case &c : cases) {
        const QString out = GeminiLiveWire::redact(c.in, {c.secret});
        EXPECT_EQ(out, c.out) << c.in.toStdString();
        EXPECT_FALSE(hasLoneSurrogate(out)) << c.in.toStdString();
    }
}

TEST(GeminiLiveWire, SocketFailuresAreDescribedInOurWordsAndRedacted) {
    const QStringList secrets{u"tok+en/x"_s};
    struct Case {
        QString in, out;
    };
    const Case cases[] = {
        {u"QWebSocketPrivate::processHandshake: Unhandled http status code: 401 (Unauthorized)."_s,
         u"the speech service refused the connection (HTTP 401)"_s},
        {u"QWebSocketPrivate::processHandshake: Unhandled http status code: 503 (Service Unavailable)."_s,
         u"the speech service refused the connection (HTTP 503)"_s},
        {u"Unhandled http status code: 4011 for wss://h/?access_token=tok+en/x"_s,
         u"Unhandled http status code: 4011 for wss://h/?access_token=<redacted>"_s},
        {u"Unhandled http status code: 40"_s, u"Unhandled http status code: 40"_s},
        {u"Connection refused"_s, u"Connection refused"_s},
        {u"bad token tok+en/x here"_s, u"bad token <redacted> here"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GeminiLiveWire::describeSocketError(c.in, secrets), c.out) << c.in.toStdString();
}

TEST(GeminiLiveWire, TraceLineTagsAndCutsFrames) {
    EXPECT_EQ(GeminiLiveWire::traceLine(R"({"setupComplete":{}})", std::nullopt),
              uR"([gemini while speaking] {"setupComplete":{}})"_s + u'\n');
    EXPECT_EQ(GeminiLiveWire::traceLine("x", 0.35), u"[gemini +0.35s after end] x\n"_s);
    EXPECT_EQ(GeminiLiveWire::traceLine("x", 12.0), u"[gemini +12.00s after end] x\n"_s);

    // 399 ASCII bytes and a two-byte "é" cut after its first byte at the 400-byte limit
    const QByteArray frame = QByteArray(399, 'a') + "\xC3\xA9" + "tail";
    const QString line = GeminiLiveWire::traceLine(frame, std::nullopt);
    const QString body = line.mid(QStringLiteral("[gemini while speaking] ").size());
    EXPECT_EQ(body, QString(399, u'a') + QChar(0xFFFD) + u'\n');
}

TEST(GeminiLiveWire, TraceIsOnOnlyForOne) {
    EXPECT_TRUE(GeminiLiveWire::traceFlag(QByteArray("1")));
    for (const char *value : {"true", "", "01", "yes", "1 "})
        EXPECT_FALSE(GeminiLiveWire::traceFlag(QByteArray(value))) << value;
    EXPECT_FALSE(GeminiLiveWire::traceFlag(std::nullopt));
}

} // namespace
