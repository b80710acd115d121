#pragma once

#include <QWidget>

class Appearance;
class PlainLabel;

// A section's heading: the title in semibold 14 over a subtitle in 12 `soft`, 4 apart. The
// subtitle wraps over as many lines as it needs; its height is never cut.
class SectionTitle final : public QWidget {
    Q_OBJECT

public:
    SectionTitle(const QString &title, const QString &subtitle, Appearance &appearance, QWidget *parent = nullptr);

    PlainLabel *title() const { return m_title; }
    PlainLabel *subtitle() const { return m_subtitle; }

private:
    PlainLabel *m_title;
    PlainLabel *m_subtitle;
};
