/*
 * Builds text as one distance field made of strokes, bars and arcs. textShape walks the string
 * once, giving each known letter a box in canvas pixels, and returns a field that joins the letter
 * shapes near the queried point. Each letter function draws only from its box, so one set of
 * proportions serves every size. Letter widths come from one table that both widthOf and textShape
 * reach through advanceOf, which keeps measured and drawn text in step.
 */
#include "tools/artgen/lettering.h"

#include <cmath>
#include <limits>
#include <vector>

#include "tools/artgen/shapes.h"

namespace artgen {

namespace {

using namespace shapes;

// Starting value for a union, and the answer where no letter is near; coverage takes it as
// outside.
constexpr double kFar = std::numeric_limits<double>::max();

// A letter: its width relative to the cap height and its outline in a box.
struct Box {
    // y grows downwards, so top must be smaller than bottom. Width is in pixels here, already
    // scaled from the letter table.
    double x0, top, bottom, stroke, width;
    double height() const { return bottom - top; }
    double right() const { return x0 + width; }
};

// A straight stroke between two points, run past its ends and cut flat by the cap band.
double diagonal(double x, double y, const Box& b, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double len = std::hypot(dx, dy);
    // Each end is pushed out by a whole cap height, so its own end shape lies outside the band and
    // the cut is flat. A stroke that should stop inside the band needs further clipping by the
    // caller, as in K and R. The two points must differ, since len divides.
    const double ex = dx / len * b.height(), ey = dy / len * b.height();
    return intersect(segment(x, y, ax - ex, ay - ey, bx + ex, by + ey) - b.stroke / 2, band(y, b.top, b.bottom));
}

double bar(double x, double y, double left, double right, double top, double bottom)
{
    return roundedBox(x, y, (left + right) / 2, (top + bottom) / 2, (right - left) / 2, (bottom - top) / 2, 0.0);
}

double stem(double x, double y, const Box& b, double left)
{
    return bar(x, y, left, left + b.stroke, b.top, b.bottom);
}

// The closed bowl of P and R: bars from the stem to the curve, and a half ring on the right.
double bowl(double x, double y, const Box& b, double lower)
{
    const double s = b.stroke;
    const double r = (lower - b.top) / 2;            // outer radius
    const double cx = b.right() - r, cy = b.top + r;
    // The arc follows the middle of the stroke. With outer radius 29 and stroke 10 the centre line
    // is at 24 and the ink spans 19 to 29, flush with the bars. Angles start at the top and run
    // clockwise, so 0 to 180 is the right half.
    const double ring = arc(x, y, cx, cy, r - s / 2, 0.0, 180.0) - s / 2;
    const double bars = unite(bar(x, y, b.x0, cx, b.top, b.top + s), bar(x, y, b.x0, cx, lower - s, lower));
    return unite(ring, bars);
}

double letterV(double x, double y, const Box& b)
{
    // The upper ends sit 0.55 strokes inside the box, because a slanted stroke cut horizontally is
    // wider than its thickness and would otherwise stick out further.
    const double mid = b.x0 + b.width / 2;
    return unite(diagonal(x, y, b, b.x0 + b.stroke * 0.55, b.top, mid, b.bottom),
                 diagonal(x, y, b, b.right() - b.stroke * 0.55, b.top, mid, b.bottom));
}

double letterA(double x, double y, const Box& b)
{
    const double mid = b.x0 + b.width / 2;
    const double legs = unite(diagonal(x, y, b, mid, b.top, b.x0 + b.stroke * 0.55, b.bottom),
                              diagonal(x, y, b, mid, b.top, b.right() - b.stroke * 0.55, b.bottom));
    // The crossbar's lower edge lies at 68% of the height and its thickness is 0.85 strokes: for
    // height 100 and stroke 10 it spans 59.5 to 68.
    const double crossAt = b.top + b.height() * 0.68;
    const double cross = intersect(bar(x, y, b.x0 + b.stroke, b.right() - b.stroke, crossAt - b.stroke * 0.85, crossAt),
                                   band(y, b.top, b.bottom));
    return unite(legs, cross);
}

double letterO(double x, double y, const Box& b)
{
    // Round letters overshoot the cap band slightly so that they look as tall as flat ones.
    const double overshoot = b.height() * 0.03;
    const double r = b.height() / 2 + overshoot;
    const double cx = b.x0 + b.width / 2, cy = (b.top + b.bottom) / 2;
    const double ry = r - b.stroke / 2;
    const double rx = b.width / 2 + overshoot - b.stroke / 2;
    // The table makes O as wide as the cap height, so k is 1 and the ring is a true circle. A
    // narrower O would push k above 1, and the field would then change faster than the point
    // moves, which coverage relies on not happening.
    const double k = ry / rx;  // squash to a circle
    return std::fabs(std::hypot((x - cx) * k, y - cy) - ry) - b.stroke / 2;
}

double letterD(double x, double y, const Box& b)
{
    const double s = b.stroke;
    const double r = b.height() / 2;
    // The outer radius is half the cap height, so the width must be at least that for the bars to
    // reach the curve from the left edge.
    const double cx = b.right() - r, cy = b.top + r;
    const double ring = arc(x, y, cx, cy, r - s / 2, 0.0, 180.0) - s / 2;
    const double bars = unite(bar(x, y, b.x0, cx, b.top, b.top + s), bar(x, y, b.x0, cx, b.bottom - s, b.bottom));
    return unite(unite(ring, bars), stem(x, y, b, b.x0));
}

double letterE(double x, double y, const Box& b)
{
    const double s = b.stroke;
    const double mid = (b.top + b.bottom) / 2;
    double d = stem(x, y, b, b.x0);
    d = unite(d, bar(x, y, b.x0, b.right(), b.top, b.top + s));
    // The middle bar stops a tenth of the width short of the other two.
    d = unite(d, bar(x, y, b.x0, b.right() - b.width * 0.1, mid - s / 2, mid + s / 2));
    return unite(d, bar(x, y, b.x0, b.right(), b.bottom - s, b.bottom));
}

double letterK(double x, double y, const Box& b)
{
    const double s = b.stroke;
    const double joint = b.top + b.height() * 0.58;
    const double upper = diagonal(x, y, b, b.right() - s * 0.6, b.top, b.x0 + s, joint);
    const double lower = diagonal(x, y, b, b.x0 + s + b.width * 0.18, b.top + b.height() * 0.44, b.right() - s * 0.5, b.bottom);
    // The last term is negative to the right of the stem's middle, so the arms are kept only
    // there. Without it their lengthened ends would show on the left of the stem.
    const double arms = intersect(unite(upper, lower), b.x0 + s * 0.5 - x);
    return unite(stem(x, y, b, b.x0), arms);
}

double letterL(double x, double y, const Box& b)
{
    return unite(stem(x, y, b, b.x0), bar(x, y, b.x0, b.right(), b.bottom - b.stroke, b.bottom));
}

double letterN(double x, double y, const Box& b)
{
    const double s = b.stroke;
    const double stems = unite(stem(x, y, b, b.x0), stem(x, y, b, b.right() - s));
    // The two inner terms keep the diagonal between the box's left and right edges, which its
    // lengthened ends could otherwise cross.
    const double cross = intersect(diagonal(x, y, b, b.x0 + s * 0.62, b.top, b.right() - s * 0.62, b.bottom),
                                   intersect(b.x0 - x, x - b.right()));
    return unite(stems, cross);
}

double letterP(double x, double y, const Box& b)
{
    return unite(stem(x, y, b, b.x0), bowl(x, y, b, b.top + b.height() * 0.58));
}

double letterR(double x, double y, const Box& b)
{
    const double lower = b.top + b.height() * 0.56;
    const double legStart = b.right() - b.width * 0.46;
    // The band starts at the upper edge of the bowl's lower bar, so the leg's lengthened upper end
    // does not run through the open part of the bowl.
    const double leg = intersect(diagonal(x, y, b, legStart, lower - b.stroke / 2, b.right() - b.stroke * 0.55, b.bottom),
                                 band(y, lower - b.stroke, b.bottom));
    return unite(unite(stem(x, y, b, b.x0), bowl(x, y, b, lower)), leg);
}

double letterS(double x, double y, const Box& b)
{
    const double s = b.stroke;
    // With this radius the two bowls meet at mid-height: height 100 and stroke 20 give ry = 20 and
    // centres at 30 and 70, both touching 50.
    const double ry = (b.height() - s) / 4;          // centre-line radius of each bowl
    const double rx = b.width / 2 - s / 2;
    const double k = ry / rx;
    const double cx = b.x0 + b.width / 2;
    const double upperY = b.top + s / 2 + ry, lowerY = b.bottom - s / 2 - ry;
    // In squashed coordinates both bowls are circles of radius ry.
    const double sx = cx + (x - cx) * k;
    // The upper bowl is open at the lower right and the lower one at the upper left. Half the
    // stroke is taken off once, after the union, which thickens both.
    const double upper = arc(sx, y, cx, upperY, ry, -180.0, 62.0);
    const double lower = unite(arc(sx, y, cx, lowerY, ry, 0.0, 180.0), arc(sx, y, cx, lowerY, ry, -180.0, -118.0));
    return unite(upper, lower) - s / 2;
}

struct Letter {
    char c;
    double width;  // relative to the cap height
    double (*shape)(double, double, const Box&);
};

// A new letter needs a shape function and an entry here; until then it is set as a gap. A wrong
// width shifts all letters after it.
const Letter kLetters[] = {
    {'A', 0.96, letterA}, {'D', 0.86, letterD}, {'E', 0.68, letterE}, {'K', 0.80, letterK}, {'L', 0.64, letterL},
    {'N', 0.86, letterN}, {'O', 1.00, letterO}, {'P', 0.78, letterP}, {'R', 0.82, letterR}, {'S', 0.78, letterS},
    {'V', 0.98, letterV},
};

// Matches exact characters, so lower case is not found. Null means no shape, and callers then
// leave a gap.
const Letter* letterFor(char c)
{
    for (const Letter& l : kLetters)
        if (l.c == c) return &l;
    return nullptr;
}

// For cap height 20, A advances 19.2 and an unknown character 10.
double advanceOf(char c, const Lettering& style)
{
    const Letter* l = letterFor(c);
    return (l ? l->width : 0.5) * (style.bottom - style.top);
}

}  // namespace

double widthOf(const std::string& text, const Lettering& style)
{
    double w = 0;
    for (char c : text) w += advanceOf(c, style);
    // Spacing counts only between letters: four letters have three gaps. The empty test is needed
    // because size() - 1 on an unsigned 0 would wrap to a huge number.
    return w + style.spacing * (text.empty() ? 0 : text.size() - 1);
}

Field textShape(const std::string& text, double left, const Lettering& style)
{
    struct Placed {
        const Letter* letter;
        Box box;
    };
    std::vector<Placed> placed;
    double x = left;
    for (char c : text) {
        const double w = advanceOf(c, style);
        // An unknown character gets no box, but x still moves on below, so the following letters
        // keep their distance.
        if (const Letter* l = letterFor(c)) placed.push_back({l, {x, style.top, style.bottom, style.stroke, w}});
        x += w + style.spacing;
    }
    // The boxes are captured by value and the letter pointers refer to a static table, so the
    // field stays valid after text and style are gone.
    return [placed](double px, double py) {
        double d = kFar;
        for (const Placed& p : placed) {
            // Skips letters more than two strokes away sideways, to save work. A letter's ink must
            // therefore stay within two strokes of its box, or it would be cut off.
            if (px < p.box.x0 - p.box.stroke * 2 || px > p.box.right() + p.box.stroke * 2) continue;
            d = unite(d, p.letter->shape(px, py, p.box));
        }
        return d;
    };
}

}  // namespace artgen
