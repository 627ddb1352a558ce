// QV_Rts::copyBuffer between two channels of any format words and one length, each block
// sized exactly as its format says it is laid out: a read or write past it is a fault.
// Input: source format, destination format (4 bytes each, little-endian), a length byte,
// then the source bytes (repeated to fill the block).
#include <cstdint>
#include <cstring>
#include <vector>

#include "qv/rts/rts.h"

namespace {

uint32_t word(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Bytes a block of n samples spans: n - 1 strides and one container.
size_t blockBytes(uint32_t format, int n)
{
    const size_t stride = format & 0xFF;
    const size_t container = (((format >> 8) & 0xFF) + ((format >> 16) & 0xFF)) / 8;
    return stride * static_cast<size_t>(n - 1) + container;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 9) return 0;
    const uint32_t srcFormat = word(data), dstFormat = word(data + 4);
    const int n = 1 + data[8];
    const uint8_t* bytes = data + 9;
    const size_t count = size - 9;

    std::vector<uint8_t> src(blockBytes(srcFormat, n)), dst(blockBytes(dstFormat, n));
    for (size_t i = 0; i < src.size(); ++i) src[i] = count ? bytes[i % count] : 0;
    QV_Rts::Chan from("in", srcFormat, n), to("out", dstFormat, n);
    from.data = src.data();
    to.data = dst.data();
    QV_Rts::copyBuffer(&to, &from);
    // The same length every time: a mismatch would latch every later call into failing.
    return 0;
}
