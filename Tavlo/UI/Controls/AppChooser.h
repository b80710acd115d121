#pragma once

#include "Tavlo/Decoders/AppCatalog.h"

#include <QDialog>
#include <QPixmap>
#include <QStringList>

class QDialogButtonBox;
class QListWidget;
class TextField;

// The "Add an app" panel: the installed applications with their icons and names, a search over
// the names, several chosen at once, OK and Cancel. Names are shown as plain text.
class AppChooser final : public QDialog {
    Q_OBJECT

public:
    explicit AppChooser(QList<AppCatalog::Entry> apps, QWidget *parent = nullptr);

    // The ids of the chosen applications, in the order listed.
    QStringList chosen() const;
    // Shows only the applications whose name holds `text`, ignoring case and accents.
    void setSearch(const QString &text);

    TextField *searchField() const { return m_search; }
    QListWidget *list() const { return m_list; }
    QDialogButtonBox *buttons() const { return m_buttons; }

    // An entry's icon as its desktop entry names it: a theme icon, or an absolute path read as an
    // image only and never a large one; a null pixmap when there is none.
    static QPixmap icon(const QString &name, int size);

private:
    void refreshOk();

    QList<AppCatalog::Entry> m_apps;
    TextField *m_search;
    QListWidget *m_list;
    QDialogButtonBox *m_buttons;
};
