/*
 * Samples a filter's response into a line of points once, then returns a function that owns those
 * points and measures a pixel's distance to the nearest segment.
 */
#include "tools/artgen/response_curve.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "tools/artgen/shapes.h"

namespace artgen {

namespace {

// Magnitude in decibels at the given distance in octaves above the cutoff.
double highPassDb(double octaves)
{
    const double q6 = std::pow(2.0, 6.0 * octaves);
    return 10.0 * std::log10(q6 / (1.0 + q6));
}

}  // namespace

Field responseCurve(double cx, double cy, double span, double height)
{
    std::vector<std::pair<double, double>> points;
    // Two segments per pixel of span, and at least 8 so that a tiny span cannot make the division
    // below one by zero.
    const int steps = std::max(8, static_cast<int>(span * 2));
    for (int i = 0; i <= steps; ++i) {
        const double u = static_cast<double>(i) / steps;                              // 0..1 across
        // The left end lies 2.1 octaves below the cutoff: about -37.9 dB, so level 0.95.
        const double level = std::max(highPassDb((u - 0.42) * 5.0), -40.0) / -40.0;  // 0 top, 1 bottom
        points.emplace_back(cx - span / 2 + u * span, cy - height / 2 + level * height);
    }
    return [points](double x, double y) {
        double d = 1e9;
        for (size_t i = 1; i < points.size(); ++i)
            d = std::min(d, shapes::segment(x, y, points[i - 1].first, points[i - 1].second, points[i].first, points[i].second));
        return d;
    };
}

}  // namespace artgen
