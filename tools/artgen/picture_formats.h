#pragma once
// The framework's two picture formats, written and read back byte for byte:
// "QVIF" (one picture) and "QVVF" (frames sharing a pool of 4×4 tiles, each distinct tile
// stored once). Pixels are blue, green, red, alpha bytes with straight alpha.
#include <cstdint>
#include <string>
#include <vector>

namespace artgen {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;  // 4·width·height bytes, rows top to bottom
};

struct Frames {
    int width = 0;
    int height = 0;
    uint32_t tiles = 0;  // distinct tiles in the pool
    std::vector<Picture> frames;
};

std::vector<uint8_t> encodeQvif(const Picture& picture);
// All frames must have the same size. Throws std::runtime_error if the frames need more
// distinct tiles than a 16-bit index can name.
std::vector<uint8_t> encodeQvvf(const std::vector<Picture>& frames);

// Read back with every length and index checked; on failure returns false with a reason.
bool decodeQvif(const std::vector<uint8_t>& bytes, Picture& out, std::string& error);
bool decodeQvvf(const std::vector<uint8_t>& bytes, Frames& out, std::string& error);

}  // namespace artgen
