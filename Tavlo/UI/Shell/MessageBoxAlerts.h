#pragma once

#include "Tavlo/Models/Alerts.h"

class Workspace;

// Alerts as application-modal message boxes. The texts may come from outside (names, messages),
// so they are shown as plain text.
// With a workspace, the box comes to the front as firmly as the application's windows do, also
// while another application is active.
class MessageBoxAlerts final : public Alerts {
public:
    MessageBoxAlerts() = default;
    explicit MessageBoxAlerts(Workspace &workspace) : m_workspace(&workspace) {}

    std::optional<int> run(const Alert &alert) override;

private:
    Workspace *m_workspace = nullptr;
};
