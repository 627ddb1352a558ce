/*
 * Turns shape fields into pixel masks, reworks the masks, and lays colour through them onto a
 * canvas. The usual path is coverage, then optionally blurred, shifted or without, then
 * Canvas::paint once per layer, and bgra at the end. The mask functions return new planes and
 * leave their inputs alone, so one mask can serve several layers. Values stay in double precision
 * until bgra rounds them, so stacked layers do not add up rounding errors.
 */
#include "tools/artgen/canvas.h"

#include <algorithm>
#include <cmath>

namespace artgen {

namespace {

double clamped(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// Rounds to nearest, so 0.5 becomes 128. Clamping comes first because colour channels may leave
// 0..1 on the way here, for instance after brightened.
uint8_t toByte(double v) { return static_cast<uint8_t>(std::floor(clamped(v, 0.0, 1.0) * 255.0 + 0.5)); }

// The kernel reaches three deviations to each side, so sigma 1.4 gives radius 5 and 11 weights.
// Sigma must be above 0, as the exponent divides by its square.
std::vector<double> gaussianKernel(double sigma)
{
    const int radius = std::max(1, static_cast<int>(std::ceil(sigma * 3.0)));
    std::vector<double> k(2 * radius + 1);
    double sum = 0.0;
    for (int i = -radius; i <= radius; ++i) {
        k[i + radius] = std::exp(-(i * i) / (2.0 * sigma * sigma));
        sum += k[i + radius];
    }
    // With the weights summing to 1, the blur keeps the level of even areas away from the plane's
    // edges.
    for (double& v : k) v /= sum;
    return k;
}

}  // namespace

Colour rgb(int r, int g, int b, double a) { return {r / 255.0, g / 255.0, b / 255.0, a}; }

// t is not clamped: 0 gives p, 1 gives q, and values outside that range extrapolate.
Colour mixed(Colour p, Colour q, double t)
{
    return {p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t, p.a + (q.a - p.a) * t};
}

Colour withAlpha(Colour c, double a) { return {c.r, c.g, c.b, a}; }

Colour brightened(Colour c, double k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

Plane::Plane(int width, int height, double fill)
    : width_(width), height_(height), values_(static_cast<size_t>(width) * height, fill)
{
}

double Plane::sample(int x, int y) const
{
    // Both axes need the test, since at() checks nothing and x = -1 would land in the row above.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0.0;
    return at(x, y);
}

Plane coverage(int width, int height, const Field& shape, int samples)
{
    Plane p(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (samples <= 1) {
                // A centre 0.5 inside the outline gives 1, one on it 0.5, and one 0.5 outside 0.
                p.at(x, y) = clamped(0.5 - shape(x + 0.5, y + 0.5), 0.0, 1.0);
                continue;
            }
            // Every shape's field changes by at most one per pixel of distance, so a pixel
            // whose centre is further than half its diagonal from the outline is wholly in or out.
            const double centre = shape(x + 0.5, y + 0.5);
            // Half a pixel's diagonal is about 0.707, so 0.75 leaves a small margin. A field that
            // changes faster than the point moves would lose edge pixels here.
            if (std::fabs(centre) > 0.75) {
                p.at(x, y) = centre < 0.0 ? 1.0 : 0.0;
                continue;
            }
            int inside = 0;
            for (int j = 0; j < samples; ++j)
                for (int i = 0; i < samples; ++i)
                    if (shape(x + (i + 0.5) / samples, y + (j + 0.5) / samples) < 0.0) ++inside;
            p.at(x, y) = static_cast<double>(inside) / (samples * samples);
        }
    return p;
}

// The Gaussian is separable, so a pass along rows and one along columns equal the full square
// kernel: 22 reads per pixel instead of 121 at radius 5. The second pass must read the first one's
// result, not p.
Plane blurred(const Plane& p, double sigma)
{
    const std::vector<double> k = gaussianKernel(sigma);
    const int radius = static_cast<int>(k.size() / 2);
    Plane across(p.width(), p.height());
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            double sum = 0.0;
            for (int i = -radius; i <= radius; ++i) sum += k[i + radius] * p.sample(x + i, y);
            across.at(x, y) = sum;
        }
    Plane out(p.width(), p.height());
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            double sum = 0.0;
            for (int i = -radius; i <= radius; ++i) sum += k[i + radius] * across.sample(x, y + i);
            out.at(x, y) = sum;
        }
    return out;
}

Plane shifted(const Plane& p, double dx, double dy)
{
    Plane out(p.width(), p.height());
    // Floor keeps the fraction in 0..1 for negative moves too: dx = -0.3 splits into ix = -1 and
    // fx = 0.7.
    const int ix = static_cast<int>(std::floor(dx));
    const int iy = static_cast<int>(std::floor(dy));
    const double fx = dx - ix;
    const double fy = dy - iy;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            const int sx = x - ix;
            const int sy = y - iy;
            out.at(x, y) = (1 - fx) * (1 - fy) * p.sample(sx, sy) + fx * (1 - fy) * p.sample(sx - 1, sy) +
                           (1 - fx) * fy * p.sample(sx, sy - 1) + fx * fy * p.sample(sx - 1, sy - 1);
        }
    return out;
}

// b is read at a's coordinates without a bounds check, so it must be at least as large as a. The
// same holds for intersected.
Plane without(const Plane& a, const Plane& b)
{
    Plane out(a.width(), a.height());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) out.at(x, y) = a.at(x, y) * (1.0 - b.at(x, y));
    return out;
}

Plane intersected(const Plane& a, const Plane& b)
{
    Plane out(a.width(), a.height());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) out.at(x, y) = a.at(x, y) * b.at(x, y);
    return out;
}

Canvas::Canvas(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, Premultiplied{0, 0, 0, 0})
{
}

void Canvas::paint(const Plane& mask, const Paint& paint)
{
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            const double m = mask.at(x, y);
            // Skipping empty pixels also saves the call to the paint function.
            if (m <= 0.0) continue;
            const Colour c = paint(x + 0.5, y + 0.5);
            const double a = clamped(c.a, 0.0, 1.0) * std::min(m, 1.0);
            Premultiplied& d = pixels_[static_cast<size_t>(y) * width_ + x];
            // Since d is premultiplied, only the new colour is multiplied by its alpha.
            // Half-opaque white on an empty pixel stores 0.5 in all four values, and pixel()
            // divides that back to white.
            d.r = c.r * a + d.r * (1 - a);
            d.g = c.g * a + d.g * (1 - a);
            d.b = c.b * a + d.b * (1 - a);
            d.a = a + d.a * (1 - a);
        }
}

void Canvas::paint(const Plane& mask, Colour colour)
{
    paint(mask, [colour](double, double) { return colour; });
}

Colour Canvas::pixel(int x, int y) const
{
    const Premultiplied& p = pixels_[static_cast<size_t>(y) * width_ + x];
    if (p.a <= 0.0) return {0, 0, 0, 0};
    return {p.r / p.a, p.g / p.a, p.b / p.a, p.a};
}

std::vector<uint8_t> Canvas::bgra() const
{
    std::vector<uint8_t> out(pixels_.size() * 4);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            const Colour c = pixel(x, y);
            uint8_t* o = &out[(static_cast<size_t>(y) * width_ + x) * 4];
            o[3] = toByte(c.a);
            // Tests the rounded alpha, so a pixel too faint to reach 1 also keeps the zero bytes
            // the vector was created with.
            if (o[3] == 0) continue;
            o[0] = toByte(c.b);
            o[1] = toByte(c.g);
            o[2] = toByte(c.r);
        }
    return out;
}

}  // namespace artgen
