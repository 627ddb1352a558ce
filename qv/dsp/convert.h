#pragma once
// Reals into settings and samples, defined for every input, for the envelope, generator,
// frequency, delay and pitch effects.
#include <cstdint>

// pi in double precision (M_PI is not part of strict ISO C++).
constexpr double QV_PI = 3.14159265358979323846;

// A real truncated toward zero into signed 32 bits, saturated at the 32-bit range; NaN
// gives 0. Written as selects so that it costs no branch inside a sample loop.
inline int32_t QV_trunc_sat32(double x)
{
    const double clamped = x < 2147483647.0 ? (x > -2147483648.0 ? x : -2147483648.0) : 2147483647.0;
    return x == x ? static_cast<int32_t>(clamped) : 0;
}
