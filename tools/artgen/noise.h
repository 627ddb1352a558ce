#pragma once
// Deterministic noise for textures that must tile: value noise on a lattice that wraps, so a
// texture of n pixels repeats seamlessly when every lattice has a cell count dividing n.
#include <cstdint>

namespace artgen {

// Uniform value in 0..1 from integer coordinates and a seed.
double hashed(int32_t x, int32_t y, uint32_t seed);

// Smooth value noise in 0..1 over a texture of size w×h pixels with cellsX×cellsY lattice cells
// (w and h multiples of the cell counts), wrapping at the texture edges.
double tiledNoise(double x, double y, int w, int h, int cellsX, int cellsY, uint32_t seed);

}  // namespace artgen
