#include "plugin/samples.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// NaN and the clamp are done on the bits (the sign kept, the magnitude at most that of
// 1.0, a NaN's magnitude 0).
int32_t floatToQ30Scalar(float v)
{
    constexpr int32_t kOne = 0x3F800000;
    constexpr int32_t kInfinity = 0x7F800000;
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const uint32_t sign = bits & 0x80000000u;
    int32_t magnitude = static_cast<int32_t>(bits & 0x7FFFFFFFu);
    magnitude &= -static_cast<int32_t>(magnitude <= kInfinity);
    magnitude = magnitude < kOne ? magnitude : kOne;
    bits = sign | static_cast<uint32_t>(magnitude);
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return static_cast<int32_t>(x * 1073741824.0f);
}

}  // namespace

// Four at a time where SSE2 is there: a NaN is masked to 0 and the rest clamped by the
// float minimum and maximum, which give the same integers as the scalar form (g++ does
// not vectorise the float selects itself).
void floatToQ30(const float* in, int32_t* out, int32_t n)
{
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128 lowest = _mm_set1_ps(-1.0f), highest = _mm_set1_ps(1.0f), scale = _mm_set1_ps(1073741824.0f);
    for (; i + 4 <= n; i += 4) {
        __m128 x = _mm_loadu_ps(in + i);
        x = _mm_and_ps(x, _mm_cmpord_ps(x, x));
        x = _mm_min_ps(_mm_max_ps(x, lowest), highest);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_cvttps_epi32(_mm_mul_ps(x, scale)));
    }
#endif
    for (; i < n; ++i) out[i] = floatToQ30Scalar(in[i]);
}

void q30ToFloatPair(const int32_t* in, float* left, float* right, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        const float y = static_cast<float>(in[i]) * 9.313225746154785e-10f;
        left[i] = y;
        right[i] = y;
    }
}
