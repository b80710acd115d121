#pragma once

#include <QWidget>

// The how-it-works popover's content: a title over the five steps of using a transform.
class HowItWorks final : public QWidget {
    Q_OBJECT

public:
    static constexpr int fixedWidth = 260;

    explicit HowItWorks(QWidget *parent = nullptr);

    // The steps' texts, in order.
    static QStringList steps();
};
