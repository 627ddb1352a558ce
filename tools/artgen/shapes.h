#pragma once
// Signed distance functions (pixels, negative inside) for the shapes the artwork is drawn from,
// and the few ways of combining them. Angles are in degrees, measured clockwise from straight
// up, as a knob's travel is described.
#include <algorithm>
#include <cmath>

namespace artgen::shapes {

constexpr double kPi = 3.14159265358979323846;

inline double radians(double degrees) { return degrees * kPi / 180.0; }

// Clockwise angle from up of the vector (dx, dy) in screen coordinates (y grows downwards).
inline double bearing(double dx, double dy) { return std::atan2(dx, -dy) * 180.0 / kPi; }

inline double circle(double x, double y, double cx, double cy, double r) { return std::hypot(x - cx, y - cy) - r; }

// Axis-aligned box with rounded corners; (cx, cy) the centre, hw and hh half the size.
inline double roundedBox(double x, double y, double cx, double cy, double hw, double hh, double radius)
{
    const double qx = std::fabs(x - cx) - (hw - radius);
    const double qy = std::fabs(y - cy) - (hh - radius);
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

// Distance to the segment from (ax, ay) to (bx, by); subtract half a stroke width for a stroke
// with round ends.
inline double segment(double x, double y, double ax, double ay, double bx, double by)
{
    const double px = x - ax, py = y - ay, vx = bx - ax, vy = by - ay;
    const double len2 = vx * vx + vy * vy;
    const double t = len2 > 0.0 ? std::clamp((px * vx + py * vy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(px - vx * t, py - vy * t);
}

// The circular arc of radius r about (cx, cy) running clockwise from bearing `from` to bearing
// `to` (from ≤ to, both within −180..180); its end points are worked out once.
class Arc {
public:
    Arc(double cx, double cy, double r, double from, double to)
        : cx_(cx), cy_(cy), r_(r), from_(from), to_(to),
          ex0_(cx + r * std::sin(radians(from))), ey0_(cy - r * std::cos(radians(from))),
          ex1_(cx + r * std::sin(radians(to))), ey1_(cy - r * std::cos(radians(to)))
    {
    }
    double distance(double x, double y) const
    {
        const double a = bearing(x - cx_, y - cy_);
        if (a >= from_ && a <= to_) return std::fabs(std::hypot(x - cx_, y - cy_) - r_);
        return std::min(std::hypot(x - ex0_, y - ey0_), std::hypot(x - ex1_, y - ey1_));
    }

private:
    double cx_, cy_, r_, from_, to_, ex0_, ey0_, ex1_, ey1_;
};

inline double arc(double x, double y, double cx, double cy, double r, double from, double to)
{
    return Arc(cx, cy, r, from, to).distance(x, y);
}

// Half-plane y ≥ top and y ≤ bottom as a distance: clips strokes to flat ends.
inline double band(double y, double top, double bottom) { return std::max(top - y, y - bottom); }

inline double unite(double a, double b) { return std::min(a, b); }
inline double intersect(double a, double b) { return std::max(a, b); }

}  // namespace artgen::shapes
