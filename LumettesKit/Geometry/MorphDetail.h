#pragma once

#include <array>
#include <variant>
#include <vector>

// The morph mode's outlines, apart from the frame so they can be checked alone.
namespace MorphDetail {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point &) const = default;
};

// A closed polygon: side k runs from vertex k to vertex k + 1, the last side back to vertex 0.
class PolyPath {
public:
    explicit PolyPath(std::vector<Point> verts);

    // The point at fraction u (0 ... 1) of the perimeter.
    Point point(double u) const;

    const std::vector<Point> &verts() const { return m_verts; }
    const std::vector<double> &segLengths() const { return m_segLengths; }
    double total() const { return m_total; }

private:
    std::vector<Point> m_verts;
    std::vector<double> m_segLengths;
    double m_total = 0;
};

// The circle of radius 0.24 from the top, clockwise on screen.
struct Circle {};

using Shape = std::variant<Circle, const PolyPath *>;

// In units of the frame size, centre (0, 0), y downward; each starts at its top centre so the
// dots do not slide round during a morph.
const PolyPath &TRIANGLE();
const PolyPath &SQUARE();
const std::array<Shape, 3> &CYCLE();

Point shapePoint(const Shape &shape, double u);

// Slot (0 ... 2) and blend towards the next shape of time t; t must be finite and not negative
// for a meaningful answer, but any t gives a slot in range.
struct Phase {
    int slot = 0;
    double local = 0;
    double m = 0;
};
Phase phaseAt(double t);

} // namespace MorphDetail
