#include "Tavlo/UI/Controls/Appearance.h"

#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/ThemePalette.h"

#include <QApplication>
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

void Appearance::followDesktop(bool dark) {
    if (m_dark == dark)
        return;
    if (!m_original)
        m_original = QApplication::palette();
    m_dark = dark;
    // The palette change reaches every widget and, through eventFilter, the themed roots.
    QApplication::setPalette(dark ? Theme::applicationPalette(true) : *m_original);
}

bool Appearance::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parent() && event->type() == QEvent::ApplicationPaletteChange)
        emit changed();
    return QObject::eventFilter(watched, event);
}
