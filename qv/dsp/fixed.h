#pragma once
// Fixed-point steps shared by the effect kernels. Samples are Q30 in signed 32 bits;
// coefficients are Q31 (signed) or unsigned Q32. Every step is defined for all inputs:
// wrapping is done on unsigned words, shifts of negative products round toward minus
// infinity as two's complement does.
#include <cmath>
#include <cstdint>

// a * c / 2^bits rounded toward minus infinity, kept as 32 bits, for a coefficient c with
// that many fraction bits. With 31 bits this is the upper 32 bits of twice the signed
// 64-bit product (-2^31 * -2^31 wraps to -2^31, as that upper word does).
inline int32_t QV_mul_q(int32_t a, int32_t c, int32_t bits)
{
    const int64_t product = static_cast<int64_t>(a) * c;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(product >> bits)));
}

// a * c / 2^31 for a Q31 coefficient c.
inline int32_t QV_mul_q31(int32_t a, int32_t c) { return QV_mul_q(a, c, 31); }

// A 64-bit intermediate clamped to the signed 32-bit range.
inline int32_t QV_saturate(int64_t x)
{
    // One comparison on the chain: whether x survives the trip through 32 bits.
    const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(x)));
    const int32_t bound = static_cast<int32_t>(x >> 63) ^ INT32_MAX;
    return low == x ? low : bound;
}

// a - b saturated to 32 bits: the subtraction and one select on its overflow, the value
// for an overflow taken from a alone, so that only one step follows b in a recursion.
inline int32_t QV_sub_sat32(int32_t a, int32_t b)
{
    int32_t d;
    const int32_t bound = (a >> 31) ^ INT32_MAX;  // a >= 0: INT32_MAX, else INT32_MIN
    return __builtin_sub_overflow(a, b, &d) ? bound : d;
}

// a + b saturated to 32 bits, the same way.
inline int32_t QV_add_sat32(int32_t a, int32_t b)
{
    int32_t sum;
    const int32_t bound = (a >> 31) ^ INT32_MAX;
    return __builtin_add_overflow(a, b, &sum) ? bound : sum;
}


// A coefficient computed in floating point, truncated toward zero and kept as its low
// 32 bits (two's complement). NaN and infinities give 0.
inline uint32_t QV_low32(long double x)
{
    if (!std::isfinite(x)) return 0;
    const long double t = std::trunc(x);
    const long double two32 = 4294967296.0L;
    long double r = std::fmod(t, two32);
    if (r < 0) r += two32;
    return static_cast<uint32_t>(static_cast<uint64_t>(r));
}
