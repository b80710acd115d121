#include "EngineKit/Network.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

namespace EngineKit {

namespace {
QNetworkAccessManager *manager = nullptr;

// Deleted as the application object starts to go away, while the event loop's threads still
// run: a request aborted just before exit is then wound up in full (as a child of the
// application, its connection's state in the HTTP thread would be left behind).
void deleteManager() {
    delete manager;
    manager = nullptr;
}
} // namespace

QNetworkAccessManager &sharedNetworkAccessManager() {
    if (!manager) {
        manager = new QNetworkAccessManager;
        qAddPostRoutine(deleteManager);
    }
    return *manager;
}

} // namespace EngineKit
