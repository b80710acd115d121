#pragma once

#include "Tavlo/UI/Controls/PlainTextEdit.h"
#include <QColor>
#include <QMargins>

#include <optional>

class QLabel;

// A multi-line editor on a `card` fill with a `border` ring, with a placeholder over it that
// shows only while the text is empty (a lone space hides it) and lets the mouse through to the
// editor. The ring may take another colour while the editor has the focus.
class PlaceholderTextEdit : public PlainTextEdit {
    Q_OBJECT

public:
    static constexpr qreal radius = 6;

    explicit PlaceholderTextEdit(QWidget *parent = nullptr);

    void setPlaceholder(const QString &text);
    QString placeholder() const;
    QLabel *placeholderLabel() const { return m_placeholder; }
    // Where the placeholder sits inside the editor.
    void setPlaceholderInsets(const QMargins &insets);
    // The inset of the text from the ring, on every side.
    void setContentInset(int inset);
    void setFontSize(int px);
    // The corner radius of the card and its ring (`radius` unless set).
    void setCornerRadius(qreal radius);
    // The ring's colour while focused; none keeps `border`.
    void setFocusStroke(std::optional<QColor> colour);

signals:
    void focusChanged(bool focused);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void updatePlaceholder();
    void placePlaceholder();

    QLabel *m_placeholder;
    QMargins m_placeholderInsets{4, 0, 4, 0};
    std::optional<QColor> m_focusStroke;
    qreal m_radius = radius;
};
