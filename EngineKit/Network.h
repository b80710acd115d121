#pragma once

class QNetworkAccessManager;

namespace EngineKit {

// The process's one HTTP client. Every backend request and the connection-warming request go
// through it, so a connection opened by one serves the next (the live session's WebSocket opens
// its own connection: QWebSocket cannot share it). Main thread only;
// created on first use and owned by the application object.
QNetworkAccessManager &sharedNetworkAccessManager();

} // namespace EngineKit
