#pragma once
// The peer: the same third-order high-pass built from libsox's own effects, a one-pole
// "highpass -1 F" followed by a two-pole "highpass F 1q", run directly through their
// flow functions on blocks of samples (libsox's fastest way to use them).
#include <cstddef>
#include <cstdint>
#include <vector>

struct sox_effect_t;

class SoxHighpass {
public:
    SoxHighpass(double rate, double cutoff);
    ~SoxHighpass();
    SoxHighpass(const SoxHighpass&) = delete;
    SoxHighpass& operator=(const SoxHighpass&) = delete;

    bool ready() const { return first_ && second_; }
    // Filters n samples (full scale 2^31, as libsox counts) from in to out.
    void process(const int32_t* in, int32_t* out, size_t n);

private:
    sox_effect_t* first_ = nullptr;
    sox_effect_t* second_ = nullptr;
    std::vector<int32_t> between_;
};
