#pragma once
// Output modes. An effect that honours its mode computes y for each output sample and
// combines it with the sample o already in the output buffer. The arithmetic is plain
// 32-bit two's complement that wraps (no saturation), done on unsigned words so that
// the wrap is defined.
//
// How an effect uses this: write the sample loop once as a template on the mode and
// store each result with M::combine(out[j], y); pick the instantiation once per block
// with QV_with_mode:
//
//     template <class M>
//     void lopassKernel(int32_t* out, const int32_t* in, int32_t n, ...)
//     {
//         for (int32_t j = 0; j < n; ++j) { ...; out[j] = M::combine(out[j], y); }
//     }
//
//     QV_with_mode(mode, [&](auto m) { lopassKernel<decltype(m)>(out, in, n, ...); });
//
// Effects that always write their result (the high-pass, the zero effect) use
// QV_Mode_set directly, or plain stores. An effect whose output must not wrap (the
// band-pass) uses M::clamp instead: the same combination, saturated to 32 bits.
#include <cstdint>

#include "qv/dsp/fixed.h"

enum QV_mode_index : int32_t {
    QV_MODE_SET = 0,  // y
    QV_MODE_ADD = 1,  // o + y
    QV_MODE_SUB = 2,  // o - y
    QV_MODE_STN = 3,  // -y
    QV_MODE_ADN = 4,  // -(o + y)
    QV_MODE_SBN = 5,  // y - o
    QV_MODE_COUNT = 6,
};

// The mode names as the mode option reads and reports them, by index.
extern const char* const QV_mode_names[QV_MODE_COUNT];

inline int32_t QV_wrap(uint32_t word) { return static_cast<int32_t>(word); }
inline uint32_t QV_word32(int32_t sample) { return static_cast<uint32_t>(sample); }

struct QV_Mode_set {
    static int32_t combine(int32_t, int32_t y) { return y; }
    static int32_t clamp(int32_t, int32_t y) { return y; }
};
struct QV_Mode_add {
    static int32_t combine(int32_t o, int32_t y) { return QV_wrap(QV_word32(o) + QV_word32(y)); }
    static int32_t clamp(int32_t o, int32_t y) { return QV_add_sat32(o, y); }
};
struct QV_Mode_sub {
    static int32_t combine(int32_t o, int32_t y) { return QV_wrap(QV_word32(o) - QV_word32(y)); }
    static int32_t clamp(int32_t o, int32_t y) { return QV_sub_sat32(o, y); }
};
struct QV_Mode_stn {
    static int32_t combine(int32_t, int32_t y) { return QV_wrap(0u - QV_word32(y)); }
    static int32_t clamp(int32_t, int32_t y) { return QV_saturate(-int64_t{y}); }
};
struct QV_Mode_adn {
    static int32_t combine(int32_t o, int32_t y) { return QV_wrap(0u - (QV_word32(o) + QV_word32(y))); }
    static int32_t clamp(int32_t o, int32_t y) { return QV_saturate(-(int64_t{o} + y)); }
};
struct QV_Mode_sbn {
    static int32_t combine(int32_t o, int32_t y) { return QV_wrap(QV_word32(y) - QV_word32(o)); }
    static int32_t clamp(int32_t o, int32_t y) { return QV_sub_sat32(y, o); }
};

// Calls kernel(M{}) with the combine type of the given mode index; an index out of range
// counts as "set".
template <class Kernel>
inline void QV_with_mode(int32_t mode, Kernel&& kernel)
{
    switch (mode) {
    case QV_MODE_ADD: kernel(QV_Mode_add{}); break;
    case QV_MODE_SUB: kernel(QV_Mode_sub{}); break;
    case QV_MODE_STN: kernel(QV_Mode_stn{}); break;
    case QV_MODE_ADN: kernel(QV_Mode_adn{}); break;
    case QV_MODE_SBN: kernel(QV_Mode_sbn{}); break;
    default: kernel(QV_Mode_set{}); break;
    }
}
