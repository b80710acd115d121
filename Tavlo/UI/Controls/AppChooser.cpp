#include "Tavlo/UI/Controls/AppChooser.h"

#include "Fonts/SymbolIcon.h"
#include "Tavlo/UI/Controls/TextField.h"
#include "Unicode/Text.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int iconSize = 24;
constexpr qint64 maxIconFile = 1024 * 1024;
constexpr int maxIconSide = 512;

} // namespace

QPixmap AppChooser::icon(const QString &name, int size) {
    if (name.startsWith(u'/')) {
        // Read by its contents, never by its name, and only when small.
        QImageReader reader(name);
        reader.setDecideFormatFromContent(true);
        if (QFileInfo(name).size() > maxIconFile || !reader.canRead())
            return {};
        const QSize s = reader.size();
        if (!s.isValid() || s.width() > maxIconSide || s.height() > maxIconSide)
            return {};
        const QImage image = reader.read();
        return image.isNull()
                   ? QPixmap()
                   : QPixmap::fromImage(image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    if (name.isEmpty())
        return {};
    return QIcon::fromTheme(name).pixmap(size, size);
}

AppChooser::AppChooser(QList<AppCatalog::Entry> apps, QWidget *parent)
    : QDialog(parent), m_apps(std::move(apps)), m_search(new TextField(this)), m_list(new QListWidget(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setWindowTitle(u"Add an app"_s);
    resize(420, 480);
    auto *column = new QVBoxLayout(this);
    m_search->setPlaceholderText(u"Search"_s);
    m_search->setClearButtonEnabled(true);
    column->addWidget(m_search);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setIconSize(QSize(iconSize, iconSize));
    m_list->setUniformItemSizes(true);
    const QIcon fallback(SymbolIcon::pixmap(u"app"_s, iconSize, palette().color(QPalette::Text)));
    for (const AppCatalog::Entry &entry : m_apps) {
        // A list item's text is never markup.
        auto *item = new QListWidgetItem(entry.name, m_list);
        const QPixmap pixmap = icon(entry.icon, iconSize);
        item->setIcon(pixmap.isNull() ? fallback : QIcon(pixmap));
        item->setData(Qt::UserRole, entry.id);
        item->setToolTip({});
    }
    column->addWidget(m_list, 1);
    column->addWidget(m_buttons);
    connect(m_search, &QLineEdit::textChanged, this, &AppChooser::setSearch);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &AppChooser::refreshOk);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_search->setFocus();
    refreshOk();
}

QStringList AppChooser::chosen() const {
    QStringList ids;
    for (int i = 0; i < m_list->count(); ++i) {
        const QListWidgetItem *item = m_list->item(i);
        if (item->isSelected() && !item->isHidden())
            ids << item->data(Qt::UserRole).toString();
    }
    return ids;
}

void AppChooser::setSearch(const QString &text) {
    if (m_search->text() != text)
        m_search->setText(text);
    const QString key = Unicode::fold(Unicode::trimWhiteSpace(QStringView(text)));
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        item->setHidden(!key.isEmpty() && !Unicode::fold(item->text()).contains(key));
    }
    refreshOk();
}

void AppChooser::refreshOk() { m_buttons->button(QDialogButtonBox::Ok)->setEnabled(!chosen().isEmpty()); }
