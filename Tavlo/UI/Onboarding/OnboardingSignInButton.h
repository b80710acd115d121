#pragma once

#include <QAbstractButton>

class FrameTicker;
class Spinner;

// A sign-in provider's button on the welcome's account step: an ink capsule across the column
// with the provider's symbol, 8 before its title, both centred. While this provider's sign-in
// runs a spinner takes the symbol's place.
class OnboardingSignInButton final : public QAbstractButton {
    Q_OBJECT

public:
    OnboardingSignInButton(const QString &title, const QString &symbol, QString provider, FrameTicker &ticker,
                           QWidget *parent = nullptr);

    const QString &provider() const { return m_provider; }
    QString symbol() const { return m_symbol; }
    void setSpinning(bool spinning);
    bool isSpinning() const;
    Spinner *spinner() const { return m_spinner; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void paintLabel(QPainter &painter, const QColor &label) const;
    // Where the symbol (or the spinner) sits.
    QRectF symbolSlot() const;

    QString m_symbol;
    QString m_provider;
    Spinner *m_spinner;
};
