#pragma once

#include <QWidget>

class Appearance;
class PlainLabel;

// One point of the welcome step: its symbol in a round `panel` badge beside a title and a line
// of text, top-aligned.
class OnboardingPoint final : public QWidget {
    Q_OBJECT

public:
    static constexpr int badgeSize = 34;

    OnboardingPoint(const QString &symbol, const QString &title, const QString &text, Appearance &appearance,
                    QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    PlainLabel *title() const { return m_title; }
    PlainLabel *text() const { return m_text; }

private:
    QString m_symbol;
    PlainLabel *m_title;
    PlainLabel *m_text;
};
