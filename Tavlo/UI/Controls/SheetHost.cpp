#include "Tavlo/UI/Controls/SheetHost.h"

#include "Tavlo/UI/Controls/Popover.h"
#include "Tavlo/UI/Controls/Theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

namespace {

QWidget *firstFocusable(QWidget *root) {
    for (QWidget *child : root->findChildren<QWidget *>()) {
        if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled() && !child->isHidden())
            return child;
    }
    return nullptr;
}

bool isSheetKey(const QKeyEvent *key) {
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    return plain && (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter);
}

} // namespace

SheetHost &SheetHost::of(QWidget *widget) {
    QWidget *window = widget->window();
    for (QObject *child : window->children()) {
        if (auto *host = qobject_cast<SheetHost *>(child))
            return *host;
    }
    return *new SheetHost(window);
}

SheetHost::SheetHost(QWidget *window) : QWidget(window), m_window(window) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoMousePropagation);
    hide();
    window->installEventFilter(this);
}

SheetHost::~SheetHost() { qApp->removeEventFilter(this); }

void SheetHost::present(QWidget *sheet, std::function<void()> onDismiss) {
    dismiss();
    m_previousFocus = QApplication::focusWidget();
    m_onDismiss = std::move(onDismiss);
    m_sheet = sheet;
    sheet->setParent(this);
    setGeometry(m_window->rect());
    layoutSheet();
    sheet->show();
    show();
    raise();
    qApp->installEventFilter(this);
    focusSheet();
}

void SheetHost::replace(QWidget *sheet) {
    if (!m_sheet) {
        present(sheet, {});
        return;
    }
    QWidget *old = m_sheet;
    old->hide();
    old->deleteLater();
    m_defaultButton = nullptr;
    m_sheet = sheet;
    sheet->setParent(this);
    layoutSheet();
    sheet->show();
    update();
    focusSheet();
}

void SheetHost::dismiss() {
    if (!m_sheet)
        return;
    qApp->removeEventFilter(this);
    QWidget *old = m_sheet;
    m_sheet = nullptr;
    m_defaultButton = nullptr;
    std::function<void()> onDismiss = std::move(m_onDismiss);
    m_onDismiss = nullptr;
    old->hide();
    old->deleteLater();
    hide();
    if (m_previousFocus && m_previousFocus->isVisible())
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    m_previousFocus = nullptr;
    if (onDismiss)
        onDismiss();
}

void SheetHost::layoutSheet() {
    if (!m_sheet)
        return;
    QSize size = m_sheet->minimumSize() == m_sheet->maximumSize() ? m_sheet->minimumSize() : m_sheet->sizeHint();
    size = size.boundedTo(this->size());
    m_sheet->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

void SheetHost::focusSheet() {
    if (QWidget *target = firstFocusable(m_sheet))
        target->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void SheetHost::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 64));
    if (!m_sheet)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(m_sheet->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = Theme::roundedRect(frame, radius);
    painter.fillPath(path, Theme::color(Theme::Role::background));
    painter.setPen(QPen(Theme::color(Theme::Role::border), 1.0));
    painter.drawPath(path);
}

void SheetHost::keyPressEvent(QKeyEvent *event) {
    if (!m_sheet || !isSheetKey(event)) {
        event->accept(); // nothing reaches the window beneath
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        dismiss();
    } else if (m_defaultButton && m_defaultButton->isEnabled() && m_defaultButton->isVisible()) {
        m_defaultButton->click();
    }
    event->accept();
}

void SheetHost::mousePressEvent(QMouseEvent *event) { event->accept(); }

bool SheetHost::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // The sheet's keys come before any shortcut of the window.
        if (m_sheet && isSheetKey(static_cast<QKeyEvent *>(event))) {
            event->accept();
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        event->accept();
        return true;
    default:
        break;
    }
    return QWidget::event(event);
}

bool SheetHost::isBeneath(QObject *receiver) const {
    if (!receiver->isWidgetType())
        return false;
    for (auto *widget = static_cast<QWidget *>(receiver); widget; widget = widget->parentWidget()) {
        if (widget == this || qobject_cast<Popover *>(widget))
            return false;
        if (widget == m_window)
            return true;
    }
    return false;
}

bool SheetHost::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_window && event->type() == QEvent::Resize) {
        setGeometry(m_window->rect());
        layoutSheet();
        return false;
    }
    if (!m_sheet)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        if (isBeneath(watched)) {
            if (event->type() == QEvent::KeyPress)
                focusSheet();
            event->accept();
            return true;
        }
        return false;
    case QEvent::FocusIn:
        // Tab walks the whole window's chain: the focus is brought back into the sheet.
        if (isBeneath(watched) && watched != m_window)
            focusSheet();
        return false;
    default:
        return false;
    }
}
