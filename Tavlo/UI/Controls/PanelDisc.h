#pragma once

#include <QString>
#include <QWidget>

// A `panel` circle of a fixed side with a symbol at 15 in `ink` on it, or while it has no symbol
// a letter in serif 17 (an account's initial).
class PanelDisc final : public QWidget {
    Q_OBJECT

public:
    explicit PanelDisc(int side, QWidget *parent = nullptr);

    void set(const QString &letter, const QString &symbol);
    const QString &letter() const { return m_letter; }
    const QString &symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_letter;
    QString m_symbol;
};
