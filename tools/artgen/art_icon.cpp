// The program icon: the emblem curve on a dark rounded tile, painted for each size so that
// strokes stay crisp instead of being scaled down.
#include <algorithm>

#include "tools/artgen/artwork.h"
#include "tools/artgen/canvas.h"
#include "tools/artgen/palette.h"
#include "tools/artgen/response_curve.h"
#include "tools/artgen/shapes.h"

namespace artgen {

namespace {

// Paints one n×n icon from the tile outwards to the viewer: outline, graded face, top highlight,
// then the glowing curve. Measures scale with n, but strokes have a lower limit and the finer
// effects are dropped at small sizes; paintIcon calls this once per size.
Picture iconAt(int n)
{
    Canvas c(n, n);
    const double h = n / 2.0;
    const double radius = std::max(2.0, n * 0.2);
    const Field tile = [=](double x, double y) { return shapes::roundedBox(x, y, h, h, h, h, radius); };
    const Plane body = coverage(n, n, tile, 4);
    const Plane inner = coverage(n, n, [&](double x, double y) { return tile(x, y) + 1.0; }, 4);
    c.paint(body, palette::outline());
    c.paint(inner, [n](double, double y) { return mixed(rgb(72, 77, 90), rgb(28, 30, 36), y / n); });
    c.paint(without(inner, shifted(inner, 0.0, 1.0)), palette::white(0.35));
    // At 48 this gives about 3.4 pixels; at 16, n / 14 would be only 1.14, so the minimum of 1.6
    // applies.
    const double stroke = std::max(1.6, n / 14.0);
    const Field curve = responseCurve(h + n * 0.02, h + n * 0.04, n * 0.70, n * 0.52);
    const Plane line = intersected(coverage(n, n, [&](double x, double y) { return curve(x, y) - stroke / 2; }, 4), inner);
    if (n >= 24) c.paint(intersected(blurred(line, n / 24.0), inner), withAlpha(palette::accent(), 0.7));
    c.paint(line, palette::accent());
    // The pale core is painted for 48 and 32 only; 24 keeps the glow, and 16 gets the plain line.
    if (n >= 32)
        c.paint(intersected(coverage(n, n, [&](double x, double y) { return curve(x, y) - stroke / 5; }, 4), inner),
                withAlpha(palette::accentCore(), 0.8));
    return pictureOf(c);
}

}  // namespace

std::vector<Picture> paintIcon()
{
    std::vector<Picture> sizes;
    for (int n : {48, 32, 24, 16}) sizes.push_back(iconAt(n));
    return sizes;
}

}  // namespace artgen
