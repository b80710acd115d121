// A Qt Widgets window with a line edit, a password line edit and a plain text edit, driven over
// standard input with the same line protocol as fields.py (see there). Offsets on the protocol are
// characters (code points); Qt counts UTF-16 units, so they are converted both ways. One command
// of its own: "stall SECONDS" blocks the main loop for that long when the next press of a key
// other than a modifier comes, before the press is handled (an application busy when a paste
// arrives; answers at once). "changed NAME" answers when NAME's text last changed, in
// CLOCK_MONOTONIC seconds, or "none". With TAVLO_QTFIELDS_MENU=1 in its environment the window
// has a menu bar ("menu" in a dump's focus while the bar has it), which, as in KDE's
// applications, takes the keyboard focus when Alt is pressed and released alone. With
// TAVLO_QTFIELDS_VIEW=1 the text box sits inside a plain widget that passes its focus on to it (a
// focus proxy), as KDE's editor view does: Qt's bridge then says that widget is focused too.
#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QSocketNotifier>
#include <QTextBlock>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <unistd.h>
#include <utility>

namespace {

int toCharacters(const QString &text, int units) {
    units = std::clamp(units, 0, int(text.size()));
    return int(text.left(units).toUcs4().size());
}

int toUnits(const QString &text, int characters) {
    int units = 0;
    for (int i = 0; i < characters && units < text.size(); ++i)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
    return units;
}

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

bool isModifier(int key) {
    return key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

void say(const QByteArray &line) {
    const QByteArray data = line + '\n';
    ::write(1, data.constData(), size_t(data.size()));
}

class Fields : public QWidget {
public:
    Fields() {
        setWindowTitle(QStringLiteral("Qt fields"));
        resize(400, 300);
        auto *layout = new QVBoxLayout(this);
        m_entry = new QLineEdit(this);
        m_entry->setObjectName(QStringLiteral("entry"));
        m_password = new QLineEdit(this);
        m_password->setObjectName(QStringLiteral("password"));
        m_password->setEchoMode(QLineEdit::Password);
        m_text = new QPlainTextEdit(this);
        m_text->setObjectName(QStringLiteral("text"));
        if (qEnvironmentVariableIntValue("TAVLO_QTFIELDS_MENU") == 1) {
            auto *bar = new QMenuBar(this);
            bar->setObjectName(QStringLiteral("menu"));
            bar->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("Open"));
            layout->setMenuBar(bar);
        }
        layout->addWidget(m_entry);
        layout->addWidget(m_password);
        if (qEnvironmentVariableIntValue("TAVLO_QTFIELDS_VIEW") == 1) {
            auto *view = new QWidget(this);
            view->setObjectName(QStringLiteral("view"));
            auto *inside = new QVBoxLayout(view);
            inside->setContentsMargins(0, 0, 0, 0);
            inside->addWidget(m_text);
            view->setFocusProxy(m_text);
            layout->addWidget(view);
        } else {
            layout->addWidget(m_text);
        }
        for (QLineEdit *edit : {m_entry, m_password})
            connect(edit, &QLineEdit::textChanged, this, [this, edit] { m_changed[edit] = monotonicSeconds(); });
        connect(m_text, &QPlainTextEdit::textChanged, this, [this] { m_changed[m_text] = monotonicSeconds(); });
        qApp->installEventFilter(this);
        m_input = new QSocketNotifier(0, QSocketNotifier::Read, this);
        connect(m_input, &QSocketNotifier::activated, this, [this] { readInput(); });
    }

    void announceWhenExposed() {
        if (windowHandle() && windowHandle()->isExposed()) {
            say(QByteArray("ready ") + QByteArray::number(QCoreApplication::applicationPid()) + ' ' +
                QByteArray::number(quint64(winId())));
            return;
        }
        QTimer::singleShot(10, this, [this] { announceWhenExposed(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::KeyPress && m_stallMs > 0 && !isModifier(static_cast<QKeyEvent *>(event)->key()))
            QThread::msleep(static_cast<unsigned long>(std::exchange(m_stallMs, 0)));
        return QWidget::eventFilter(watched, event);
    }

private:
    void readInput() {
        char chunk[65536];
        const ssize_t n = ::read(0, chunk, sizeof chunk);
        if (n <= 0) {
            QCoreApplication::quit();
            m_input->setEnabled(false);
            return;
        }
        m_buffer.append(chunk, n);
        qsizetype newline;
        while ((newline = m_buffer.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_buffer.left(newline));
            m_buffer.remove(0, newline + 1);
            const QByteArray answer = run(line);
            if (!answer.isNull())
                say(answer);
        }
    }

    QWidget *field(const QString &name) const {
        if (name == QLatin1String("entry"))
            return m_entry;
        if (name == QLatin1String("password"))
            return m_password;
        if (name == QLatin1String("text"))
            return m_text;
        return nullptr;
    }

    QByteArray run(const QString &line) {
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        const QString command = line.left(space < 0 ? line.size() : space);
        const QString rest = space < 0 ? QString() : line.mid(space + 1);
        if (command == QLatin1String("focus")) {
            QWidget *widget = field(rest);
            if (!widget)
                return "error no field " + rest.toUtf8();
            activateWindow();
            widget->setFocus(Qt::OtherFocusReason);
            return "ok";
        }
        if (command == QLatin1String("set")) {
            const qsizetype gap = rest.indexOf(QLatin1Char(' '));
            const QString name = rest.left(gap < 0 ? rest.size() : gap);
            const QString text = gap < 0 ? QString() : rest.mid(gap + 1);
            QWidget *widget = field(name);
            if (!widget)
                return "error no field " + name.toUtf8();
            if (widget == m_text)
                m_text->setPlainText(text);
            else
                static_cast<QLineEdit *>(widget)->setText(text);
            return "ok";
        }
        if (command == QLatin1String("select")) {
            const QStringList parts = rest.split(QLatin1Char(' '));
            QWidget *widget = parts.size() == 3 ? field(parts[0]) : nullptr;
            if (!widget)
                return "error bad select";
            const int start = parts[1].toInt(), end = parts[2].toInt();
            if (widget == m_text) {
                const QString value = m_text->toPlainText();
                QTextCursor cursor = m_text->textCursor();
                cursor.setPosition(toUnits(value, start));
                cursor.setPosition(toUnits(value, end), QTextCursor::KeepAnchor);
                m_text->setTextCursor(cursor);
            } else {
                auto *edit = static_cast<QLineEdit *>(widget);
                const QString value = edit->text();
                const int from = toUnits(value, start), to = toUnits(value, end);
                if (from == to)
                    edit->setCursorPosition(from);
                else
                    edit->setSelection(from, to - from);
            }
            return "ok";
        }
        if (command == QLatin1String("dump"))
            return QJsonDocument(dump()).toJson(QJsonDocument::Compact);
        if (command == QLatin1String("copy")) {
            auto *mime = new QMimeData;
            for (const QString &item : rest.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const qsizetype eq = item.indexOf(QLatin1Char('='));
                if (eq <= 0)
                    continue;
                mime->setData(item.left(eq), QByteArray::fromPercentEncoding(item.mid(eq + 1).toLatin1()));
            }
            QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
            return "ok";
        }
        if (command == QLatin1String("grab"))
            return windowHandle() && windowHandle()->setKeyboardGrabEnabled(true) ? "ok" : "error grab refused";
        if (command == QLatin1String("ungrab")) {
            if (windowHandle())
                windowHandle()->setKeyboardGrabEnabled(false);
            return "ok";
        }
        if (command == QLatin1String("changed")) {
            QWidget *widget = field(rest);
            if (!widget)
                return "error no field " + rest.toUtf8();
            const auto it = m_changed.find(widget);
            return it == m_changed.end() ? QByteArray("none") : QByteArray::number(it->second, 'f', 6);
        }
        if (command == QLatin1String("stall")) {
            m_stallMs = int(rest.toDouble() * 1000);
            return "ok";
        }
        if (command == QLatin1String("freeze")) {
            say("ok");
            QThread::msleep(static_cast<unsigned long>(rest.toDouble() * 1000));
            return {};
        }
        return "error unknown command " + command.toUtf8();
    }

    QJsonObject dump() const {
        QJsonObject out;
        auto record = [](const QString &value, int from, int to) {
            return QJsonObject{{QStringLiteral("value"), value},
                               {QStringLiteral("start"), toCharacters(value, std::min(from, to))},
                               {QStringLiteral("end"), toCharacters(value, std::max(from, to))}};
        };
        for (QLineEdit *edit : {m_entry, m_password}) {
            const QString value = edit->text();
            const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
            const int end = edit->hasSelectedText() ? edit->selectionEnd() : edit->cursorPosition();
            out.insert(edit->objectName(), record(value, start, end));
        }
        const QTextCursor cursor = m_text->textCursor();
        out.insert(m_text->objectName(), record(m_text->toPlainText(), cursor.selectionStart(), cursor.selectionEnd()));
        QWidget *focused = QApplication::focusWidget();
        out.insert(QStringLiteral("focus"), focused ? focused->objectName() : QString());
        return out;
    }

    QLineEdit *m_entry;
    QLineEdit *m_password;
    QPlainTextEdit *m_text;
    QSocketNotifier *m_input;
    QByteArray m_buffer;
    int m_stallMs = 0;
    std::map<QWidget *, double> m_changed; // CLOCK_MONOTONIC seconds of each field's last change
};

} // namespace

// The menu bar's Alt navigation whatever the style's own choice.
class AltNavigation : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returned) const override {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (qEnvironmentVariableIntValue("TAVLO_QTFIELDS_MENU") == 1)
        QApplication::setStyle(new AltNavigation);
    Fields fields;
    fields.show();
    fields.announceWhenExposed();
    return app.exec();
}
