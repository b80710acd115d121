#pragma once

#include <QString>
#include <QWidget>

// A short label on an `ink` plate: semibold 10 in `inkText`, radius 4.
class Badge final : public QWidget {
    Q_OBJECT

public:
    explicit Badge(const QString &text = {}, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};
