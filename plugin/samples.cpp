#include "plugin/samples.h"

#include <cstring>

// NaN and the clamp are done on the bits (the sign kept, the magnitude at most that of
// 1.0, a NaN's magnitude 0), as signed 32-bit compares and selects that vectorise with
// SSE2 alone.
void floatToQ30(const float* in, int32_t* out, int32_t n)
{
    constexpr int32_t kOne = 0x3F800000;
    constexpr int32_t kInfinity = 0x7F800000;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &in[i], sizeof bits);
        const uint32_t sign = bits & 0x80000000u;
        int32_t magnitude = static_cast<int32_t>(bits & 0x7FFFFFFFu);
        magnitude &= -static_cast<int32_t>(magnitude <= kInfinity);
        magnitude = magnitude < kOne ? magnitude : kOne;
        bits = sign | static_cast<uint32_t>(magnitude);
        float x;
        std::memcpy(&x, &bits, sizeof x);
        out[i] = static_cast<int32_t>(x * 1073741824.0f);
    }
}

void q30ToFloatPair(const int32_t* in, float* left, float* right, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        const float y = static_cast<float>(in[i]) * 9.313225746154785e-10f;
        left[i] = y;
        right[i] = y;
    }
}
