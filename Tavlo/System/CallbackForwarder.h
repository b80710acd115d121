#pragma once

#include "Base/Clock.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

// One running Tavlo per user, and the road by which the browser's "tavlo:" callback reaches it.
// The desktop entry registers the scheme (x-scheme-handler/tavlo) with "Exec=tavlo %u", so the
// desktop starts a new process with the URL; that process finds the running one on a local
// socket, hands the URL over and quits. A plain second launch asks the running one to show
// itself instead.
//
// The socket lives in the user's runtime folder (else in Tavlo's state folder, never a shared
// one) under a name with the user id, is open to the user only, and the running instance checks
// each peer's user id. What arrives is accepted only as one well-formed "tavlo:" URL of bounded
// length; the sign-in checks its state.
//
// At start-up, main does:
//     CallbackForwarder forwarder(CallbackForwarder::defaultSocketPath(), Clock::system());
//     if (forwarder.start(app.arguments()) == CallbackForwarder::Start::forwarded)
//         return 0;
//     forwarder.onCallback = [&](const QUrl &url) { settingsModel.sheet().deliver(url); };
//     forwarder.onReopen = [&] { /* show the main window */ };
class CallbackForwarder : public QObject {
    Q_OBJECT

public:
    enum class Start {
        listening, // this is the running instance; callbacks arrive through onCallback
        forwarded, // another instance runs and has the message; this process should quit
        failed,    // neither: this process runs without receiving callbacks
    };

    // The longest URL accepted, in bytes of its fully encoded form: the line that is sent
    // (sign-in callbacks are a few hundred).
    static constexpr qsizetype maxURLLength = 4096;
    // How long a connection may take to deliver its one message.
    static constexpr Clock::Duration connectionTimeout = std::chrono::seconds(5);

    CallbackForwarder(QString socketPath, Clock &clock, QObject *parent = nullptr);
    ~CallbackForwarder() override;

    // "<runtime folder>/tavlo-<user id>.socket", or without a runtime folder of this user only,
    // the same name in "$XDG_STATE_HOME/Tavlo" (created private). Empty when neither is usable:
    // start() then fails.
    static QString defaultSocketPath();
    const QString &socketPath() const { return m_path; }

    // Claims the socket, or forwards to whoever holds it: the first "tavlo:" URL among
    // `arguments` (skipping the program's name), else a request to show the running instance.
    // A URL given to the instance that ends up listening is for the caller to handle
    // (callbackIn); a fresh process has no sign-in waiting for it.
    Start start(const QStringList &arguments);
    bool isListening() const;

    // Runs for each URL forwarded to this instance.
    std::function<void(const QUrl &url)> onCallback = [](const QUrl &) {};
    // Runs when Tavlo is launched again without a URL.
    std::function<void()> onReopen = [] {};

    // `text` as a callback URL: well formed, in the "tavlo" scheme, at most maxURLLength long
    // when encoded,
    // without white space or control characters. Nothing otherwise.
    static std::optional<QUrl> callbackURL(const QString &text);
    // The first argument after the program's name that is a callback URL.
    static std::optional<QUrl> callbackIn(const QStringList &arguments);

    // Sends one message (a callback URL, or empty for "show yourself") to the instance
    // listening at `socketPath`. Nothing when none listens there; otherwise whether the whole
    // message went out.
    static std::optional<bool> send(const QString &socketPath, const QString &message);

private:
    class Connection;

    void accept();
    void read(Connection *connection);
    void received(const QByteArray &line);

    QString m_path;
    Clock &m_clock;
    QLocalServer *m_server = nullptr;
};
