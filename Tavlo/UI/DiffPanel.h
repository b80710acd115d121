#pragma once

#include "Indicators/NotchScene.h"
#include "Tavlo/ControllerViews.h"
#include "Tavlo/UI/ChangesViews.h"

#include <QObject>
#include <QPointer>

#include <memory>

class Desktop;
class Monitor;
class NotchIndicator;

// What the changes panel needs of the notch indicator to drop its card out of the notch.
class NotchCardHost {
public:
    virtual ~NotchCardHost() = default;
    // Puts `card` (the host owns it from now on) under the notch in `mode`; false when refused.
    virtual bool open(QWidget *card, const NotchMode &mode) = 0;
    virtual bool isShowingChanges() const = 0;
    virtual void closeChanges() = 0;
};

// Shows the last change: as a card under the notch when the notch can show it, else as a small
// floating window near the indicator that takes the keyboard focus; Escape, a click elsewhere,
// its close button or its settings button close it. Main thread only.
class DiffPanel final : public QObject, public ChangesPanel {
    Q_OBJECT

public:
    explicit DiffPanel(Desktop &desktop, std::optional<ScreenSpace> space = std::nullopt);
    ~DiffPanel() override;

    // The indicator whose card is tried first: the NotchIndicator, or another QObject that is a
    // NotchCardHost. Held weakly.
    QPointer<QObject> notch;

    void show(const AppStore::Change &change) override;
    void close() override;
    bool isVisible() const override;

    static QString title(const AppStore::Change &change);

    // The floating window while it exists.
    KeyPanel *panel() const { return m_panel.get(); }
    ChangesCard *card() const { return m_card; }

private:
    // The notch indicator seen as a card host.
    class IndicatorCards final : public NotchCardHost {
    public:
        NotchIndicator *indicator = nullptr;
        bool open(QWidget *card, const NotchMode &mode) override;
        bool isShowingChanges() const override;
        void closeChanges() override;
    };

    NotchCardHost *notchHost() const;

    Desktop &m_desktop;
    std::optional<ScreenSpace> m_space;
    std::unique_ptr<KeyPanel, void (*)(KeyPanel *)> m_panel;
    ChangesCard *m_card = nullptr;
    std::unique_ptr<Monitor> m_clickMonitor;
    mutable IndicatorCards m_indicatorCards;
};
