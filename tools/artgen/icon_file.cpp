/*
 * Writes pictures as an icon file and reads such files back. The layout is a directory header, one
 * entry per image, then the bitmaps in the same order, each with a header, colour rows and mask
 * rows. Entries are written before the bitmaps exist, so their sizes and offsets come from
 * imageBytes, which has to agree byte for byte with what bitmapOf produces. The decoder compares
 * against the same function and accepts only this layout.
 */
#include "tools/artgen/icon_file.h"

#include <stdexcept>

namespace artgen {

namespace {

constexpr size_t kDirHeader = 6;
constexpr size_t kDirEntry = 16;
constexpr size_t kInfoHeader = 40;

// Low byte first, whatever the machine's own byte order; bits above the lowest 16 are dropped.
void putU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void putU32(std::vector<uint8_t>& out, uint32_t v)
{
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

// Neither reader checks bounds, so callers must have compared the position with the size
// beforehand.
uint32_t getU16(const std::vector<uint8_t>& in, size_t at) { return in[at] | in[at + 1] << 8; }
uint32_t getU32(const std::vector<uint8_t>& in, size_t at) { return getU16(in, at) | getU16(in, at + 2) << 16; }

// Bitmap rows are padded to whole 32-bit words.
size_t colourRowBytes(int width) { return (static_cast<size_t>(width) * 3 + 3) / 4 * 4; }
// One bit per pixel: width 16 needs 4 bytes, width 48 needs 8.
size_t maskRowBytes(int width) { return (static_cast<size_t>(width) + 31) / 32 * 4; }

// For size 16 this is 40 + 16 * (48 + 4) = 872 bytes.
size_t imageBytes(int size) { return kInfoHeader + size * (colourRowBytes(size) + maskRowBytes(size)); }

// Uses the width for both directions, so the picture must be square; encodeIco checks this before
// calling.
std::vector<uint8_t> bitmapOf(const Picture& p)
{
    const int n = p.width;
    std::vector<uint8_t> out;
    putU32(out, kInfoHeader);
    putU32(out, n);
    putU32(out, 2 * n);  // colour rows and mask rows together
    putU16(out, 1);
    putU16(out, 24);
    putU32(out, 0);  // BI_RGB
    putU32(out, static_cast<uint32_t>(n * (colourRowBytes(n) + maskRowBytes(n))));
    // The fields so far take 24 bytes, and these four zero words complete the 40 that the header
    // announces.
    for (int i = 0; i < 4; ++i) putU32(out, 0);
    // Rows run bottom to top.
    for (int y = n - 1; y >= 0; --y) {
        const size_t start = out.size();
        for (int x = 0; x < n; ++x) {
            const uint8_t* px = &p.bgra[(static_cast<size_t>(y) * n + x) * 4];
            // Transparent pixels are made black because Windows combines the colour with the
            // background by XOR where the mask is set; other colours would tint what lies behind.
            const bool opaque = px[3] >= 128;
            out.insert(out.end(), {opaque ? px[0] : uint8_t{0}, opaque ? px[1] : uint8_t{0}, opaque ? px[2] : uint8_t{0}});
        }
        out.resize(start + colourRowBytes(n), 0);
    }
    for (int y = n - 1; y >= 0; --y) {
        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Opaque pixels and the
        // padding stay 0.
        std::vector<uint8_t> row(maskRowBytes(n), 0);
        for (int x = 0; x < n; ++x)
            if (p.bgra[(static_cast<size_t>(y) * n + x) * 4 + 3] < 128) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace

std::vector<uint8_t> encodeIco(const std::vector<Picture>& images)
{
    std::vector<uint8_t> out;
    putU16(out, 0);
    putU16(out, 1);  // icon
    putU16(out, static_cast<uint32_t>(images.size()));
    // The first bitmap follows the whole directory: four images put it at 6 + 4 * 16 = 70.
    size_t offset = kDirHeader + kDirEntry * images.size();
    for (const Picture& p : images) {
        // The size must fit the entry's single byte. As this loop ends before any bitmap is built,
        // a bad picture throws before bitmapOf sees it.
        if (p.width != p.height || p.width < 1 || p.width > 255) throw std::runtime_error("icon images must be square, 1..255 pixels");
        out.push_back(static_cast<uint8_t>(p.width));
        out.push_back(static_cast<uint8_t>(p.height));
        out.push_back(0);  // no palette
        out.push_back(0);
        putU16(out, 1);   // planes
        putU16(out, 24);  // bits per pixel
        putU32(out, static_cast<uint32_t>(imageBytes(p.width)));
        putU32(out, static_cast<uint32_t>(offset));
        offset += imageBytes(p.width);
    }
    for (const Picture& p : images) {
        const std::vector<uint8_t> bitmap = bitmapOf(p);
        out.insert(out.end(), bitmap.begin(), bitmap.end());
    }
    return out;
}

// Returns false with error set on the first mismatch. images is untouched if the header or
// directory length fails, but after a bad entry it holds the pictures decoded before it.
bool decodeIco(const std::vector<uint8_t>& bytes, std::vector<Picture>& images, std::string& error)
{
    if (bytes.size() < kDirHeader || getU16(bytes, 0) != 0 || getU16(bytes, 2) != 1) {
        error = "not an icon file";
        return false;
    }
    const uint32_t count = getU16(bytes, 4);
    if (bytes.size() < kDirHeader + kDirEntry * count) {
        error = "icon directory is cut short";
        return false;
    }
    images.clear();
    for (uint32_t i = 0; i < count; ++i) {
        const size_t e = kDirHeader + kDirEntry * i;
        // A size byte of 0 means 256 in the icon format; encodeIco does not write that size, but
        // it is read here.
        const int n = bytes[e] ? bytes[e] : 256;
        const uint32_t size = getU32(bytes, e + 8);
        const uint32_t at = getU32(bytes, e + 12);
        // The exact size match and the end check guard all later reads of this bitmap, its header
        // included. The sum is taken in 64 bits so that a huge offset cannot wrap around and pass.
        if (bytes[e + 1] != bytes[e] || getU16(bytes, e + 6) != 24 || size != imageBytes(n) ||
            static_cast<uint64_t>(at) + size > bytes.size()) {
            error = "icon entry is not a square 24-bit image inside the file";
            return false;
        }
        if (getU32(bytes, at) != kInfoHeader || static_cast<int>(getU32(bytes, at + 4)) != n ||
            static_cast<int>(getU32(bytes, at + 8)) != 2 * n || getU16(bytes, at + 14) != 24 || getU32(bytes, at + 16) != 0) {
            error = "icon bitmap header does not match its entry";
            return false;
        }
        Picture p;
        p.width = p.height = n;
        p.bgra.assign(static_cast<size_t>(n) * n * 4, 0);
        const size_t colours = at + kInfoHeader;
        const size_t mask = colours + n * colourRowBytes(n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Stored rows run bottom to top, so for n = 16 the picture's top row, y = 0, is
                // stored row 15.
                const int row = n - 1 - y;
                const uint8_t* c = &bytes[colours + row * colourRowBytes(n) + 3 * x];
                const bool transparent = bytes[mask + row * maskRowBytes(n) + x / 8] & (0x80 >> (x % 8));
                uint8_t* o = &p.bgra[(static_cast<size_t>(y) * n + x) * 4];
                o[0] = c[0];
                o[1] = c[1];
                o[2] = c[2];
                o[3] = transparent ? 0 : 255;
            }
        images.push_back(std::move(p));
    }
    return true;
}

}  // namespace artgen
