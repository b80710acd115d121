#pragma once

#include "Tavlo/UI/Controls/ClickableCard.h"
#include "TransformKit/Transform.h"

class KeyCaps;
class PlainLabel;

// One transform in the Transforms grid: its icon, its shortcut as small key caps, its name
// ("Untitled" only for an empty one) and a tagline. A click opens it. Names are shown as plain
// text; the stored summary is never shown.
class TransformCard final : public ClickableCard {
    Q_OBJECT

public:
    TransformCard(const Transform &transform, std::function<void()> open, QWidget *parent = nullptr);

    // Shows another state of the same transform in place.
    void setTransform(const Transform &transform);
    const Transform &transform() const { return m_transform; }

    static QString displayName(const Transform &transform);
    static QString tagline(const Transform &transform);

    IconTile *icon() const { return m_icon; }
    KeyCaps *caps() const { return m_caps; }
    PlainLabel *nameLabel() const { return m_name; }
    PlainLabel *taglineLabel() const { return m_tagline; }

protected:
    void changeEvent(QEvent *event) override;

private:
    Transform m_transform;
    IconTile *m_icon;
    KeyCaps *m_caps;
    PlainLabel *m_name;
    PlainLabel *m_tagline;
};
