#include "Tavlo/UI/Shell/TrayIcon.h"

#include "Brand/Logo.h"
#include "Fonts/SymbolIcon.h"
#include "Tavlo/UI/Shell/MenuItems.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
const QString warningSymbol = u"exclamationmark.triangle"_s;
}

TrayIcon::TrayIcon(QObject *parent) : QObject(parent) {
    m_tray.setContextMenu(&m_menu);
    connect(&m_menu, &QMenu::aboutToShow, this, &TrayIcon::rebuild);
    connect(&m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && !m_menu.isVisible())
            m_menu.popup(QCursor::pos());
    });
    setIcon(m_icon);
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::isVisible() const { return m_tray.isVisible(); }

void TrayIcon::setVisible(bool visible) { m_tray.setVisible(visible); }

void TrayIcon::setIcon(StatusMenu::TrayIcon icon) {
    m_icon = icon;
    m_tray.setIcon(makeIcon(icon, inkColour()));
    m_tray.setToolTip(toolTip(icon));
}

void TrayIcon::setMenuProvider(MenuProvider provider) { m_provider = std::move(provider); }

QString TrayIcon::toolTip(StatusMenu::TrayIcon icon) {
    return icon == StatusMenu::TrayIcon::warning ? u"Tavlo needs setup"_s : u"Tavlo"_s;
}

QImage TrayIcon::image(StatusMenu::TrayIcon icon, const QColor &colour, qreal devicePixelRatio) {
    switch (icon) {
    case StatusMenu::TrayIcon::mark:
        return Logo::menuBarImage(1.0, colour, devicePixelRatio);
    case StatusMenu::TrayIcon::faded:
        return Logo::menuBarImage(StatusMenu::fadedAlpha, colour, devicePixelRatio);
    case StatusMenu::TrayIcon::warning:
        break;
    }
    // The triangle in a square of the mark's height, centred in the same image size.
    const QSize size = Logo::menuBarSize;
    QImage image(
        QSize(int(std::lround(size.width() * devicePixelRatio)), int(std::lround(size.height() * devicePixelRatio))),
        QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const qreal side = size.height();
    SymbolIcon::paint(painter, warningSymbol, QRectF((size.width() - side) / 2, 0, side, side), colour, side);
    return image;
}

QIcon TrayIcon::makeIcon(StatusMenu::TrayIcon icon, const QColor &colour) {
    QIcon result;
    for (const qreal ratio : {1.0, 2.0})
        result.addPixmap(QPixmap::fromImage(image(icon, colour, ratio)));
    result.setIsMask(true);
    return result;
}

QColor TrayIcon::inkColour() const { return QGuiApplication::palette().color(QPalette::WindowText); }

void TrayIcon::rebuild() {
    MenuItems::fill(m_menu, m_provider ? m_provider() : QList<StatusMenu::Item>(), inkColour());
}
