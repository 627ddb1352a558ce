/*
 * Views a tiled multi-frame image in memory that belongs to the caller. map checks header, sizes
 * and tile numbers against the byte count before it stores a pointer, and pixel and drawFrame rely
 * on those checks when they index the data. Both find a pixel the same way: frame, tile row and
 * tile column select an index entry, and that entry selects 16 pixels of the pool. The bytes must
 * therefore outlive the picture and stay unchanged while it is in use.
 */
#include "qv/gfx/vid.h"

#include <cstring>

#include "qv/core/cfuncs.h"

namespace {

const char* const kModule = "QV/Vid";
const int kMapReportLine = 14;
const uint32_t kHeaderSize = 20;
const uint32_t kTileBytes = 64;

// Copies the two bytes because the index may start at an odd address, where a direct uint16_t read
// is not allowed.
uint16_t readIndexEntry(const uint16_t* index, uint64_t entry)
{
    uint16_t tile;
    std::memcpy(&tile, reinterpret_cast<const unsigned char*>(index) + 2 * entry, 2);
    return tile;
}

// The header's sizes describe an image that fits in size bytes (and in the int32 fields).
bool holdsImage(uint32_t w, uint32_t h, uint32_t tiles, uint32_t frames, uint32_t size)
{
    if (w > INT32_MAX || h > INT32_MAX || tiles > INT32_MAX || frames > INT32_MAX) return false;
    // Needs size >= kHeaderSize, which map tests first; a smaller size would wrap to a huge
    // remainder.
    uint64_t left = size - kHeaderSize;
    const uint64_t poolBytes = static_cast<uint64_t>(tiles) * kTileBytes;
    if (poolBytes > left) return false;
    left -= poolBytes;
    const uint64_t positions = ((static_cast<uint64_t>(w) + 3) / 4) * ((static_cast<uint64_t>(h) + 3) / 4);
    if (positions == 0) return true;
    // Divides because frames * positions * 2 could overflow 64 bits. A 10×6 image has 3 * 2 = 6
    // positions, so 30 bytes left for the index hold 30 / 2 / 6 = 2 frames.
    return frames <= left / 2 / positions;
}

}  // namespace

bool QV_Vid::map(const void* data, uint32_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    bool valid = bytes && size >= kHeaderSize && std::memcmp(bytes, "QVVF", 4) == 0;
    uint32_t w = 0, h = 0, tiles = 0, frames = 0;
    if (valid) {
        w = QV_read_le32(bytes + 4);
        h = QV_read_le32(bytes + 8);
        tiles = QV_read_le32(bytes + 12);
        frames = QV_read_le32(bytes + 16);
        valid = holdsImage(w, h, tiles, frames, size);
    }
    const uint16_t* tileIndex = nullptr;
    if (valid) {
        tileIndex = reinterpret_cast<const uint16_t*>(bytes + kHeaderSize + kTileBytes * tiles);
        const uint64_t entries =
            static_cast<uint64_t>(frames) * ((w + 3) / 4) * ((h + 3) / 4);
        // Checking the tile numbers once here lets the drawing code use them as pool offsets
        // without a test.
        for (uint64_t e = 0; e < entries && valid; ++e) valid = readIndexEntry(tileIndex, e) < tiles;
    }
    if (!valid) {
        QV_error_func(kModule, kMapReportLine, "QV_Vid::map", __DATE__, __TIME__,
                      "Invalid QVVF header");
        return false;
    }
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    tileCount = static_cast<int32_t>(tiles);
    frameCount = static_cast<int32_t>(frames);
    pool = reinterpret_cast<const QV_Pix_A32*>(bytes + kHeaderSize);
    index = tileIndex;
    return true;
}

const QV_Pix_A32* QV_Vid::pixel(int32_t frame, int32_t x, int32_t y) const
{
    if (frame < 0 || frame >= frameCount || x < 0 || y < 0 || x >= width || y >= height)
        return nullptr;
    const int32_t tx = tileColumns(), ty = tileRows();
    // For 10×6 frames (3×2 tiles), pixel (9, 5) of frame 1 uses entry (1 * 2 + 1) * 3 + 2 = 11,
    // then pixel 4 * 1 + 1 = 5 of that tile.
    const uint64_t entry = (static_cast<uint64_t>(frame) * ty + y / 4) * tx + x / 4;
    return pool + 16 * readIndexEntry(index, entry) + 4 * (y % 4) + x % 4;
}

void QV_Vid::drawFrame(int32_t frame, QV_Pic_Base<QV_Pix_A32>& destination, int32_t dx,
                       int32_t dy, const QV_rect& rect) const
{
    if (frame < 0 || frame >= frameCount || !destination.writable()) return;
    // Keep to the frame: pixels of rect outside it are not drawn.
    QV_rect inside = QV_intersect(rect, QV_rect{0, 0, width, height});
    if (inside.empty()) return;
    // Cutting rect moves the target by the same amount: with rect.left = -3 and dx = 10, drawing
    // starts at x = 13.
    int32_t x = dx + (inside.left - rect.left), y = dy + (inside.top - rect.top);
    const QV_rect part = QV_clip_to_destination(inside, x, y, destination.width, destination.height);
    if (part.empty()) return;
    const int32_t tx = tileColumns(), ty = tileRows();
    const uint64_t frameBase = static_cast<uint64_t>(frame) * ty * tx;
    // right and bottom are exclusive, hence the - 1. A part from 2 to 9 touches tiles 0 to 2, cut
    // to 2..4, 4..8 and 8..9.
    for (int32_t row = part.top / 4; row <= (part.bottom - 1) / 4; ++row) {
        const int32_t top = row * 4 > part.top ? row * 4 : part.top;
        const int32_t bottom = row * 4 + 4 < part.bottom ? row * 4 + 4 : part.bottom;
        for (int32_t column = part.left / 4; column <= (part.right - 1) / 4; ++column) {
            const int32_t left = column * 4 > part.left ? column * 4 : part.left;
            const int32_t right = column * 4 + 4 < part.right ? column * 4 + 4 : part.right;
            const QV_Pix_A32* tile =
                pool + 16 * readIndexEntry(index, frameBase + static_cast<uint64_t>(row) * tx + column);
            for (int32_t py = top; py < bottom; ++py) {
                QV_Pix_A32* target = destination.row(y + py - part.top) + x - part.left;
                for (int32_t px = left; px < right; ++px)
                    QV_blend_pixel(target[px], tile[4 * (py % 4) + px % 4]);
            }
        }
    }
}
