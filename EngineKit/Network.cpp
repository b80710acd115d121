#include "EngineKit/Network.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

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

// Whether Qt's own start of its reply (the parent) has run, and an abort asked before it.
class StartMark final : public QObject {
public:
    explicit StartMark(QNetworkReply *reply) : QObject(reply) {}
    bool started = false;
    bool abortAsked = false;
};

// (findChild would need a meta-object of its own to tell the mark from Qt's children)
StartMark *markOf(QNetworkReply *reply) {
    for (QObject *child : reply->children())
        if (auto *mark = dynamic_cast<StartMark *>(child))
            return mark;
    return nullptr;
}
} // namespace

QNetworkAccessManager &sharedNetworkAccessManager() {
    if (!manager) {
        manager = new QNetworkAccessManager;
        qAddPostRoutine(deleteManager);
    }
    return *manager;
}

QNetworkReply *followStart(QNetworkReply *reply) {
    auto *mark = new StartMark(reply);
    // Posted after Qt's own start call, so it runs after it.
    QMetaObject::invokeMethod(
        mark,
        [mark, reply] {
            mark->started = true;
            if (mark->abortAsked)
                reply->abort();
        },
        Qt::QueuedConnection);
    return reply;
}

void abortReply(QNetworkReply *reply) {
    if (!reply || reply->isFinished())
        return;
    StartMark *mark = markOf(reply);
    if (mark && !mark->started)
        mark->abortAsked = true;
    else
        reply->abort();
}

} // namespace EngineKit
