#pragma once

#include "Tavlo/Models/StatusItem.h"
#include "Testing/App/CallTrace.h"

#include <QList>

namespace Testing {

// The tray icon as the application drives it: whether it is shown, its pictures in order, and
// the menu its provider gives when the test opens it.
class RecordingStatusItem final : public StatusItem {
public:
    explicit RecordingStatusItem(CallTrace *trace = nullptr) : m_trace(trace) {}

    bool isVisible() const override { return visible; }
    void setVisible(bool on) override {
        visible = on;
        traceTo(m_trace, on ? QStringLiteral("statusItem.show") : QStringLiteral("statusItem.hide"));
    }
    void setIcon(StatusMenu::TrayIcon icon) override { icons.append(icon); }
    void setMenuProvider(MenuProvider provider) override { m_provider = std::move(provider); }

    // The items the menu shows when it opens now; none without a provider.
    QList<StatusMenu::Item> open() const { return m_provider ? m_provider() : QList<StatusMenu::Item>(); }
    bool hasProvider() const { return bool(m_provider); }

    bool visible = false;
    QList<StatusMenu::TrayIcon> icons;

private:
    CallTrace *m_trace;
    MenuProvider m_provider;
};

} // namespace Testing
