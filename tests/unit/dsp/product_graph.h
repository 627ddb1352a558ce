#pragma once
// The product's processing graph, built with the product's own commands, for tests that
// run it block by block.
#include <cstddef>
#include <cstdint>
#include <vector>

class QV_Buffer;
class QV_Effect;
class QV_Soundpipe;

// Q30 full scale, and uniform white noise of the given amplitude (a share of full scale).
constexpr double FULL = 1073741824.0;
std::vector<int32_t> noise(size_t n, double amplitude, unsigned seed);

class ProductGraph {
public:
    // Block length 512, every effect's clock set to the given rate, cutoff 1500 Hz, on.
    // Apart: an effect on a buffer of its own between the high-pass and the band-pass, so
    // that the pipe runs them one after the other instead of in one pass.
    explicit ProductGraph(int32_t clock, bool apart = false);
    ~ProductGraph();
    ProductGraph(const ProductGraph&) = delete;
    ProductGraph& operator=(const ProductGraph&) = delete;

    void setCutoff(float hz);       // "%o -f %f" to the high-pass, then the band-pass
    void setOn(bool on);            // "QV_Effect %o -on %i" to both filters

    // Runs the samples through in pieces of at most block (512 at most), as the plug-in
    // does, and returns the output samples.
    std::vector<int32_t> run(const std::vector<int32_t>& input, int32_t block = 512);

    QV_Soundpipe* pipe = nullptr;
    QV_Buffer* bufI = nullptr;
    QV_Buffer* lpf = nullptr;
    QV_Buffer* bufO = nullptr;
    QV_Effect* copyIn = nullptr;
    QV_Effect* hipass = nullptr;
    QV_Effect* bapass = nullptr;
    QV_Effect* copyOut = nullptr;
    QV_Buffer* spare = nullptr;
    QV_Effect* between = nullptr;
};

// The knob's cutoff for a knob value v (20 to 10000), rounded to floats as the product
// rounds it.
float knobCutoff(float v);
