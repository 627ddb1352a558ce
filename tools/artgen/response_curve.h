#pragma once
// The product's emblem: the magnitude response of a third-order Butterworth high-pass, drawn
// as a line, on the banner's badge and on the program icon.
#include "tools/artgen/canvas.h"

namespace artgen {

// Distance to the curve drawn over `span` × `height` pixels centred at (cx, cy): low at the
// left, rising steeply to the cutoff, flat at the top right.
Field responseCurve(double cx, double cy, double span, double height);

}  // namespace artgen
