// Rotary knobs: a dark cap on a lit value track. Frame 0 points at the lower left, the last
// frame at the lower right, turning clockwise through 270 degrees. Only the pointer and the lit
// part of the track change from frame to frame, so the frames share most of their tiles.
#include <algorithm>
#include <cmath>

#include "tools/artgen/artwork.h"
#include "tools/artgen/canvas.h"
#include "tools/artgen/palette.h"
#include "tools/artgen/shapes.h"

namespace artgen {

namespace {

using namespace shapes;

constexpr double kStart = -135.0;
constexpr double kSweep = 270.0;
constexpr double kLight = -45.0;  // bearing the light comes from

// Radii and widths for a knob of s pixels, scaled from the 64-pixel design; strokes keep a
// minimum width on small knobs, which also get finer supersampling.
struct KnobGeometry {
    int size;
    double c, trackR, trackW, bodyR, faceR, pointerIn, pointerOut, pointerW;
    int samples;

    explicit KnobGeometry(int s)
        : size(s), c(s / 2.0)
    {
        const double k = s / 64.0;
        trackR = 28.3 * k;
        trackW = std::max(3.0 * k, 1.9);
        bodyR = 21.5 * k;
        faceR = 17.6 * k;
        pointerIn = 6.0 * k;
        pointerOut = 15.6 * k;
        pointerW = std::max(2.6 * k, 1.7);
        samples = s >= 48 ? 4 : 6;
    }
    Field disc(double r) const
    {
        const double cc = c;
        return [cc, r](double x, double y) { return circle(x, y, cc, cc, r); };
    }
    Field track(double to) const
    {
        const Arc a(c, c, trackR, kStart, to);
        const double w = trackW;
        return [a, w](double x, double y) { return a.distance(x, y) - w / 2; };
    }
};

// Brightness of a surface facing the given bearing under the top-left light, 0..1.
double facing(double bearingDeg) { return 0.5 + 0.5 * std::cos(radians(bearingDeg - kLight)); }

Canvas knobBody(const KnobGeometry& g)
{
    const int s = g.size;
    Canvas c(s, s);
    const double k = s / 64.0;
    const Plane groove = coverage(s, s, g.track(kStart + kSweep), g.samples);
    c.paint(groove, rgb(9, 10, 12, 0.92));
    c.paint(without(shifted(groove, 0.5 * k + 0.2, 0.7 * k + 0.2), groove), palette::white(0.10));

    const Plane body = coverage(s, s, g.disc(g.bodyR), g.samples);
    const Plane face = coverage(s, s, g.disc(g.faceR), g.samples);
    c.paint(blurred(shifted(body, 1.3 * k, 2.3 * k), 2.0 * k + 0.3), palette::black(0.85));
    c.paint(coverage(s, s, g.disc(g.bodyR + 0.8), g.samples), palette::outline());
    const double cc = g.c;
    // Skirt: a bevel whose side facing the light is bright.
    c.paint(body, [cc](double x, double y) {
        const double lit = facing(bearing(x - cc, y - cc));
        return mixed(rgb(20, 21, 25), rgb(128, 133, 145), std::pow(lit, 1.6));
    });
    // Groove between skirt and top, then the top: a shallow dome with concentric brushing,
    // whose two soft reflections stay put as the cap turns.
    c.paint(coverage(s, s, g.disc(g.faceR + 0.7), g.samples), rgb(12, 13, 15, 0.9));
    const double lx = cc - 0.45 * g.faceR, ly = cc - 0.5 * g.faceR, span = 2.0 * g.faceR;
    c.paint(face, [=](double x, double y) {
        const double d = std::hypot(x - lx, y - ly) / span;
        const Colour dome = mixed(rgb(78, 82, 93), rgb(34, 36, 42), std::clamp(d, 0.0, 1.0));
        const double brushed = 1.0 + 0.07 * std::cos(2.0 * radians(bearing(x - cc, y - cc) - kLight));
        return brightened(dome, brushed);
    });
    c.paint(without(face, shifted(face, 0.0, 0.8)), palette::white(0.22));
    return c;
}

// The parts of the knob that stay put, and the masks the moving parts are kept inside.
struct KnobBase {
    Canvas body;
    Plane outside;  // around the cap: where the lit track may glow
    Plane face;     // the cap's top: where the pointer may glow
};

Picture knobFrame(const KnobGeometry& g, const KnobBase& base, double turn)
{
    const int s = g.size;
    Canvas c = base.body;
    const double angle = kStart + kSweep * turn;
    const Plane& outside = base.outside;
    const Plane lit = coverage(s, s, g.track(angle), g.samples);
    c.paint(intersected(blurred(lit, 1.5 * s / 64.0 + 0.4), outside), withAlpha(palette::accent(), 0.6));
    c.paint(lit, palette::accent());

    const double dx = std::sin(radians(angle)), dy = -std::cos(radians(angle));
    const double cc = g.c;
    const double ax = cc + dx * g.pointerIn, ay = cc + dy * g.pointerIn;
    const double bx = cc + dx * g.pointerOut, by = cc + dy * g.pointerOut;
    const Field pointer = [=](double x, double y) { return segment(x, y, ax, ay, bx, by) - g.pointerW / 2; };
    const Plane mark = coverage(s, s, pointer, g.samples);
    c.paint(intersected(blurred(mark, 1.2 * s / 64.0 + 0.3), base.face), withAlpha(palette::accent(), 0.55));
    c.paint(mark, palette::accent());
    c.paint(coverage(s, s, [&](double x, double y) { return pointer(x, y) + g.pointerW * 0.3; }, g.samples),
            withAlpha(palette::accentCore(), 0.85));
    return pictureOf(c);
}

}  // namespace

std::vector<Picture> paintKnob(int size, int frames)
{
    const KnobGeometry g(size);
    const int s = g.size;
    const KnobBase base{knobBody(g), without(Plane(s, s, 1.0), coverage(s, s, g.disc(g.bodyR + 0.8), g.samples)),
                        coverage(s, s, g.disc(g.faceR), g.samples)};
    std::vector<Picture> out;
    for (int f = 0; f < frames; ++f) out.push_back(knobFrame(g, base, static_cast<double>(f) / (frames - 1)));
    return out;
}

}  // namespace artgen
