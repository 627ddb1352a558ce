// Level-meter scales in index colours, for the level display widget. Each segment pixel holds
// its segment number (0 = lowest level) in the green byte and its meter's key in the blue byte,
// red 0, alpha 255: a meter is selected with "-ch g" and "-cg <key>". The housing between the
// segments has a red byte above zero, so it never matches a key and keeps its own colour.
#include "tools/artgen/artwork.h"

namespace artgen {

namespace {

void setPixel(Picture& p, int x, int y, uint8_t b, uint8_t g, uint8_t r)
{
    uint8_t* px = &p.bgra[(static_cast<size_t>(y) * p.width + x) * 4];
    px[0] = b;
    px[1] = g;
    px[2] = r;
    px[3] = 255;
}

// Dark housing, its outermost pixels a little lighter where the light falls (top and left).
Picture housing(int width, int height)
{
    Picture p{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool lit = x == 0 || y == 0;
            const bool shaded = x == width - 1 || y == height - 1;
            const uint8_t v = lit ? 44 : shaded ? 12 : 20;
            setPixel(p, x, y, static_cast<uint8_t>(v + 3), static_cast<uint8_t>(v + 1), v);
        }
    return p;
}

}  // namespace

// Eight columns (keys 0..7, left to right) of 44 segments each, segment 0 at the bottom:
// 4×1-pixel segments with one pixel of housing between them.
Picture paintColumnScale()
{
    Picture p = housing(41, 89);
    for (int key = 0; key < 8; ++key)
        for (int seg = 0; seg < 44; ++seg)
            for (int dx = 0; dx < 4; ++dx) setPixel(p, 1 + key * 5 + dx, 87 - 2 * seg, static_cast<uint8_t>(key), static_cast<uint8_t>(seg), 0);
    return p;
}

// Two rows (key 0 on top, key 1 below) of 30 segments each, segment 0 at the left:
// 2×7-pixel segments with one pixel of housing between them.
Picture paintRowScale()
{
    Picture p = housing(91, 17);
    for (int key = 0; key < 2; ++key)
        for (int seg = 0; seg < 30; ++seg)
            for (int dy = 0; dy < 7; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    setPixel(p, 1 + seg * 3 + dx, 1 + key * 8 + dy, static_cast<uint8_t>(key), static_cast<uint8_t>(seg), 0);
    return p;
}

}  // namespace artgen
