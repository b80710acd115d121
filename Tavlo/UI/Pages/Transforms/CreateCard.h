#pragma once

#include "Tavlo/UI/Controls/ClickableCard.h"

// The last card of the Transforms grid: "Create your own". A click creates a transform.
class CreateCard final : public ClickableCard {
    Q_OBJECT

public:
    explicit CreateCard(std::function<void()> create, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    QWidget *m_subtitle;
};
