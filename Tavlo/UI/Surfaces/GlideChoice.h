#pragma once

#include "Base/FrameTicker.h"
#include "Indicators/NotchMotion.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>
#include <type_traits>
#include <utility>

// A segmented control: equal segments on a rounded track, the chosen one behind a highlight that
// glides (a spring moving and resizing one rectangle) to the segment the user picks. Values are
// ints here; GlideChoiceOf<Value> below gives an enumeration its typed face.
class GlideChoice : public QWidget {
    Q_OBJECT

public:
    struct Option {
        int value = 0;
        QString title;
    };

    static constexpr double response = 0.36; // seconds
    static constexpr double damping = 0.72;
    static constexpr int height = 34;
    static constexpr int padding = 3;
    static constexpr qreal trackRadius = 12;
    static constexpr qreal highlightRadius = 9;

    // The glide runs on `ticker`, which the control holds only while the highlight moves.
    GlideChoice(QList<Option> options, FrameTicker &ticker, QWidget *parent = nullptr);

    const QList<Option> &options() const { return m_options; }
    std::optional<int> selection() const;
    // Shows `value` as chosen at once, without a glide (it was chosen elsewhere). A value of no
    // segment leaves none highlighted.
    void setSelection(std::optional<int> value);

    // The segment's rectangle in the control; its share of the track inside the padding.
    QRectF segmentRect(qsizetype index) const;
    // Where the highlight is drawn now; none while no segment is chosen.
    std::optional<QRectF> highlightRect() const;
    bool isGliding() const { return bool(m_frames); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user picked another segment; the control already shows it.
    void picked(int value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::optional<qsizetype> segmentAt(const QPointF &point) const;
    std::optional<qsizetype> indexOf(std::optional<int> value) const;
    void pick(qsizetype index);
    void frame(double time);
    void stopGlide();

    QList<Option> m_options;
    FrameTicker &m_ticker;
    QFont m_titleFont;
    QFont m_selectedTitleFont;
    std::optional<qsizetype> m_selected;
    std::optional<qsizetype> m_pressed;

    // The highlight in flight: centre x, centre y, width and height, each on its own spring.
    std::array<NotchMotion::Spring, 4> m_glide;
    double m_lastFrame = 0;
    FrameTicker::Subscription m_frames;
};

// The typed face of a GlideChoice over an enumeration (or an integer): a Q_OBJECT class can't be
// a template, so this handle converts at the edge. The widget belongs to its Qt parent.
template <typename Value>
requires std::is_enum_v<Value> || std::is_integral_v<Value>
class GlideChoiceOf {
public:
    GlideChoiceOf(const QList<std::pair<Value, QString>> &options, FrameTicker &ticker, QWidget *parent)
        : m_widget(new GlideChoice(convert(options), ticker, parent)) {}

    GlideChoice *widget() const { return m_widget; }

    std::optional<Value> selection() const {
        const std::optional<int> value = m_widget->selection();
        return value ? std::optional<Value>(static_cast<Value>(*value)) : std::nullopt;
    }
    void setSelection(Value value) const { m_widget->setSelection(static_cast<int>(value)); }

    // Calls `onPicked(Value)` whenever the user picks another segment, while `context` lives.
    template <typename F> QMetaObject::Connection onPicked(const QObject *context, F onPicked) const {
        return QObject::connect(m_widget, &GlideChoice::picked, context,
                                [onPicked = std::move(onPicked)](int value) { onPicked(static_cast<Value>(value)); });
    }

private:
    static QList<GlideChoice::Option> convert(const QList<std::pair<Value, QString>> &options) {
        QList<GlideChoice::Option> out;
        out.reserve(options.size());
        for (const auto &[value, title] : options)
            out.append({static_cast<int>(value), title});
        return out;
    }

    GlideChoice *m_widget;
};
