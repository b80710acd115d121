#pragma once

class QNetworkAccessManager;

namespace EngineKit {

// The process's one HTTP client. Every backend request, the connection-warming request and the
// live session go through it, so a connection opened by one serves the next. Main thread only;
// created on first use and owned by the application object.
QNetworkAccessManager &sharedNetworkAccessManager();

} // namespace EngineKit
