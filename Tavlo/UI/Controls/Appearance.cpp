#include "Tavlo/UI/Controls/Appearance.h"

#include "Fonts/SymbolIcon.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/ThemePalette.h"

#include <QApplication>
#include <QEvent>

Appearance::Appearance(QCoreApplication &application) : m_application(application) {
    application.installEventFilter(this);
    // Adding a font to the application empties Qt's font cache: the symbols' font is added before
    // anything is drawn, or every text drawn before its first symbol would look its font up again
    // (a font match and a new engine for each).
    SymbolIcon::fontLoaded();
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
