#pragma once

#include <QWidget>

class Appearance;
class PlainLabel;

// A step's title in the serif face over its subtitle, wrapped to the column.
class OnboardingHeading final : public QWidget {
    Q_OBJECT

public:
    OnboardingHeading(const QString &title, const QString &subtitle, Appearance &appearance, QWidget *parent = nullptr);

    PlainLabel *title() const { return m_title; }
    PlainLabel *subtitle() const { return m_subtitle; }

private:
    PlainLabel *m_title;
    PlainLabel *m_subtitle;
};
