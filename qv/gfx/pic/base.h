#pragma once
#include <cstdint>

#include "qv/gfx/pix.h"

// A picture: width × height pixels, rows top to bottom without padding. It is empty after
// construction, then either maps a "QVIF" resource in place (read-only) or owns pixels
// made by resize.
template <class TPix>
class QV_Pic_Base {
public:
    int32_t width = 0;
    int32_t height = 0;
    TPix* pixels = nullptr;

    QV_Pic_Base() = default;
    QV_Pic_Base(const QV_Pic_Base&) = delete;
    QV_Pic_Base& operator=(const QV_Pic_Base&) = delete;

    // Gives the picture fresh pixels of the new size (all bytes 0); a size that is not
    // positive, or memory that cannot be had, leaves it without pixels.
    virtual void resize(int32_t width, int32_t height);
    virtual ~QV_Pic_Base();

    // Views the "QVIF" image in the size bytes at data. Bytes that do not hold the whole
    // image the header describes are refused with a report, and the picture stays as it was.
    bool map(const void* data, uint32_t size);

    // Blends rect of this picture (coordinates wrap, so a larger rectangle repeats the
    // picture) into destination with rect's corner at (dx, dy). Only the part that lands
    // inside the destination is drawn.
    void blend(QV_Pic_Base& destination, int32_t dx, int32_t dy, const QV_rect& rect) const;

    TPix* row(int32_t y) const { return pixels + static_cast<intptr_t>(y) * width; }
    bool hasPixels() const { return pixels && width > 0 && height > 0; }
    // False while the pixels belong to a mapped resource.
    bool writable() const { return hasPixels() && !mapped; }

protected:
    // Forgets the pixels (freeing them when the base resize made them) and the size.
    void releasePixels();

private:
    TPix* heapPixels = nullptr;
    bool mapped = false;
};

// The part of rect that lands inside a destination of destWidth × destHeight when rect's
// corner is put at (dx, dy). dx and dy follow the corner of the part; the result is empty
// when nothing lands inside.
QV_rect QV_clip_to_destination(const QV_rect& rect, int32_t& dx, int32_t& dy, int32_t destWidth,
                               int32_t destHeight);

// Reads a little-endian 32-bit word from unaligned bytes.
uint32_t QV_read_le32(const unsigned char* bytes);

extern template class QV_Pic_Base<QV_Pix_A32>;
