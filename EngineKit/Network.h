#pragma once

class QNetworkAccessManager;
class QNetworkReply;

namespace EngineKit {

// The process's one HTTP client. Every backend request and the connection-warming request go
// through it, so a connection opened by one serves the next (the live session's WebSocket opens
// its own connection: QWebSocket cannot share it). Main thread only;
// created on first use and owned by the application object.
QNetworkAccessManager &sharedNetworkAccessManager();

// Qt 6.4 starts a reply from a call it posts as the reply is made, and that call doesn't look
// whether the reply was aborted meanwhile: a reply aborted before it ran goes out after all and
// finishes a second time (its error set twice, "QNetworkReplyImplPrivate::error: Internal
// problem"). So every reply we make is handed to followStart() at once, and aborted only through
// abortReply(), which waits for that call when it hasn't come yet.
QNetworkReply *followStart(QNetworkReply *reply);
// Aborts at once once Qt has started the reply, else right after it has (from the event loop).
// Nothing for a finished reply or none.
void abortReply(QNetworkReply *reply);

} // namespace EngineKit
