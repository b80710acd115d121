#pragma once

#include <QObject>
#include <QPalette>

#include <optional>

class QCoreApplication;

// Tells themed roots that the appearance changed: the application palette was replaced, by the
// desktop's theme or by the application itself. They re-apply the palette they give stock widgets
// and repaint; colours drawn through Theme follow on their next paint by themselves.
class Appearance final : public QObject {
    Q_OBJECT

public:
    // Watches `application`'s palette; the composition root makes the one of the process and
    // hands it to the views (tests make their own).
    explicit Appearance(QCoreApplication &application);

    // The desktop's appearance, as its settings tell it: dark takes our palette in dark for the
    // whole application; light puts back the palette the application had before the first call
    // (the desktop theme's, or Qt's own light one).
    void followDesktop(bool dark);

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoreApplication &m_application;
    std::optional<QPalette> m_original;
    std::optional<bool> m_dark;
};
