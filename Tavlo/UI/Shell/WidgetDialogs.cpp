#include "Tavlo/UI/Shell/WidgetDialogs.h"

#include "Tavlo/UI/Controls/AppChooser.h"
#include "Tavlo/UI/Shell/MenuItems.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>

#include <memory>

namespace {

// One request's answer, given once whichever way the dialog ends.
template <typename Value> struct Answer {
    std::function<void(Value)> call;
    bool given = false;

    void give(Value value) {
        if (given)
            return;
        given = true;
        // taken first: the answer may ask again
        std::function<void(Value)> call_ = std::move(call);
        call = nullptr;
        if (call_)
            call_(std::move(value));
    }
};

// Ends the dialog (as a cancel) when its window is closed or hidden under it: on the next turn,
// once the window's own closing is over (a window being destroyed takes the dialog with it).
class WindowWatch final : public QObject {
public:
    WindowWatch(QWidget *window, QDialog *dialog) : QObject(dialog), m_dialog(dialog) {
        if (window)
            window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if ((event->type() == QEvent::Close || event->type() == QEvent::Hide) && m_dialog) {
            QTimer::singleShot(0, m_dialog, [dialog = m_dialog] {
                if (dialog && dialog->isVisible())
                    dialog->reject();
            });
        }
        return false;
    }

private:
    QPointer<QDialog> m_dialog;
};

// The answer for a dialog destroyed unanswered (its window went): given on a later turn, once the
// destruction is over, so nothing half-destroyed is called into.
template <typename Value> void answerWhenDestroyed(QDialog *dialog, std::shared_ptr<Answer<Value>> answer) {
    QObject::connect(dialog, &QObject::destroyed, qApp, [answer] {
        if (!answer->given)
            QTimer::singleShot(0, qApp, [answer] { answer->give(Value{}); });
    });
}

} // namespace

WidgetDialogs::WidgetDialogs(QWidget *window, QObject *parent) : QObject(parent), m_window(window) {}

int WidgetDialogs::widthForTitle(const QString &title) {
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    titleFont.setBold(true);
    return QFontMetrics(titleFont).horizontalAdvance(title) + titleBarAllowance;
}

void WidgetDialogs::confirm(Confirmation confirmation, std::function<void(bool)> answer) {
    auto state = std::make_shared<Answer<bool>>();
    state->call = std::move(answer);

    auto *box = new QMessageBox(m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(m_window ? Qt::WindowModal : Qt::ApplicationModal);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(confirmation.title);
    box->setText(confirmation.title);
    if (confirmation.message)
        box->setInformativeText(*confirmation.message);
    if (confirmation.destructive)
        box->setIcon(QMessageBox::Warning);
    // Names and texts from outside end up in the title: every line of the box is plain text.
    for (QLabel *label : box->findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);

    QPushButton *action =
        box->addButton(MenuItems::actionText(confirmation.action),
                       confirmation.destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    box->setEscapeButton(cancel);
    // Return never destroys anything by accident.
    box->setDefaultButton(confirmation.destructive ? cancel : action);

    // A box as narrow as its text would have the title cut.
    const int titleWidth = widthForTitle(confirmation.title);
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout()))
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());

    QObject::connect(box, &QMessageBox::finished, box,
                     [box, action, state] { state->give(box->clickedButton() == action); });
    answerWhenDestroyed(box, state);
    new WindowWatch(m_window, box);
    box->open();
}

void WidgetDialogs::chooseFiles(FileRequest request, std::function<void(QStringList)> answer) {
    auto state = std::make_shared<Answer<QStringList>>();
    state->call = std::move(answer);

    auto *panel = new QFileDialog(m_window);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setWindowModality(m_window ? Qt::WindowModal : Qt::ApplicationModal);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!request.nameFilters.isEmpty())
        panel->setNameFilters(request.nameFilters);

    // The panel names the files it accepted just before it finishes.
    auto chosen = std::make_shared<QStringList>();
    QObject::connect(panel, &QFileDialog::filesSelected, panel,
                     [chosen](const QStringList &files) { *chosen = files; });
    QObject::connect(panel, &QFileDialog::finished, panel, [chosen, state](int result) {
        state->give(result == QDialog::Accepted ? *chosen : QStringList());
    });
    answerWhenDestroyed(panel, state);
    new WindowWatch(m_window, panel);
    panel->open();
}

void WidgetDialogs::chooseApps(AppRequest request, std::function<void(QStringList)> answer) {
    auto state = std::make_shared<Answer<QStringList>>();
    state->call = std::move(answer);

    auto *chooser = new AppChooser(std::move(request.apps), m_window);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setWindowModality(m_window ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(chooser, &QDialog::finished, chooser, [chooser, state](int result) {
        state->give(result == QDialog::Accepted ? chooser->chosen() : QStringList());
    });
    answerWhenDestroyed(chooser, state);
    new WindowWatch(m_window, chooser);
    chooser->open();
}
