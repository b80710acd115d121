#pragma once

#include <QString>
#include <QWidget>

class Appearance;
class InkButton;
class PlainLabel;
class SymbolLabel;

// One row of the Permissions card: the status symbol in an 18-wide column, the title over its
// detail, and the action's button while the permission is missing. A granted row is green; a
// missing required one orange, a missing optional one an open circle in `soft`.
class PermissionRow final : public QWidget {
    Q_OBJECT

public:
    PermissionRow(const QString &title, const QString &detail, const QString &action, bool optional,
                  Appearance &appearance, QWidget *parent = nullptr);

    void setOk(bool ok);
    bool isOk() const { return m_ok; }
    bool isOptional() const { return m_optional; }

    void setTitle(const QString &title);
    void setDetail(const QString &detail);
    // What is wrong and what to do, under the detail; hidden while empty.
    void setReason(const QString &reason);
    QString title() const;
    QString detail() const;
    QString reason() const;
    PlainLabel *reasonLabel() const { return m_reason; }
    InkButton *button() const { return m_button; }
    SymbolLabel *status() const { return m_status; }
    // The symbol and its colour for a row in this state.
    static QString statusSymbol(bool ok, bool optional);
    static QColor statusColour(bool ok, bool optional);

signals:
    // The button was pressed.
    void actionRequested();

private:
    void applyColours();

    bool m_optional;
    bool m_ok = false;
    SymbolLabel *m_status;
    PlainLabel *m_title;
    PlainLabel *m_detail;
    PlainLabel *m_reason;
    InkButton *m_button;
};
