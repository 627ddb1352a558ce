/*
 * Converts a value's stored word to an integer or real reading according to its kind.
 */
#include "qv/core/value.h"

#include <cmath>

const QV_value QV_EMPTY;

int32_t QV_value::toInt() const
{
    if (kind != QV_KIND_REAL) return value.i;
    const float f = value.f;
    if (std::isnan(f)) return 0;
    // As a float this constant is 2^31, so the cast below cannot overflow.
    if (f >= 2147483647.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(f);
}

float QV_value::toReal() const
{
    if (kind == QV_KIND_REAL) return value.f;
    return static_cast<float>(value.i);
}

void QV_value::changed(void*) {}
