#pragma once
// Windows icon files (.ico) with 24-bit colour images and a 1-bit transparency mask each, the
// form the resource compiler turns into a group icon.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/artgen/picture_formats.h"

namespace artgen {

// Each picture square, at most 255 pixels; pixels with alpha below 128 become transparent
// (mask bit set, colour black), the others keep their colour and lose their alpha.
std::vector<uint8_t> encodeIco(const std::vector<Picture>& images);

// Reads every image back (alpha 0 where the mask is set, else 255), checking the structure.
bool decodeIco(const std::vector<uint8_t>& bytes, std::vector<Picture>& images, std::string& error);

}  // namespace artgen
