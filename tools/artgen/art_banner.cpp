// The banner: a round badge with the filter's response curve and the silver word mark.
#include <cmath>

#include "tools/artgen/artwork.h"
#include "tools/artgen/canvas.h"
#include "tools/artgen/lettering.h"
#include "tools/artgen/palette.h"
#include "tools/artgen/response_curve.h"
#include "tools/artgen/shapes.h"

namespace artgen {

namespace {

// Paints a single 160×30 picture in layers from back to front, so the order of the paint calls
// decides what covers what. The word is measured first, so that badge and letters can be centred
// as one group; the badge then goes onto the shared canvas, followed by the letters. Shapes become
// masks of the canvas size, which are blurred, shifted or clipped before colour is laid through
// them.
constexpr int kWidth = 160;
constexpr int kHeight = 30;
constexpr int kSamples = 6;

// Rows of the mask where the shape starts when read from above: the edges that face the light.
Plane upperEdges(const Plane& mask)
{
    // Taking away a copy moved one pixel down leaves just the top rim of each stroke.
    return without(mask, shifted(mask, 0.0, 1.0));
}

void paintBadge(Canvas& c, double cx, double cy, double r)
{
    const Plane disc = coverage(kWidth, kHeight, [=](double x, double y) { return shapes::circle(x, y, cx, cy, r); }, kSamples);
    const Plane inner = coverage(kWidth, kHeight, [=](double x, double y) { return shapes::circle(x, y, cx, cy, r - 1.6); }, kSamples);
    c.paint(blurred(shifted(disc, 0.8, 1.2), 1.0), palette::black(0.8));
    c.paint(disc, [=](double, double y) {
        return mixed(palette::silverTop(), palette::silverBottom(), (y - (cy - r)) / (2 * r));
    });
    c.paint(inner, [=](double, double y) {
        return mixed(brightened(palette::recess(), 0.7), brightened(palette::recess(), 1.25), (y - (cy - r)) / (2 * r));
    });
    const Field curve = responseCurve(cx + 0.4, cy + 0.6, 2 * r - 5.5, r * 0.95);
    // Taking 0.95 off the distance gives a stroke about 1.9 pixels wide; the clip to inner keeps
    // it off the silver rim.
    const Plane line = intersected(coverage(kWidth, kHeight, [&](double x, double y) { return curve(x, y) - 0.95; }, kSamples), inner);
    // Blurring spreads the mask past the clip again, so the glow is clipped once more. It goes
    // under the line, which stays crisp.
    c.paint(intersected(blurred(line, 1.3), inner), withAlpha(palette::accent(), 0.75));
    c.paint(line, palette::accent());
    c.paint(intersected(coverage(kWidth, kHeight, [&](double x, double y) { return curve(x, y) - 0.35; }, kSamples), inner),
            withAlpha(palette::accentCore(), 0.8));
}

}  // namespace

Picture paintBanner()
{
    Canvas c(kWidth, kHeight);
    const Lettering style{7.0, 23.0, 3.3, 5.2};
    const std::string word = "VORN";
    const double badgeR = 10.5;
    const double gap = 9.0;
    const double total = 2 * badgeR + gap + widthOf(word, style);
    const double left = (kWidth - total) / 2;
    paintBadge(c, left + badgeR, 15.0, badgeR);

    const Plane letters = coverage(kWidth, kHeight, textShape(word, left + 2 * badgeR + gap, style), kSamples);
    c.paint(blurred(letters, 2.2), palette::black(0.45));
    c.paint(blurred(shifted(letters, 0.8, 1.2), 0.8), palette::black(0.85));
    const double top = style.top, height = style.bottom - style.top;
    c.paint(letters, [=](double, double y) {
        const double t = (y - top) / height;
        const Colour base = mixed(palette::silverTop(), palette::silverBottom(), t);
        // A faint band of reflected sky just above the middle, as on polished metal.
        const double sheen = std::exp(-std::pow((t - 0.38) / 0.12, 2.0));
        // The sheen peaks at t = 0.38 (y = 13.08) with a white share of 0.25; by t = 0.5 the share
        // is down to about 0.09.
        return mixed(base, palette::white(1.0), 0.25 * sheen);
    });
    c.paint(upperEdges(letters), palette::white(0.55));
    return pictureOf(c);
}

}  // namespace artgen
