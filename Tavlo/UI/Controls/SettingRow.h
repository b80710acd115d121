#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class Appearance;
class PlainLabel;

// One row of a settings card: the title, an optional detail below it in `soft` that wraps over as
// many lines as it needs (the row grows with it), and the caller's control at its natural size on
// the right, all centred vertically. Its height follows its width.
class SettingRow final : public QWidget {
    Q_OBJECT

public:
    SettingRow(const QString &title, const std::optional<QString> &detail, QWidget *control, Appearance &appearance,
               QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    void setDetail(const std::optional<QString> &detail);
    std::optional<QString> detail() const;
    QWidget *control() const { return m_control; }

private:
    void applyPalette();

    PlainLabel *m_title;
    PlainLabel *m_detail;
    QWidget *m_control;
};
