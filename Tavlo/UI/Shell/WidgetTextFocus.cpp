#include "Tavlo/UI/Shell/WidgetTextFocus.h"

#include "Platform/TextInserter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

class LineControl final : public OwnTextControl {
public:
    explicit LineControl(QLineEdit *edit) : m_edit(edit) {}

    bool exists() const override { return !m_edit.isNull(); }
    bool isSecure() const override { return m_edit && m_edit->echoMode() != QLineEdit::Normal; }
    bool isEditable() const override { return m_edit && !m_edit->isReadOnly() && m_edit->isEnabled(); }
    bool isSingleLine() const override { return true; }
    QString text() const override { return m_edit ? m_edit->text() : QString(); }
    TextRange selection() const override {
        if (!m_edit)
            return {};
        if (m_edit->hasSelectedText())
            return {m_edit->selectionStart(), m_edit->selectionLength()};
        return {m_edit->cursorPosition(), 0};
    }
    void insert(const QString &text) override {
        if (m_edit)
            m_edit->insert(text);
    }
    void select(TextRange range) override {
        if (!m_edit)
            return;
        if (range.length > 0)
            m_edit->setSelection(int(range.location), int(range.length));
        else
            m_edit->setCursorPosition(int(range.location));
    }

private:
    QPointer<QLineEdit> m_edit;
};

// QPlainTextEdit and QTextEdit alike: their plain text counts as their cursor positions do.
template <typename Edit> class DocumentControl final : public OwnTextControl {
public:
    explicit DocumentControl(Edit *edit) : m_edit(edit) {}

    bool exists() const override { return !m_edit.isNull(); }
    bool isSecure() const override { return false; }
    bool isEditable() const override {
        return m_edit && !m_edit->isReadOnly() && m_edit->isEnabled() &&
               (m_edit->textInteractionFlags() & Qt::TextEditable);
    }
    bool isSingleLine() const override { return false; }
    QString text() const override { return m_edit ? m_edit->toPlainText() : QString(); }
    TextRange selection() const override {
        if (!m_edit)
            return {};
        const QTextCursor cursor = m_edit->textCursor();
        return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
    }
    void insert(const QString &text) override {
        if (!m_edit)
            return;
        m_edit->insertPlainText(text);
        m_edit->ensureCursorVisible();
    }
    void select(TextRange range) override {
        if (!m_edit)
            return;
        QTextCursor cursor(m_edit->document());
        const int last = std::max(0, m_edit->document()->characterCount() - 1);
        const int start = int(std::clamp<std::int64_t>(range.location, 0, last));
        cursor.setPosition(start);
        cursor.setPosition(int(std::clamp<std::int64_t>(range.location + range.length, start, last)),
                           QTextCursor::KeepAnchor);
        m_edit->setTextCursor(cursor);
    }

private:
    QPointer<Edit> m_edit;
};

std::shared_ptr<OwnTextControl> controlOf(QWidget *widget) {
    if (auto *line = qobject_cast<QLineEdit *>(widget))
        return std::make_shared<LineControl>(line);
    if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
        return std::make_shared<DocumentControl<QPlainTextEdit>>(plain);
    if (auto *rich = qobject_cast<QTextEdit *>(widget))
        return std::make_shared<DocumentControl<QTextEdit>>(rich);
    return nullptr;
}

} // namespace

WidgetTextFocus::WidgetTextFocus(Desktop &desktop) : m_desktop(desktop) {
    m_desktop.setOwnTextFocus(this);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

bool WidgetTextFocus::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress || !static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste))
        return false;
    const std::shared_ptr<OwnTextControl> control = controlOf(qobject_cast<QWidget *>(watched));
    if (!control || !control->isEditable())
        return false;
    // readable at once only while the contents are the ones our backend put there
    Pasteboard &pasteboard = m_desktop.pasteboard();
    if (pasteboard.items().isEmpty())
        return false;
    if (const std::optional<QString> text = pasteboard.text())
        control->insert(control->isSingleLine() ? TextInserter::forTerminal(*text) : *text);
    return true;
}

WidgetTextFocus::~WidgetTextFocus() {
    if (m_desktop.ownTextFocus() == this)
        m_desktop.setOwnTextFocus(nullptr);
}

std::optional<OwnTextFocus::Focus> WidgetTextFocus::focus() {
    QList<std::uint64_t> ids;
    QList<QWindow *> windows;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || !window->handle())
            continue;
        ids.append(window->winId());
        windows.append(window);
    }
    QWindow *focused = nullptr;
    if (const std::optional<std::uint64_t> held = m_desktop.workspace().focusedWindowAmong(ids)) {
        if (*held == 0)
            return std::nullopt;
        focused = windows.value(ids.indexOf(*held));
    } else {
        focused = QGuiApplication::focusWindow();
    }
    // (offscreen, Qt keeps a hidden window as its focus window)
    if (!focused || !focused->isVisible())
        return std::nullopt;

    QWidget *widget = QApplication::focusWidget();
    if (!widget || widget->window()->windowHandle() != focused) {
        widget = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->windowHandle() == focused)
                widget = top->focusWidget();
    }
    return Focus{controlOf(widget)};
}
