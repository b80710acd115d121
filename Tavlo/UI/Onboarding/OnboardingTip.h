#pragma once

#include <QWidget>

class Appearance;
class PlainLabel;
class SymbolLabel;

// A key cap (or, for the label "checkmark", a green check) beside a line of text. It can change
// in place, as the practice box's first tip does once something is typed.
class OnboardingTip final : public QWidget {
    Q_OBJECT

public:
    static inline const QString checkmark = QStringLiteral("checkmark");
    static constexpr int minimumCapWidth = 30;

    OnboardingTip(const QString &label, const QString &text, Appearance &appearance, QWidget *parent = nullptr);

    void setTip(const QString &label, const QString &text);
    QString label() const { return m_label; }
    PlainLabel *text() const { return m_text; }
    // The key cap; hidden while the check shows.
    QWidget *cap() const;
    SymbolLabel *check() const { return m_check; }

private:
    class Cap;

    QString m_label;
    Cap *m_cap;
    SymbolLabel *m_check;
    PlainLabel *m_text;
};
