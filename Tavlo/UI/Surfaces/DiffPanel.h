#pragma once

#include "Indicators/Api/NotchControls.h"
#include "Tavlo/Controllers/ControllerViews.h"
#include "Tavlo/UI/Surfaces/ChangesViews.h"

#include <QObject>

#include <memory>

class Desktop;
class Monitor;

// Shows the last change: as a card under the notch when the notch can show it, else as a small
// floating window near the indicator that takes the keyboard focus; Escape, a click elsewhere,
// its close button or its settings button close it. Main thread only.
class DiffPanel final : public QObject, public ChangesPanel {
    Q_OBJECT

public:
    explicit DiffPanel(Desktop &desktop, std::optional<ScreenSpace> space = std::nullopt);
    ~DiffPanel() override;

    // The notch whose card is tried first; none: always the floating window. It must outlive the
    // panel (or be unset first): closing the panel closes its card.
    NotchControls *notch = nullptr;

    void show(const AppStore::Change &change) override;
    void close() override;
    bool isVisible() const override;

    static QString title(const AppStore::Change &change);

    // The floating window while it exists.
    KeyPanel *panel() const { return m_panel.get(); }
    ChangesCard *card() const { return m_card; }

private:
    Desktop &m_desktop;
    std::optional<ScreenSpace> m_space;
    std::unique_ptr<KeyPanel, void (*)(KeyPanel *)> m_panel;
    ChangesCard *m_card = nullptr;
    std::unique_ptr<Monitor> m_clickMonitor;
};
