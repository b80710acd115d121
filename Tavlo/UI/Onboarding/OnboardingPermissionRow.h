#pragma once

#include <QWidget>

class Appearance;
class InkButton;
class PlainLabel;
class SymbolLabel;

// One row of the welcome's permissions card: the status, the title (with "Recommended" for the
// optional row) over the detail, and while not satisfied the button that asks for it. A required
// row not yet satisfied shows a dashed circle, the optional one a plain circle: both in `soft`,
// since nothing here is an error yet.
class OnboardingPermissionRow final : public QWidget {
    Q_OBJECT

public:
    // Where the row's texts begin, and so where the dividers between rows start.
    static constexpr int textInset = 50;

    OnboardingPermissionRow(const QString &title, const QString &detail, const QString &action, bool optional,
                            Appearance &appearance, QWidget *parent = nullptr);

    void setSatisfied(bool satisfied);
    bool isSatisfied() const { return m_satisfied; }
    bool isOptional() const { return m_optional; }
    // The status symbol's name.
    QString status() const;
    SymbolLabel *statusLabel() const { return m_status; }
    PlainLabel *title() const { return m_title; }
    PlainLabel *detail() const { return m_detail; }
    // What is wrong and what to do, under the detail; hidden while empty.
    void setReason(const QString &reason);
    PlainLabel *reason() const { return m_reason; }
    // "Recommended"; none on a required row.
    PlainLabel *tag() const { return m_tag; }
    InkButton *action() const { return m_action; }

signals:
    void actionTriggered();

private:
    void applyStatus();

    bool m_optional;
    bool m_satisfied = false;
    SymbolLabel *m_status;
    PlainLabel *m_title;
    PlainLabel *m_tag = nullptr;
    PlainLabel *m_detail;
    PlainLabel *m_reason;
    InkButton *m_action;
};
