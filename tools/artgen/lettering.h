#pragma once
// Geometric capitals built from strokes and bowls, with flat terminals cut at the cap line and
// the baseline. Only the letters the skin writes exist. The fields are exact enough for
// supersampled coverage (only their sign is read there).
#include <string>

#include "tools/artgen/canvas.h"

namespace artgen {

struct Lettering {
    double top;      // cap line
    double bottom;   // baseline
    double stroke;   // stem width
    double spacing;  // gap between letters
};

// Advance width of the text set in this style.
double widthOf(const std::string& text, const Lettering& style);
// The text's outline starting at x = left. Unknown letters are skipped with a space's width.
Field textShape(const std::string& text, double left, const Lettering& style);

}  // namespace artgen
