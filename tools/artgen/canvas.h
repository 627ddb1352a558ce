#pragma once
// Float painting surface of the art generator. Colours are straight-alpha sRGB values in 0..1;
// the canvas keeps them premultiplied so layers compose without fringes, and hands out the
// framework's straight-alpha blue-green-red-alpha bytes at the end.
#include <cstdint>
#include <functional>
#include <vector>

namespace artgen {

struct Colour {
    double r, g, b, a;
};

// 8-bit channel values, alpha 0..1.
Colour rgb(int r, int g, int b, double a = 1.0);
Colour mixed(Colour p, Colour q, double t);
Colour withAlpha(Colour c, double a);
// Multiplies the colour channels (not alpha) by k.
Colour brightened(Colour c, double k);

// One value per pixel; used for coverage masks (0..1) and height fields.
class Plane {
public:
    Plane(int width, int height, double fill = 0.0);
    int width() const { return width_; }
    int height() const { return height_; }
    double at(int x, int y) const { return values_[static_cast<size_t>(y) * width_ + x]; }
    double& at(int x, int y) { return values_[static_cast<size_t>(y) * width_ + x]; }
    // Value at (x, y), zero outside the plane.
    double sample(int x, int y) const;

private:
    int width_, height_;
    std::vector<double> values_;
};

// Signed distance in pixels from a point to a shape's outline, negative inside. It may
// underestimate the distance but must never change faster than the point moves.
using Field = std::function<double(double x, double y)>;

// Coverage of the shape over each pixel. With samples 1 the coverage is read from the distance
// at the pixel centre (a one-pixel ramp); with samples n it is the share of an n×n grid of
// points that lie inside, which keeps corners and thin joints exact.
Plane coverage(int width, int height, const Field& shape, int samples = 1);
// Gaussian blur with the given standard deviation; outside the plane counts as zero.
Plane blurred(const Plane& p, double sigma);
// The plane moved by whole or fractional pixels (bilinear), zero where nothing moves in.
Plane shifted(const Plane& p, double dx, double dy);
// a·(1 − b): a with b cut out.
Plane without(const Plane& a, const Plane& b);
Plane intersected(const Plane& a, const Plane& b);

using Paint = std::function<Colour(double x, double y)>;

class Canvas {
public:
    Canvas(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    // Source-over: the paint, its alpha scaled by the mask, over what the canvas holds.
    void paint(const Plane& mask, const Paint& paint);
    void paint(const Plane& mask, Colour colour);
    // Straight-alpha bytes blue, green, red, alpha, rows top to bottom; colour bytes of
    // fully transparent pixels are 0 so equal empty areas give equal tiles.
    std::vector<uint8_t> bgra() const;

private:
    // Straight colour of one pixel (alpha 0 gives black).
    Colour pixel(int x, int y) const;

    struct Premultiplied {
        double r, g, b, a;
    };
    int width_, height_;
    std::vector<Premultiplied> pixels_;
};

}  // namespace artgen
