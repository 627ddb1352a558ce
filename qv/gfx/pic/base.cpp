/*
 * Stores a picture's pixels, either on the heap or as a view of image bytes held elsewhere, and
 * blends one picture onto another. Both resize and map go through releasePixels, so a picture has
 * one source of pixels at a time. Blending first clips the rectangle to the destination, then
 * wraps the source coordinates so that a small picture can tile a larger area.
 */
#include "qv/gfx/pic/base.h"

#include <cstring>
#include <new>

#include "qv/core/cfuncs.h"

namespace {

// Reports name the source module and line that users and their bug reports have always seen.
const char* const kModule = "QV/Pic/Base";
const int kMapReportLine = 21;
const uint32_t kHeaderSize = 12;

int32_t wrap(int64_t v, int32_t n)
{
    // The remainder takes the sign of v: for n = 5, -1 leaves -1, which becomes 4. n must not be
    // 0.
    const int64_t m = v % n;
    return static_cast<int32_t>(m < 0 ? m + n : m);
}

}  // namespace

uint32_t QV_read_le32(const unsigned char* bytes)
{
    // Each byte is widened before its shift, because a top byte of 128 or more would otherwise
    // reach the sign bit of an int.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

QV_rect QV_clip_to_destination(const QV_rect& rect, int32_t& dx, int32_t& dy, int32_t destWidth,
                               int32_t destHeight)
{
    // The sums are done in 64 bits so that extreme coordinates cannot overflow.
    int64_t left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
    int64_t x = dx, y = dy;
    if (x < 0) {
        left -= x;
        x = 0;
    }
    if (y < 0) {
        top -= y;
        y = 0;
    }
    // Columns 0 to 10 put at x = -3 in a destination 5 wide first become 3 to 10 at x = 0, then 3
    // to 8.
    if (x + (right - left) > destWidth) right = left + (destWidth - x);
    if (y + (bottom - top) > destHeight) bottom = top + (destHeight - y);
    if (left >= right || top >= bottom) return QV_rect{0, 0, 0, 0};
    dx = static_cast<int32_t>(x);
    dy = static_cast<int32_t>(y);
    return QV_rect{static_cast<int32_t>(left), static_cast<int32_t>(top),
                   static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
}

template <class TPix>
QV_Pic_Base<TPix>::~QV_Pic_Base()
{
    releasePixels();
}

template <class TPix>
void QV_Pic_Base<TPix>::releasePixels()
{
    // For mapped pixels heapPixels is null, so this frees nothing and the mapped bytes stay
    // untouched.
    delete[] heapPixels;
    heapPixels = nullptr;
    pixels = nullptr;
    mapped = false;
    width = 0;
    height = 0;
}

template <class TPix>
void QV_Pic_Base<TPix>::resize(int32_t newWidth, int32_t newHeight)
{
    releasePixels();
    if (newWidth <= 0 || newHeight <= 0) return;
    heapPixels = new (std::nothrow) TPix[static_cast<size_t>(newWidth) * newHeight]();
    if (!heapPixels) return;
    pixels = heapPixels;
    width = newWidth;
    height = newHeight;
}

template <class TPix>
bool QV_Pic_Base<TPix>::map(const void* data, uint32_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    bool valid = bytes && size >= kHeaderSize && std::memcmp(bytes, "QVIF", 4) == 0;
    uint32_t w = 0, h = 0;
    if (valid) {
        w = QV_read_le32(bytes + 4);
        h = QV_read_le32(bytes + 8);
        // With both sides at most INT32_MAX, the product with 4-byte pixels still fits 64 bits. A
        // 2 by 3 image needs 24 bytes after the header.
        valid = w <= INT32_MAX && h <= INT32_MAX &&
                static_cast<uint64_t>(w) * h * sizeof(TPix) <= size - kHeaderSize;
    }
    if (!valid) {
        QV_error_func(kModule, kMapReportLine, "QV_Pic_Base<TPix>::map", __DATE__, __TIME__,
                      "Invalid QVIF header");
        return false;
    }
    // Released only after the header has passed, so a refused image leaves the old picture intact.
    releasePixels();
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    // Mapped pixels are only ever read: writable() keeps drawing out of them.
    pixels = reinterpret_cast<TPix*>(const_cast<unsigned char*>(bytes + kHeaderSize));
    mapped = true;
    return true;
}

template <class TPix>
void QV_Pic_Base<TPix>::blend(QV_Pic_Base& destination, int32_t dx, int32_t dy,
                              const QV_rect& rect) const
{
    if (!hasPixels() || !destination.writable()) return;
    const QV_rect part =
        QV_clip_to_destination(rect, dx, dy, destination.width, destination.height);
    if (part.empty()) return;
    const int32_t columns = part.right - part.left;
    const int32_t firstColumn = wrap(part.left, width);
    for (int32_t y = part.top; y < part.bottom; ++y) {
        const TPix* source = row(wrap(y, height));
        TPix* target = destination.row(dy + (y - part.top)) + dx;
        int32_t sx = firstColumn;
        for (int32_t i = 0; i < columns; ++i) {
            QV_blend_pixel(target[i], source[sx]);
            // Wrapping by comparison avoids a division for each pixel.
            if (++sx == width) sx = 0;
        }
    }
}

template class QV_Pic_Base<QV_Pix_A32>;
