#pragma once
#include <cstdint>

// One pixel as a top-down 32-bit DIB section stores it: blue, green, red, alpha. Read as a
// little-endian word it is 0xAARRGGBB. Alpha is straight (colour is not premultiplied).
struct QV_Pix_A32 {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t alpha;
};
static_assert(sizeof(QV_Pix_A32) == 4, "a pixel is four bytes");

// A rectangle: left and top inclusive, right and bottom exclusive.
struct QV_rect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;

    bool empty() const { return left >= right || top >= bottom; }
};

// The overlap of two rectangles (empty when they do not meet).
inline QV_rect QV_intersect(const QV_rect& a, const QV_rect& b)
{
    return QV_rect{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                   a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
}

// Source pixel s over destination pixel d with s's alpha a; the divisor is 256 and the
// shift rounds towards minus infinity, so opaque white over black gives 254.
inline void QV_blend_pixel(QV_Pix_A32& d, const QV_Pix_A32& s)
{
    const int32_t a = s.alpha;
    d.blue = static_cast<uint8_t>(d.blue + (((s.blue - d.blue) * a) >> 8));
    d.green = static_cast<uint8_t>(d.green + (((s.green - d.green) * a) >> 8));
    d.red = static_cast<uint8_t>(d.red + (((s.red - d.red) * a) >> 8));
    d.alpha = static_cast<uint8_t>(d.alpha + (((a - d.alpha) * a) >> 8));
}
