#pragma once
// Minimal PNG writer for previews (8-bit RGBA, stored deflate blocks): no library needed.
#include <cstdint>
#include <vector>

#include "tools/artgen/picture_formats.h"

namespace artgen {

// The picture's alpha is kept when withAlpha is true, else every pixel is written opaque (as
// the screen shows a composed window).
std::vector<uint8_t> encodePng(const Picture& picture, bool withAlpha = true);

}  // namespace artgen
