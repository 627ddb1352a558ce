// The horizontal slider 120×24: a groove lit from the left up to a cap with a centre mark.
#include <cmath>

#include "tools/artgen/artwork.h"
#include "tools/artgen/canvas.h"
#include "tools/artgen/palette.h"
#include "tools/artgen/shapes.h"

namespace artgen {

namespace {

// Paints the slider as one picture per cap position. The bare groove is painted once and each
// frame starts from a copy of it, so no frame carries traces of another. On that copy the layers
// go down back to front: glow, lit groove, then the cap's shadow, rim, body, highlight and mark.
// The rim is a full shape that the body covers except for its edge, so the order matters.
constexpr int kWidth = 120;
constexpr int kHeight = 24;
constexpr int kFrames = 100;
constexpr int kSamples = 4;
constexpr double kGrooveLeft = 8.0, kGrooveRight = 112.0, kGrooveY = 12.0;
constexpr double kTravelLeft = 12.0, kTravelRight = 108.0;

Field grooveTo(double right)
{
    return [right](double x, double y) {
        const double l = kGrooveLeft;
        // The corner radius equals the half height, which rounds the ends. At the leftmost cap
        // position, 12, the half width is 2, still above that radius.
        return shapes::roundedBox(x, y, (l + right) / 2, kGrooveY, (right - l) / 2, 1.6, 1.6);
    };
}

Canvas sliderGroove()
{
    Canvas c(kWidth, kHeight);
    const Plane groove = coverage(kWidth, kHeight, grooveTo(kGrooveRight), kSamples);
    c.paint(groove, rgb(9, 10, 12, 0.92));
    c.paint(without(shifted(groove, 0.3, 0.8), groove), palette::white(0.12));
    return c;
}

}  // namespace

std::vector<Picture> paintSlider()
{
    const Canvas groove = sliderGroove();
    std::vector<Picture> frames;
    for (int f = 0; f < kFrames; ++f) {
        Canvas c = groove;
        // Dividing by kFrames - 1 puts the last frame on the right stop: f = 0 gives 12 and f = 99
        // gives 108.
        const double x = kTravelLeft + (kTravelRight - kTravelLeft) * f / (kFrames - 1);
        const Plane lit = coverage(kWidth, kHeight, grooveTo(x), kSamples);
        c.paint(blurred(lit, 1.4), withAlpha(palette::accent(), 0.5));
        c.paint(lit, palette::accent());

        const auto cap = [x](double grow) {
            return [x, grow](double px, double py) { return shapes::roundedBox(px, py, x, 11.5, 5.5 + grow, 9.0 + grow, 2.5 + grow); };
        };
        const Plane body = coverage(kWidth, kHeight, cap(0.0), kSamples);
        const Plane rim = coverage(kWidth, kHeight, cap(0.8), kSamples);
        c.paint(blurred(shifted(rim, 0.8, 1.5), 1.3), palette::black(0.75));
        c.paint(rim, palette::outline());
        // Paint is sampled at row centres, so over the body y runs from 2.5 to 20.5 and the blend
        // from 0 to 1.
        c.paint(body, [](double, double y) { return mixed(rgb(96, 101, 113), rgb(38, 40, 47), (y - 2.5) / 18.0); });
        c.paint(without(body, shifted(body, 0.0, 1.0)), palette::white(0.35));
        const Plane mark = coverage(kWidth, kHeight, [x](double px, double py) {
            return shapes::segment(px, py, x, 6.5, x, 16.5) - 0.75;
        }, kSamples);
        c.paint(mark, palette::accent());
        frames.push_back(pictureOf(c));
    }
    return frames;
}

}  // namespace artgen
