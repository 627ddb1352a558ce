// Push buttons 40×24: the on/off button (frame 0 off, frame 1 lit) and the labelled
// buttons (frame 0 up, frame 1 held down).
#include <cmath>

#include "tools/artgen/artwork.h"
#include "tools/artgen/canvas.h"
#include "tools/artgen/lettering.h"
#include "tools/artgen/palette.h"
#include "tools/artgen/shapes.h"

namespace artgen {

namespace {

constexpr int kWidth = 40;
constexpr int kHeight = 24;
constexpr int kSamples = 6;

struct Cap {
    double cx, cy, hw, hh, radius;
    double top() const { return cy - hh; }
    Field shape(double grow = 0.0) const
    {
        const Cap c = *this;
        return [c, grow](double x, double y) { return shapes::roundedBox(x, y, c.cx, c.cy, c.hw + grow, c.hh + grow, c.radius + grow); };
    }
};

// A rounded cap standing on the panel, or pushed in (lower, shorter shadow, face darker).
void paintCap(Canvas& c, const Cap& cap, bool pushed)
{
    const Plane body = coverage(kWidth, kHeight, cap.shape(), kSamples);
    const Plane rim = coverage(kWidth, kHeight, cap.shape(0.9), kSamples);
    const Plane face = coverage(kWidth, kHeight, cap.shape(-1.6), kSamples);
    const double lift = pushed ? 0.5 : 1.0;
    c.paint(blurred(shifted(rim, 0.7 * lift, 1.4 * lift), 1.3 * lift), palette::black(0.7));
    c.paint(rim, palette::outline());
    const double top = cap.top(), h = 2 * cap.hh;
    const double shade = pushed ? 0.82 : 1.0;
    c.paint(body, [=](double, double y) {
        return brightened(mixed(palette::capTop(), palette::capBottom(), (y - top) / h), shade);
    });
    // Inner bevel: the band between body and face is lit at the top, shaded at the bottom.
    const Plane bevel = without(body, face);
    c.paint(bevel, [=](double, double y) {
        const double t = (y - top) / h;
        return t < 0.5 ? palette::white(0.16 * (1 - 2 * t)) : palette::black(0.30 * (2 * t - 1));
    });
    c.paint(face, [=](double, double y) {
        const double t = (y - top) / h;
        return brightened(mixed(palette::capBottom(), palette::capTop(), 0.35 + 0.3 * t), shade);
    });
    c.paint(without(body, shifted(body, 0.0, 1.0)), palette::white(pushed ? 0.10 : 0.30));
}

// The power symbol: a ring broken at the top and a bar through the break.
Field powerSymbol(double cx, double cy, double r, double stroke)
{
    return [=](double x, double y) {
        const double ring = shapes::arc(x, y, cx, cy, r, -140.0, 140.0);
        const double bar = shapes::segment(x, y, cx, cy - r - 0.9, cx, cy - 0.6);
        return std::min(ring, bar) - stroke / 2;
    };
}

// A lit marking: a soft halo on the cap, the accent colour, and a paler core.
void paintLit(Canvas& c, const Plane& mark, const Plane& core, const Plane& cap)
{
    c.paint(intersected(blurred(mark, 4.0), cap), withAlpha(palette::accent(), 0.35));
    c.paint(intersected(blurred(mark, 1.6), cap), withAlpha(palette::accent(), 0.7));
    c.paint(mark, palette::accent());
    c.paint(core, withAlpha(palette::accentCore(), 0.9));
}

// An unlit marking set into the cap: dark, with the light catching its lower edge.
void paintUnlit(Canvas& c, const Plane& mark, Colour colour)
{
    c.paint(without(shifted(mark, 0.0, 0.8), mark), palette::white(0.18));
    c.paint(mark, colour);
}

const Cap kCap{20.0, 11.5, 17.2, 9.2, 4.0};

}  // namespace

std::vector<Picture> paintPowerButton()
{
    std::vector<Picture> frames;
    for (bool on : {false, true}) {
        Canvas c(kWidth, kHeight);
        paintCap(c, kCap, on);
        const double cy = kCap.cy + (on ? 0.5 : 0.0) + 0.4;
        const Plane mark = coverage(kWidth, kHeight, powerSymbol(20.0, cy, 5.2, 1.9), kSamples);
        if (on) {
            const Plane core = coverage(kWidth, kHeight, powerSymbol(20.0, cy, 5.2, 0.8), kSamples);
            paintLit(c, mark, core, coverage(kWidth, kHeight, kCap.shape(), kSamples));
        } else {
            paintUnlit(c, mark, palette::engraved());
        }
        frames.push_back(pictureOf(c));
    }
    return frames;
}

std::vector<Picture> paintLabelButton(const std::string& label)
{
    std::vector<Picture> frames;
    for (bool down : {false, true}) {
        Canvas c(kWidth, kHeight);
        Cap cap = kCap;
        if (down) cap.cy += 0.6;
        paintCap(c, cap, down);
        const double shift = down ? 0.6 : 0.0;
        const Lettering style{8.5 + shift, 15.5 + shift, 1.45, 1.5};
        const double left = (kWidth - widthOf(label, style)) / 2;
        const Field shape = textShape(label, left, style);
        const Plane text = coverage(kWidth, kHeight, shape, kSamples);
        if (down) {
            const Plane core = coverage(kWidth, kHeight, [&](double x, double y) { return shape(x, y) + 0.45; }, kSamples);
            paintLit(c, text, core, coverage(kWidth, kHeight, cap.shape(), kSamples));
        } else {
            c.paint(shifted(text, 0.0, 1.0), palette::black(0.6));
            c.paint(text, rgb(196, 200, 210));
        }
        frames.push_back(pictureOf(c));
    }
    return frames;
}

}  // namespace artgen
