// The panel: brushed background, recess fill, and the pieces of the raised outer frame and of
// the recessed control group.
#include <algorithm>
#include <cmath>

#include "tools/artgen/artwork.h"
#include "tools/artgen/canvas.h"
#include "tools/artgen/noise.h"
#include "tools/artgen/palette.h"

namespace artgen {

namespace {

constexpr int kPiece = 10;

double ramp(double t, double from, double to) { return std::clamp((t - from) / (to - from), 0.0, 1.0); }

// Distances of a point from the four outer edges of a frame.
struct FramePoint {
    double top, left, right, bottom;
    double depth() const { return std::min(std::min(top, left), std::min(right, bottom)); }
    // The facet the point lies on; the corners are mitred along their diagonals.
    enum Facet { Top, Left, Right, Bottom };
    Facet facet() const
    {
        const double d = depth();
        if (d == top) return Top;
        if (d == left) return Left;
        if (d == bottom) return Bottom;
        return Right;
    }
};

using FrameLook = Colour (*)(const FramePoint&);

// Mean of the look over a 4×4 grid inside the pixel, in premultiplied form, so mitres and steps
// in the profile come out antialiased.
Colour pixelOfFrame(FrameLook look, int x, int y, int size)
{
    constexpr int n = 4;
    double r = 0, g = 0, b = 0, a = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const double px = x + (i + 0.5) / n;
            const double py = y + (j + 0.5) / n;
            const Colour c = look({py, px, size - px, size - py});
            r += c.r * c.a;
            g += c.g * c.a;
            b += c.b * c.a;
            a += c.a;
        }
    if (a <= 0) return {0, 0, 0, 0};
    return {r / a, g / a, b / a, a / (n * n)};
}

// Paints a frame three pieces wide and cuts out its eight outer pieces; the middle pieces of
// the edges do not change along their length, so they repeat seamlessly.
std::vector<Picture> framePieces(FrameLook look)
{
    const int size = 3 * kPiece;
    Canvas frame(size, size);
    frame.paint(Plane(size, size, 1.0), [look, size](double x, double y) {
        return pixelOfFrame(look, static_cast<int>(x), static_cast<int>(y), size);
    });
    const Picture whole = pictureOf(frame);
    const int origins[8][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
    std::vector<Picture> pieces;
    for (const auto& o : origins) {
        Picture p;
        p.width = p.height = kPiece;
        for (int y = 0; y < kPiece; ++y) {
            const size_t row = (static_cast<size_t>(o[1] * kPiece + y) * size + o[0] * kPiece) * 4;
            p.bgra.insert(p.bgra.end(), whole.bgra.begin() + row, whole.bgra.begin() + row + kPiece * 4);
        }
        pieces.push_back(std::move(p));
    }
    return pieces;
}

// The editor's rim: a dark outline, a bright edge where the light catches it, and a chamfer
// that falls away from the plate: lit at the top and left, shaded at the right and bottom.
Colour outerLook(const FramePoint& p)
{
    const double t = p.depth();
    const FramePoint::Facet f = p.facet();
    const bool lit = f == FramePoint::Top || f == FramePoint::Left;
    if (t < 1.0) return palette::black(0.9);
    if (t < 2.0) {
        const double edge[] = {0.36, 0.26, 0.20, 0.30};  // top, left, right, bottom
        return lit ? palette::white(edge[f]) : palette::black(edge[f]);
    }
    if (t < 7.0) {
        const double near[] = {0.17, 0.12, 0.18, 0.28};
        const double far[] = {0.05, 0.03, 0.07, 0.11};
        const double k = ramp(t, 2.0, 7.0);
        const double a = near[f] + (far[f] - near[f]) * k;
        return lit ? palette::white(a) : palette::black(a);
    }
    // Where the chamfer meets the plate: a fine shadow line and a fine lit line, as on a
    // machined edge.
    if (t < 8.0) return palette::black(lit ? 0.32 : 0.16);
    if (t < 9.0) return palette::white(lit ? 0.05 : 0.08);
    return {0, 0, 0, 0};
}

// The control group sits lower than the plate: its top and left walls are in shadow and cast
// a soft shadow onto the floor, its bottom and right walls face the light. The floor is the
// recess colour; the fill picture (GMM) continues it from 6 pixels in.
Colour recessLook(const FramePoint& p)
{
    const double t = p.depth();
    const FramePoint::Facet f = p.facet();
    const bool shaded = f == FramePoint::Top || f == FramePoint::Left;
    if (t < 3.0) {
        const double k = ramp(t, 0.0, 3.0);
        return shaded ? palette::black(0.40 + 0.35 * k) : palette::white(0.30 - 0.20 * k);
    }
    if (t < 6.0) {
        const double shadow = std::max(1.0 - ramp(p.top, 3.0, 6.0), 1.0 - ramp(p.left, 3.0, 6.0));
        return brightened(palette::recess(), 1.0 - 0.5 * shadow * shadow);
    }
    return {0, 0, 0, 0};
}

}  // namespace

Picture pictureOf(const Canvas& canvas) { return {canvas.width(), canvas.height(), canvas.bgra()}; }

Picture paintBackground()
{
    // 63 = 3·3·7: every noise lattice below has a cell count that divides it, so the picture
    // tiles without seams.
    constexpr int n = 63;
    Canvas c(n, n);
    const Colour base = palette::panel();
    c.paint(Plane(n, n, 1.0), [base](double x, double y) {
        const double streaks = tiledNoise(x, y, n, n, 3, 63, 11) - 0.5;
        const double fibres = tiledNoise(x, y, n, n, 9, 63, 12) - 0.5;
        const double cloud = tiledNoise(x, y, n, n, 3, 3, 13) - 0.5;
        const double grain = hashed(static_cast<int>(x), static_cast<int>(y), 14) - 0.5;
        const double k = 1.0 + 0.12 * streaks + 0.09 * fibres + 0.05 * cloud + 0.05 * grain;
        return brightened(base, k);
    });
    return pictureOf(c);
}

Picture paintRecessFill()
{
    constexpr int n = 128;
    Canvas c(n, n);
    const Colour base = palette::recess();
    c.paint(Plane(n, n, 1.0), [base](double x, double y) {
        const double cloud = tiledNoise(x, y, n, n, 4, 4, 21) - 0.5;
        const double grain = hashed(static_cast<int>(x), static_cast<int>(y), 22) - 0.5;
        return brightened(base, 1.0 + 0.05 * cloud + 0.05 * grain);
    });
    return pictureOf(c);
}

std::vector<Picture> paintOuterFrame() { return framePieces(outerLook); }

std::vector<Picture> paintRecessFrame() { return framePieces(recessLook); }

}  // namespace artgen
