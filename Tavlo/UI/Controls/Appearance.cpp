#include "Tavlo/UI/Controls/Appearance.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

Appearance::Appearance(QObject *application) : QObject(application) { application->installEventFilter(this); }

Appearance &Appearance::instance() {
    // Owned by the application, so it goes with it; a later application gets a new one.
    static QPointer<Appearance> current;
    if (!current) {
        Q_ASSERT(QCoreApplication::instance());
        current = new Appearance(QCoreApplication::instance());
    }
    return *current;
}

bool Appearance::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parent() && event->type() == QEvent::ApplicationPaletteChange)
        emit changed();
    return QObject::eventFilter(watched, event);
}
