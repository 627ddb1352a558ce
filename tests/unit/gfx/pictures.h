#pragma once
// Pictures built in memory for the graphics tests, in the "QVIF" and "QVVF" formats.
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qv/gfx/pix.h"

namespace qvtest {

typedef std::vector<unsigned char> Bytes;

inline QV_Pix_A32 pix(uint8_t b, uint8_t g, uint8_t r, uint8_t a) { return QV_Pix_A32{b, g, r, a}; }

inline uint32_t word(const QV_Pix_A32& p)
{
    return static_cast<uint32_t>(p.blue) | p.green << 8 | p.red << 16 | static_cast<uint32_t>(p.alpha) << 24;
}

inline void putLe32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

inline void putPixel(Bytes& out, const QV_Pix_A32& p)
{
    out.insert(out.end(), {p.blue, p.green, p.red, p.alpha});
}

// A "QVIF" image whose pixel (x, y) is pixel(x, y).
inline Bytes qvif(uint32_t w, uint32_t h, const std::function<QV_Pix_A32(int, int)>& pixel)
{
    Bytes out{'Q', 'V', 'I', 'F'};
    putLe32(out, w);
    putLe32(out, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) putPixel(out, pixel(static_cast<int>(x), static_cast<int>(y)));
    return out;
}

inline Bytes qvif(uint32_t w, uint32_t h, QV_Pix_A32 fill)
{
    return qvif(w, h, [fill](int, int) { return fill; });
}

// A "QVVF" image whose pixel (x, y) of frame f is pixel(f, x, y); equal tiles are stored
// once. Pixels of edge tiles beyond the picture are transparent black.
inline Bytes qvvf(uint32_t w, uint32_t h, uint32_t frames,
                  const std::function<QV_Pix_A32(int, int, int)>& pixel)
{
    const uint32_t tx = (w + 3) / 4, ty = (h + 3) / 4;
    std::map<Bytes, uint16_t> known;
    std::vector<Bytes> pool;
    std::vector<uint16_t> index;
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t row = 0; row < ty; ++row)
            for (uint32_t column = 0; column < tx; ++column) {
                Bytes tile;
                for (uint32_t y = row * 4; y < row * 4 + 4; ++y)
                    for (uint32_t x = column * 4; x < column * 4 + 4; ++x)
                        putPixel(tile, x < w && y < h ? pixel(static_cast<int>(f), static_cast<int>(x),
                                                              static_cast<int>(y))
                                                      : QV_Pix_A32{});
                auto found = known.find(tile);
                if (found == known.end()) {
                    found = known.emplace(tile, static_cast<uint16_t>(pool.size())).first;
                    pool.push_back(tile);
                }
                index.push_back(found->second);
            }
    Bytes out{'Q', 'V', 'V', 'F'};
    putLe32(out, w);
    putLe32(out, h);
    putLe32(out, static_cast<uint32_t>(pool.size()));
    putLe32(out, frames);
    for (const Bytes& tile : pool) out.insert(out.end(), tile.begin(), tile.end());
    for (uint16_t entry : index) out.insert(out.end(), {static_cast<unsigned char>(entry), static_cast<unsigned char>(entry >> 8)});
    return out;
}

// Frame f of a knob or button picture: opaque, its blue byte f % 256 and its green byte
// f / 256, so every frame can be told from what it draws.
inline QV_Pix_A32 framePixel(int f) { return pix(static_cast<uint8_t>(f), static_cast<uint8_t>(f / 256), 200, 255); }

inline Bytes frames(uint32_t w, uint32_t h, uint32_t count)
{
    return qvvf(w, h, count, [](int f, int, int) { return framePixel(f); });
}

// Keeps picture bytes alive for the life of the test program (resources are kept by
// reference).
inline const Bytes& keep(Bytes bytes)
{
    static std::deque<Bytes> kept;
    kept.push_back(std::move(bytes));
    return kept.back();
}

}  // namespace qvtest
