#pragma once
// Frequency multipliers: at every upward zero crossing the period that has just ended is
// appended k - 1 more times to a ring, and a reader that steps k slots per output sample
// plays each period k times as fast.
#include <cstdint>

#include "qv/core/api.h"
#include "qv/core/options.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/effect.h"

// The fields and options both multipliers share; the ring is each class's own.
class QV_Freqmul_Base : public QV_Effect {
public:
    // Factors are kept within 1 .. MAX_FACTOR: below 1 nothing is copied and the reader
    // stands or runs backwards, and each crossing copies k - 1 periods, so a factor far
    // above what the ring can hold would stall the audio thread in copying.
    static constexpr int32_t MAX_FACTOR = 32;

    QV_Buffer* in = nullptr;
    QV_Buffer* out = nullptr;
    int32_t k = 2;
    float delayTime = 0.02f;  // seconds
    int32_t writePos = 0;     // ring index of the last written sample
    int32_t readPos = 0;      // reader position, kept within the ring
    int32_t segStart = 0;     // ring index where the current period began
    int32_t prev = -1;        // the previous input sample

    static QV_value m_i(QV_Freqmul_Base* self, QV_value arg);
    static QV_value m_o(QV_Freqmul_Base* self, QV_value arg);
    static QV_value m_k(QV_Freqmul_Base* self, QV_value arg);

protected:
    // Both classes read the input's and write the output's main samples directly (no
    // switching crossfade); n is never more than either buffer holds.
    int32_t blockLength() const;
};

// Repeats each period as it is; always overwrites its output.
class QV_Effect_Freqmul : public QV_Freqmul_Base {
public:
    static constexpr int32_t RING = 16384;

    int32_t ring[RING] = {};

    void process() override;
};

// Accepts only crossings of plausible slope, alternates time-reversed and forward copies
// and fades into the last copy; writes its output in mode set, adds in mode add and
// leaves it alone in the other modes.
class QV_Effect_Nefreqmul : public QV_Freqmul_Base {
public:
    static constexpr int32_t RING = 32768;

    int32_t ring[RING] = {};
    double avgSlope = 0.0;  // running average of the slope at accepted crossings
    double rand = 0.6;      // lowest accepted slope ratio
    double stab = 0.7;      // weight of the old average

    QV_Effect_Nefreqmul();

    void process() override;
    void reset() override;

    static QV_value m_rand(QV_Effect_Nefreqmul* self, QV_value arg);
    static QV_value m_stab(QV_Effect_Nefreqmul* self, QV_value arg);
};

QV_API extern const QV_option QV_Effect_Freqmul_options[];
QV_API extern const QV_option QV_Effect_Nefreqmul_options[];
