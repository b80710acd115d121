#pragma once

#include "Tavlo/Models/StatusItem.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

// The tray icon on the desktop: one menu for the life of the process, filled from the provider
// each time it is about to open. A left click opens the same menu.
class TrayIcon final : public QObject, public StatusItem {
    Q_OBJECT

public:
    explicit TrayIcon(QObject *parent = nullptr);
    ~TrayIcon() override;

    bool isVisible() const override;
    void setVisible(bool visible) override;
    void setIcon(StatusMenu::TrayIcon icon) override;
    void setMenuProvider(MenuProvider provider) override;

    StatusMenu::TrayIcon icon() const { return m_icon; }
    QMenu &menu() { return m_menu; }
    QSystemTrayIcon &systemTrayIcon() { return m_tray; }

    // "Tavlo", or "Tavlo needs setup" with the warning.
    static QString toolTip(StatusMenu::TrayIcon icon);
    // The picture at one pixel ratio, in `colour`.
    static QImage image(StatusMenu::TrayIcon icon, const QColor &colour, qreal devicePixelRatio);
    // The picture at 1× and 2×, in the palette's text colour, marked as a mask.
    static QIcon makeIcon(StatusMenu::TrayIcon icon, const QColor &colour);

private:
    void rebuild();
    QColor inkColour() const;

    MenuProvider m_provider;
    StatusMenu::TrayIcon m_icon = StatusMenu::TrayIcon::mark;
    // The menu outlives the tray icon that shows it (members go in reverse order).
    QMenu m_menu;
    QSystemTrayIcon m_tray;
};
