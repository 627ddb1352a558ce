#pragma once
// Host floats to and from the graph's Q30 samples, as the adapter converts every block.
// Vector code (SSE2 by hand for the input, the compiler's for the output, see
// plugin/CMakeLists.txt); the bits are those of the scalar arithmetic on every target.
#include <cstdint>

// NaN taken as 0, clamped to ±1.0, scaled by 2^30 and truncated toward zero.
void floatToQ30(const float* in, int32_t* out, int32_t n);

// Scaled by 2^-30 (the integer rounded to the nearest float first), the same samples on
// both outputs.
void q30ToFloatPair(const int32_t* in, float* left, float* right, int32_t n);
