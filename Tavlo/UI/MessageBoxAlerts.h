#pragma once

#include "Tavlo/Alerts.h"

// Alerts as application-modal message boxes. The texts may come from outside (names, messages),
// so they are shown as plain text.
class MessageBoxAlerts final : public Alerts {
public:
    std::optional<int> run(const Alert &alert) override;
};
