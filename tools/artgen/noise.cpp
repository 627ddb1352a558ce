/*
 * Hashes lattice corners to repeatable values and blends the four around a point, wrapping corner
 * numbers so that opposite edges meet.
 */
#include "tools/artgen/noise.h"

#include <cmath>

namespace artgen {

namespace {

uint32_t mixBits(uint32_t v)
{
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    v ^= v >> 16;
    return v;
}

// The slope is zero at 0 and 1, so neighbouring cells join without a visible crease.
double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

// The second remainder handles negatives: -1 with 8 cells gives 7.
int wrapped(int i, int n) { return ((i % n) + n) % n; }

}  // namespace

double hashed(int32_t x, int32_t y, uint32_t seed)
{
    const uint32_t h = mixBits(static_cast<uint32_t>(x) * 0x9e3779b1U ^ mixBits(static_cast<uint32_t>(y) + seed * 0x85ebca77U));
    // Keeping 24 bits and dividing by 2^24 keeps the result below 1.
    return (h >> 8) / 16777216.0;
}

double tiledNoise(double x, double y, int w, int h, int cellsX, int cellsY, uint32_t seed)
{
    const double u = x * cellsX / w;
    const double v = y * cellsY / h;
    const int i = static_cast<int>(std::floor(u));
    const int j = static_cast<int>(std::floor(v));
    const double fu = fade(u - i);
    const double fv = fade(v - j);
    const int i0 = wrapped(i, cellsX), i1 = wrapped(i + 1, cellsX);
    const int j0 = wrapped(j, cellsY), j1 = wrapped(j + 1, cellsY);
    const double top = hashed(i0, j0, seed) + (hashed(i1, j0, seed) - hashed(i0, j0, seed)) * fu;
    const double bottom = hashed(i0, j1, seed) + (hashed(i1, j1, seed) - hashed(i0, j1, seed)) * fu;
    return top + (bottom - top) * fv;
}

}  // namespace artgen
