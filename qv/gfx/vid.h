#pragma once
#include <cstdint>

#include "qv/gfx/pic/base.h"

// A multi-frame picture mapped onto a "QVVF" resource: frames are grids of 4×4 tiles drawn
// from one shared pool. It owns no memory and starts with no frames.
class QV_Vid {
public:
    int32_t tileCount = 0;
    int32_t frameCount = 0;
    int32_t width = 0;
    int32_t height = 0;
    const QV_Pix_A32* pool = nullptr;  // tileCount tiles of 16 pixels, row by row
    const uint16_t* index = nullptr;   // one tile number per tile position, frame by frame

    // Views the "QVVF" image in the size bytes at data. Bytes that do not hold the whole
    // image the header describes, or an index naming a tile beyond the pool, are refused
    // with a report, and the picture stays as it was.
    bool map(const void* data, uint32_t size);

    // Blends rect of frame number frame into destination with rect's corner at (dx, dy),
    // without wrapping. Only pixels inside the frame and inside the destination are drawn;
    // a frame number outside 0..frameCount-1 draws nothing.
    void drawFrame(int32_t frame, QV_Pic_Base<QV_Pix_A32>& destination, int32_t dx, int32_t dy,
                   const QV_rect& rect) const;

    // Pixel (x, y) of a frame; null outside the frame or the picture.
    const QV_Pix_A32* pixel(int32_t frame, int32_t x, int32_t y) const;

    int32_t tileColumns() const { return (width + 3) / 4; }
    int32_t tileRows() const { return (height + 3) / 4; }
};
