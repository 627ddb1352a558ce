/*
 * Turns a picture into PNG bytes by putting its rows into one zlib stream and wrapping that in
 * checksummed chunks. The pixels are not compressed, so the output is slightly larger than the raw
 * data.
 */
#include "tools/artgen/png_file.h"

#include <algorithm>
#include <array>

namespace artgen {

namespace {

uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0)
{
    // The table is built on the first call and reused afterwards.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void putBE32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void putChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    // The length counts the data alone, while the checksum also covers the four type letters.
    putBE32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBE32(out, crc32(&out[start], out.size() - start));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::vector<uint8_t> storedZlib(const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> z{0x78, 0x01};
    size_t at = 0;
    // The body runs at least once, so empty input still gets the final block that a deflate stream
    // needs. Blocks stop at 65535 bytes because their length field has 16 bits: 100000 bytes
    // become blocks of 65535 and 34465.
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        // The length is repeated with its bits inverted, as stored blocks require.
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
        at += n;
    } while (at < raw.size());
    // Adler-32 runs over the raw bytes, not over the block headers.
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    putBE32(z, b << 16 | a);
    return z;
}

}  // namespace

std::vector<uint8_t> encodePng(const Picture& picture, bool withAlpha)
{
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(picture.height) * (1 + 4 * picture.width));
    for (int y = 0; y < picture.height; ++y) {
        // Each row starts with a filter byte; 0 means the row is unfiltered.
        raw.push_back(0);
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = &picture.bgra[(static_cast<size_t>(y) * picture.width + x) * 4];
            // PNG wants red first, so blue and red change places.
            raw.insert(raw.end(), {p[2], p[1], p[0], withAlpha ? p[3] : uint8_t{255}});
        }
    }
    std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    putBE32(header, static_cast<uint32_t>(picture.width));
    putBE32(header, static_cast<uint32_t>(picture.height));
    // Eight bits per channel, colour type 6 (RGBA), standard compression and filtering, no
    // interlacing.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    putChunk(out, "IHDR", header);
    putChunk(out, "IDAT", storedZlib(raw));
    putChunk(out, "IEND", {});
    return out;
}

}  // namespace artgen
