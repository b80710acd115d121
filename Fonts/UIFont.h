#pragma once

#include <QFont>
#include <QHash>
#include <QString>

// The interface font. The design gives sizes in points at 1×, which are pixels here: setPointSize
// would scale them by the screen's dpi (12 pt is 16 px at 96 dpi) and widen every label.
namespace UIFont {

// The application font's family (the desktop's default sans face) at `pixelSize`, with `weight`
// (the design's medium is QFont::Medium, its semibold QFont::DemiBold).
QFont system(int pixelSize, QFont::Weight weight = QFont::Normal);

} // namespace UIFont

// Width of a text set in a font, as the layouts need it; tests put in a fake.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    virtual qreal width(const QString &text, const QFont &font) const = 0;

    // The measurer on the real font metrics.
    static const TextMeasurer &real();
};

class FontTextMeasurer final : public TextMeasurer {
public:
    qreal width(const QString &text, const QFont &font) const override;
};

// Deterministic widths for layout tests: a width set for a text wins; any other text is
// `advance` × pixel size per UTF-16 unit.
class FakeTextMeasurer final : public TextMeasurer {
public:
    explicit FakeTextMeasurer(qreal advance = 0.5) : m_advance(advance) {}
    void set(const QString &text, qreal width) { m_widths.insert(text, width); }
    qreal width(const QString &text, const QFont &font) const override;

private:
    qreal m_advance;
    QHash<QString, qreal> m_widths;
};
