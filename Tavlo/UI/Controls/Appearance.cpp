#include "Tavlo/UI/Controls/Appearance.h"

#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/ThemePalette.h"

#include <QApplication>
#include <QEvent>

Appearance::Appearance(QCoreApplication &application) : m_application(application) {
    application.installEventFilter(this);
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
    if (watched == &m_application && event->type() == QEvent::ApplicationPaletteChange)
        emit changed();
    return QObject::eventFilter(watched, event);
}
