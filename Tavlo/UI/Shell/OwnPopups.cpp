#include "Tavlo/UI/Shell/OwnPopups.h"

#include <QApplication>

bool ownPopupIsOpen() {
    return qobject_cast<QApplication *>(QCoreApplication::instance()) && QApplication::activePopupWidget();
}
