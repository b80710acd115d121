#include "Tavlo/UI/Shell/MessageBoxAlerts.h"

#include "Tavlo/UI/Shell/AppWindows.h"
#include "Tavlo/UI/Shell/MenuItems.h"

#include <QLabel>
#include <QList>
#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

std::optional<int> MessageBoxAlerts::run(const Alert &alert) {
    QMessageBox box;
    box.setWindowTitle(u"Tavlo"_s);
    box.setWindowModality(Qt::ApplicationModal);
    box.setIcon(QMessageBox::NoIcon);
    box.setTextFormat(Qt::PlainText);
    box.setText(alert.message);
    box.setInformativeText(alert.informativeText);
    // The message box formats its informative label on its own: make it plain too.
    for (QLabel *label : box.findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);

    QList<QAbstractButton *> buttons;
    for (qsizetype i = 0; i < alert.buttons.size(); ++i) {
        const QMessageBox::ButtonRole role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        // A title may carry an application's name ("Quit AT&T"): an "&" in it is no mnemonic.
        QPushButton *button = box.addButton(MenuItems::actionText(alert.buttons.at(i)), role);
        buttons.append(button);
        if (i == 0)
            box.setDefaultButton(button);
    }
    if (m_workspace) {
        box.show();
        AppWindows::activateFirmly(box, *m_workspace);
    }
    box.exec();
    const qsizetype index = buttons.indexOf(box.clickedButton());
    if (index < 0)
        return std::nullopt;
    return int(index);
}
