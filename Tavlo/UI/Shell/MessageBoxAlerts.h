#pragma once

#include "Tavlo/Models/Alerts.h"

#include <QList>
#include <QPointer>

class QMessageBox;
class Workspace;

// Alerts as application-modal message boxes, opened without a loop of their own: the answer comes
// from the application's loop. The texts may come from outside (names, messages), so they are
// shown as plain text.
// With a workspace, the box comes to the front as firmly as the application's windows do, also
// while another application is active.
class MessageBoxAlerts final : public Alerts {
public:
    MessageBoxAlerts() = default;
    explicit MessageBoxAlerts(Workspace &workspace) : m_workspace(&workspace) {}
    // Closes the boxes still open, answering none of them.
    ~MessageBoxAlerts() override;
    MessageBoxAlerts(const MessageBoxAlerts &) = delete;
    MessageBoxAlerts &operator=(const MessageBoxAlerts &) = delete;

    void open(const Alert &alert, Answered answered) override;

private:
    Workspace *m_workspace = nullptr;
    QList<QPointer<QMessageBox>> m_open;
};
