#include "Tavlo/UI/Shell/MessageBoxAlerts.h"

#include "Tavlo/UI/Shell/AppWindows.h"
#include "Tavlo/UI/Shell/MenuItems.h"

#include <QLabel>
#include <QList>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

using namespace Qt::StringLiterals;

MessageBoxAlerts::~MessageBoxAlerts() {
    for (const QPointer<QMessageBox> &box : std::exchange(m_open, {})) {
        if (!box)
            continue;
        QObject::disconnect(box, &QDialog::finished, nullptr, nullptr);
        delete box.data();
    }
}

void MessageBoxAlerts::open(const Alert &alert, Answered answered) {
    auto *box = new QMessageBox;
    box->setWindowTitle(u"Tavlo"_s);
    box->setWindowModality(Qt::ApplicationModal);
    box->setIcon(QMessageBox::NoIcon);
    box->setTextFormat(Qt::PlainText);
    box->setText(alert.message);
    box->setInformativeText(alert.informativeText);
    // The message box formats its informative label on its own: make it plain too.
    for (QLabel *label : box->findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);

    QList<QAbstractButton *> buttons;
    for (qsizetype i = 0; i < alert.buttons.size(); ++i) {
        const QMessageBox::ButtonRole role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        // A title may carry an application's name ("Quit AT&T"): an "&" in it is no mnemonic.
        QPushButton *button = box->addButton(MenuItems::actionText(alert.buttons.at(i)), role);
        buttons.append(button);
        if (i == 0)
            box->setDefaultButton(button);
    }
    m_open.append(box);
    QObject::connect(box, &QDialog::finished, box, [this, box, buttons, answered = std::move(answered)] {
        m_open.removeAll(box);
        box->deleteLater();
        const qsizetype index = buttons.indexOf(box->clickedButton());
        answered(index < 0 ? std::nullopt : std::optional<int>(int(index)));
    });
    box->show();
    if (m_workspace)
        AppWindows::activateFirmly(*box, *m_workspace);
}
