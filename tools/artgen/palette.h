#pragma once
// The skin's colours: a dark, slightly blue-grey anodised panel, a darker recess for the
// controls, silver lettering, and one accent (a warm rose that goes with the editor's
// "Filter" label) for everything that is lit. Light falls from the top left everywhere.
#include "tools/artgen/canvas.h"

namespace artgen::palette {

inline Colour panel() { return rgb(47, 50, 58); }
inline Colour recess() { return rgb(25, 27, 32); }
inline Colour capTop() { return rgb(70, 74, 84); }
inline Colour capBottom() { return rgb(40, 42, 49); }
inline Colour outline() { return rgb(8, 9, 11); }
inline Colour silverTop() { return rgb(240, 242, 247); }
inline Colour silverBottom() { return rgb(150, 155, 168); }
inline Colour engraved() { return rgb(17, 18, 21); }
inline Colour accent() { return rgb(255, 78, 158); }
inline Colour accentCore() { return rgb(255, 196, 226); }
inline Colour white(double a) { return rgb(255, 255, 255, a); }
inline Colour black(double a) { return rgb(0, 0, 0, a); }

}  // namespace artgen::palette
