// QV_Rts::copyBuffer: conversion between the channel sample formats, one kernel per pair of
// sample kinds, chosen once per call.
#include <atomic>
#include <cstring>

#include "qv/rts/rts.h"

namespace {

constexpr double kFullScale = 2147483647.0;          // 2^31 - 1, both directions
constexpr double kInvFullScale = 4.656612875245797e-10;  // 1 / (2^31 - 1)

// Set by the first length mismatch, never cleared.
std::atomic<bool> mismatchLatch{false};

// How one sample lies in memory. Integer kinds read to and write from a right-aligned
// 32-bit value; real kinds to and from a double.
struct Real32 {
    static constexpr bool real = true;
    static double read(const uint8_t* p) { float f; std::memcpy(&f, p, 4); return f; }
    static void write(uint8_t* q, double x) { float f = static_cast<float>(x); std::memcpy(q, &f, 4); }
};
struct Real64 {
    static constexpr bool real = true;
    static double read(const uint8_t* p) { double x; std::memcpy(&x, p, 8); return x; }
    static void write(uint8_t* q, double x) { std::memcpy(q, &x, 8); }
};
struct Int8 {
    static constexpr bool real = false;
    static int32_t read(const uint8_t* p) { return static_cast<int8_t>(p[0]); }
    static void write(uint8_t* q, int32_t v) { q[0] = static_cast<uint8_t>(v); }
};
struct Int16 {
    static constexpr bool real = false;
    static int32_t read(const uint8_t* p) { int16_t v; std::memcpy(&v, p, 2); return v; }
    static void write(uint8_t* q, int32_t v) { int16_t w = static_cast<int16_t>(v); std::memcpy(q, &w, 2); }
};
// Three bytes low, middle, high; only the high byte carries the sign.
struct Int24 {
    static constexpr bool real = false;
    static int32_t read(const uint8_t* p)
    {
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int8_t>(p[2])) << 16 |
                                    static_cast<uint32_t>(p[1]) << 8 | p[0]);
    }
    static void write(uint8_t* q, int32_t v)
    {
        q[0] = static_cast<uint8_t>(v);
        q[1] = static_cast<uint8_t>(v >> 8);
        q[2] = static_cast<uint8_t>(v >> 16);
    }
};
struct Int32 {
    static constexpr bool real = false;
    static int32_t read(const uint8_t* p) { int32_t v; std::memcpy(&v, p, 4); return v; }
    static void write(uint8_t* q, int32_t v) { std::memcpy(q, &v, 4); }
};

// NaN becomes silence; everything else is held to [-1, +1].
inline double clampUnit(double x)
{
    x = x == x ? x : 0.0;
    x = x < -1.0 ? -1.0 : x;
    return x > 1.0 ? 1.0 : x;
}

// Moves the top significant bit of a right-aligned sample to bit 31.
inline int32_t alignTop(int32_t v, int up)
{
    return static_cast<int32_t>(static_cast<uint32_t>(v) << up);
}

struct Walk {
    const uint8_t* p;
    int pStride;
    uint8_t* q;
    int qStride;
    int n;
    int up;    // 32 - source width (integer sources)
    int down;  // 32 - destination width (integer destinations)
};

// One sample kind to another; the pair fixes the arithmetic at compile time.
template <class Src, class Dst>
void convertKernel(Walk w)
{
    const uint8_t* p = w.p;
    uint8_t* q = w.q;
    for (int i = 0; i < w.n; ++i, p += w.pStride, q += w.qStride) {
        if constexpr (Src::real && Dst::real) {
            Dst::write(q, clampUnit(Src::read(p)));
        } else if constexpr (Src::real) {
            Dst::write(q, static_cast<int32_t>(clampUnit(Src::read(p)) * kFullScale) >> w.down);
        } else if constexpr (Dst::real) {
            Dst::write(q, clampUnit(alignTop(Src::read(p), w.up) * kInvFullScale));
        } else {
            Dst::write(q, alignTop(Src::read(p), w.up) >> w.down);
        }
    }
}

typedef void (*Kernel)(Walk);

template <class Src>
constexpr Kernel kRow[6] = {convertKernel<Src, Real32>, convertKernel<Src, Real64>,
                            convertKernel<Src, Int8>,   convertKernel<Src, Int16>,
                            convertKernel<Src, Int24>,  convertKernel<Src, Int32>};

constexpr const Kernel* kKernels[6] = {kRow<Real32>, kRow<Real64>, kRow<Int8>,
                                       kRow<Int16>,  kRow<Int24>,  kRow<Int32>};

struct Layout {
    int kind;  // row or column of kKernels, -1 for a layout no driver produces
    int stride;
    int width;
};

Layout decode(uint32_t format)
{
    Layout l;
    l.stride = static_cast<int>(format & 0xFF);
    l.width = static_cast<int>(format >> 8 & 0xFF);
    int container = (l.width + static_cast<int>(format >> 16 & 0xFF)) / 8;
    if (format >> 24) {
        l.kind = l.width == 32 ? 0 : l.width == 64 ? 1 : -1;
    } else {
        bool fits = container >= 1 && container <= 4 && l.width >= 1 && l.width <= container * 8;
        l.kind = fits ? container + 1 : -1;
    }
    return l;
}

}  // namespace

QV_status QV_Rts::copyBuffer(Chan* dst, Chan* src)
{
    if (mismatchLatch.load(std::memory_order_relaxed)) return nullptr;
    if (src->length != dst->length) {
        mismatchLatch.store(true, std::memory_order_relaxed);
        return nullptr;
    }
    Layout from = decode(src->format);
    Layout to = decode(dst->format);
    if (from.kind < 0 || to.kind < 0 || !src->data || !dst->data) return nullptr;
    kKernels[from.kind][to.kind](
        Walk{src->data, from.stride, dst->data, to.stride, src->length, 32 - from.width, 32 - to.width});
    return QV_OK;
}
