/*
 * Converts pictures to and from the two byte layouts, with little-endian numbers throughout. A
 * single picture is a header followed by its raw pixels. An animation is cut into tiles, each
 * distinct tile is stored once, and a table of 16-bit numbers says which tile goes where. Encoder
 * and decoder must agree on the order of that table: frame by frame, then row by row, then column
 * by column. The decoders compare the total length with the header before they read any pixels.
 */
#include "tools/artgen/picture_formats.h"

#include <array>
#include <cstring>
#include <map>
#include <stdexcept>

namespace artgen {

namespace {

constexpr int kTile = 4;
constexpr size_t kTileBytes = kTile * kTile * 4;
constexpr size_t kQvifHeader = 12;
constexpr size_t kQvvfHeader = 20;

using Tile = std::array<uint8_t, kTileBytes>;

void putU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The caller must make sure that four bytes exist at this position. The top byte is widened to
// unsigned before its shift, so it cannot run into the sign bit of an int.
uint32_t getU32(const std::vector<uint8_t>& in, size_t at)
{
    return in[at] | in[at + 1] << 8 | in[at + 2] << 16 | static_cast<uint32_t>(in[at + 3]) << 24;
}

// Rounds up, so a partly filled tile counts: 64 pixels need 16 tiles and 65 need 17. Zero pixels
// would give 1, which is why decodeQvvf refuses empty sizes first.
int tilesAcross(int pixels) { return (pixels - 1) / kTile + 1; }

// Pixels of the tile that lie past the picture's right or bottom edge are never drawn; they
// are left zero so that edge tiles of equal content are shared.
Tile tileAt(const Picture& p, int tx, int ty)
{
    Tile t{};
    for (int row = 0; row < kTile; ++row)
        for (int col = 0; col < kTile; ++col) {
            const int x = tx * kTile + col;
            const int y = ty * kTile + row;
            if (x >= p.width || y >= p.height) continue;
            std::memcpy(&t[(row * kTile + col) * 4], &p.bgra[(static_cast<size_t>(y) * p.width + x) * 4], 4);
        }
    return t;
}

bool hasMagic(const std::vector<uint8_t>& bytes, const char* magic)
{
    return bytes.size() >= 4 && std::memcmp(bytes.data(), magic, 4) == 0;
}

}  // namespace

// The pixel vector must hold exactly 4 * width * height bytes; it is copied as it is, and
// decodeQvif rejects any other length.
std::vector<uint8_t> encodeQvif(const Picture& picture)
{
    std::vector<uint8_t> out{'Q', 'V', 'I', 'F'};
    putU32(out, static_cast<uint32_t>(picture.width));
    putU32(out, static_cast<uint32_t>(picture.height));
    out.insert(out.end(), picture.bgra.begin(), picture.bgra.end());
    return out;
}

std::vector<uint8_t> encodeQvvf(const std::vector<Picture>& frames)
{
    if (frames.empty()) throw std::runtime_error("QVVF needs at least one frame");
    const int width = frames[0].width;
    const int height = frames[0].height;
    const int tx = tilesAcross(width);
    const int ty = tilesAcross(height);
    // Maps a tile's content to its number in the pool. Map entries do not move when others are
    // added, so the pool can hold pointers to the keys instead of second copies.
    std::map<Tile, uint16_t> known;
    std::vector<const Tile*> pool;
    std::vector<uint16_t> index;
    index.reserve(frames.size() * tx * ty);
    for (const Picture& f : frames) {
        if (f.width != width || f.height != height) throw std::runtime_error("QVVF frames differ in size");
        for (int row = 0; row < ty; ++row)
            for (int col = 0; col < tx; ++col) {
                const Tile t = tileAt(f, col, row);
                auto found = known.find(t);
                if (found == known.end()) {
                    // Tested before adding: tile number 65535 is the last that fits, and one more
                    // distinct tile throws instead of wrapping to 0.
                    if (pool.size() > 0xFFFF) throw std::runtime_error("QVVF frames need more than 65536 tiles");
                    found = known.emplace(t, static_cast<uint16_t>(pool.size())).first;
                    pool.push_back(&found->first);
                }
                index.push_back(found->second);
            }
    }
    std::vector<uint8_t> out{'Q', 'V', 'V', 'F'};
    putU32(out, static_cast<uint32_t>(width));
    putU32(out, static_cast<uint32_t>(height));
    putU32(out, static_cast<uint32_t>(pool.size()));
    putU32(out, static_cast<uint32_t>(frames.size()));
    for (const Tile* t : pool) out.insert(out.end(), t->begin(), t->end());
    for (uint16_t i : index) {
        out.push_back(static_cast<uint8_t>(i));
        out.push_back(static_cast<uint8_t>(i >> 8));
    }
    return out;
}

bool decodeQvif(const std::vector<uint8_t>& bytes, Picture& out, std::string& error)
{
    if (bytes.size() < kQvifHeader || !hasMagic(bytes, "QVIF")) {
        error = "not a QVIF picture";
        return false;
    }
    // Held in 64 bits so that the product below is not cut to 32 bits.
    const uint64_t width = getU32(bytes, 4);
    const uint64_t height = getU32(bytes, 8);
    if (bytes.size() != kQvifHeader + 4 * width * height) {
        error = "QVIF size does not match its header";
        return false;
    }
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.bgra.assign(bytes.begin() + kQvifHeader, bytes.end());
    return true;
}

bool decodeQvvf(const std::vector<uint8_t>& bytes, Frames& out, std::string& error)
{
    if (bytes.size() < kQvvfHeader || !hasMagic(bytes, "QVVF")) {
        error = "not a QVVF picture";
        return false;
    }
    const uint32_t width = getU32(bytes, 4);
    const uint32_t height = getU32(bytes, 8);
    const uint64_t tiles = getU32(bytes, 12);
    const uint64_t frames = getU32(bytes, 16);
    if (width == 0 || height == 0) {
        error = "QVVF picture without pixels";
        return false;
    }
    const uint64_t tx = tilesAcross(static_cast<int>(width));
    const uint64_t ty = tilesAcross(static_cast<int>(height));
    // The length must match exactly, so trailing bytes are refused as well as missing ones. For
    // frames of 64×64 pixels, tx and ty are 16, and each frame adds 2 * 256 = 512 bytes of index.
    if (bytes.size() != kQvvfHeader + kTileBytes * tiles + 2 * frames * tx * ty) {
        error = "QVVF size does not match its header";
        return false;
    }
    const size_t indexAt = kQvvfHeader + kTileBytes * tiles;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.tiles = static_cast<uint32_t>(tiles);
    out.frames.assign(frames, Picture{});
    for (uint64_t f = 0; f < frames; ++f) {
        Picture& p = out.frames[f];
        p.width = out.width;
        p.height = out.height;
        p.bgra.assign(static_cast<size_t>(width) * height * 4, 0);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                // For frames 64 wide and high, pixel x 5, y 9 of frame 1 uses entry 256 + 2 * 16 +
                // 1 = 289, which starts 578 bytes into the index.
                const size_t entry = indexAt + 2 * (f * tx * ty + (y / kTile) * tx + x / kTile);
                const uint32_t tile = bytes[entry] | bytes[entry + 1] << 8;
                // The length test cannot catch a bad tile number, so each one is checked before
                // use. On this failure out is already partly filled, and the caller should ignore
                // it.
                if (tile >= tiles) {
                    error = "QVVF index names a tile past the pool";
                    return false;
                }
                // A tile row is 16 bytes and a pixel 4, so x 5, y 9 reads at offset 16 + 4 = 20
                // within its tile.
                const size_t src = kQvvfHeader + kTileBytes * tile + 16 * (y % kTile) + 4 * (x % kTile);
                std::memcpy(&p.bgra[(static_cast<size_t>(y) * width + x) * 4], &bytes[src], 4);
            }
    }
    return true;
}

}  // namespace artgen
