#pragma once
// Fixed-point filters: first-order high-pass and low-pass, second-order band-pass.
// Coefficients are computed in floating point when the frequency, the band or the clock
// changes; the sample loops use 32-bit integers with 64-bit products only.
#include <atomic>
#include <cstdint>

#include "qv/core/api.h"
#include "qv/core/options.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/effect.h"

// What the high-pass and the low-pass share: buffers, frequency, the smoothing
// coefficient a = k / 2^32 and the one-pole state s (Q30).
class QV_Effect_Onepole : public QV_Effect {
public:
    QV_Buffer* input = nullptr;
    QV_Buffer* output = nullptr;
    // Settings, written by other threads, and the state, written by the audio thread on
    // every block, each on a cache line of its own.
    alignas(QV_CACHE_LINE) int32_t frequency = 0;  // Hz
    uint32_t k = 0;                                // unsigned Q32
    alignas(QV_CACHE_LINE) int32_t s = 0;

    void clockChanged() override;
    void reset() override;
    QV_Buffer* source() const override { return input; }
    QV_Buffer* target() const override { return output; }

    static QV_value m_i(QV_Effect_Onepole* self, QV_value arg);
    static QV_value m_o(QV_Effect_Onepole* self, QV_value arg);
    static QV_value m_f(QV_Effect_Onepole* self, QV_value arg);

    // k = f * pi * 2^32 / (f * pi + fs / 2), in extended precision, truncated; k is
    // left as it was when either is 0.
    static uint32_t coefficient(int32_t frequency, int32_t clock, uint32_t previous);

protected:
    QV_Effect_Onepole() = default;
};

// Writes x - s, the input less its one-pole low-pass, whatever the mode.
class QV_Effect_Hipass : public QV_Effect_Onepole {
public:
    QV_Effect_Hipass() { reset(); }
    void process() override;
    // With a band-pass next (the product's third-order high-pass), both in one loop.
    bool processWith(QV_Effect* next) override;
    bool overwritesTarget() const override { return true; }
};

// Combines s, the one-pole low-pass of the input, with the output by the mode.
class QV_Effect_Lopass : public QV_Effect_Onepole {
public:
    QV_Effect_Lopass() { reset(); }
    void process() override;
};

// Second-order band-pass from central differences of the analog prototype; its band
// edges are frequency * q and frequency / q. Combines by the mode.
class QV_Effect_Bapass : public QV_Effect {
public:
    // The fixed-point coefficients, C = c / 2^fraction. The plain range keeps every C
    // below 1 in Q31; near the top of the band (from about 0.2251 * clock) C0 reaches 1
    // and all three are kept with fewer fraction bits instead, so the same difference
    // equation is computed there. omega is the design frequency as an unsigned Q32
    // fraction of the clock (0 without a design): the state is carried by it when the
    // design changes.
    struct Coefficients {
        int32_t c0 = 0;
        int32_t c1 = 0;
        int32_t c2 = 0;
        int32_t fraction = 31;
        uint32_t omega = 0;
    };

    // The central-difference equation is stable only below clock / pi; the design
    // frequency is held at this fraction of the clock above it.
    static constexpr double HIGHEST_DESIGN_RATIO = 0.3;

    QV_Buffer* input = nullptr;
    QV_Buffer* output = nullptr;
    // Settings (here and the coefficient slots), written by other threads, and the state,
    // written by the audio thread on every block, each on cache lines of their own.
    alignas(QV_CACHE_LINE) float frequency = 0.0f;  // Hz
    float q = 0.0f;                                 // band-edge ratio
    // The last two inputs and outputs (Q30), the parts of the last two outputs below
    // their last bit (Q(fraction + 29)), and the design they were computed with.
    alignas(QV_CACHE_LINE) int32_t x1 = 0;
    int32_t x2 = 0, y1 = 0, y2 = 0;
    int32_t r1 = 0, r2 = 0;
    uint32_t stateOmega = 0;

    QV_Effect_Bapass() { reset(); }

    void process() override;
    void clockChanged() override;
    void reset() override;
    QV_Buffer* source() const override { return input; }
    QV_Buffer* target() const override { return output; }

    // The coefficients the next block will use.
    Coefficients coefficients() const { return slots_[published_.load(std::memory_order_acquire)]; }
    // At the start of a block on the audio thread: the coefficients for it, with the
    // state carried over to them when the design has changed.
    Coefficients blockCoefficients();

    // The coefficients for a frequency, band and clock; previous when the design is not
    // possible (q of 0 or 1, frequency or clock of 0).
    static Coefficients design(double frequency, double q, int32_t clock, const Coefficients& previous);

    static QV_value m_i(QV_Effect_Bapass* self, QV_value arg);
    static QV_value m_o(QV_Effect_Bapass* self, QV_value arg);
    static QV_value m_f(QV_Effect_Bapass* self, QV_value arg);
    static QV_value m_q(QV_Effect_Bapass* self, QV_value arg);

private:
    void redesign();
    void carryState(uint32_t omega);

    // A new set is written into the slot the audio thread is not reading and then
    // published, so a block never mixes coefficients of two designs.
    alignas(QV_CACHE_LINE) Coefficients slots_[2];
    std::atomic<int32_t> published_{0};
};

QV_API extern const QV_option QV_Effect_Hipass_options[];
QV_API extern const QV_option QV_Effect_Lopass_options[];
QV_API extern const QV_option QV_Effect_Bapass_options[];
