#pragma once
// A soft-knee clipper whose bias follows the clipped part of the signal.
#include <cstdint>

#include "qv/core/api.h"
#include "qv/core/options.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/effect.h"

class QV_Effect_Dist : public QV_Effect {
public:
    // The largest ceiling: 4 * (threshold + 2 * half knee) then still fits a sample word.
    static constexpr int32_t MAX_CEILING = 536870912;  // 2^29, -d 0.25

    QV_Buffer* input = nullptr;
    QV_Buffer* output = nullptr;
    int32_t bias = 0;             // follower state s, in quarter-size units
    int32_t rate = 67108864;      // follower rate K: adds K / 2^32 of the residual per sample
    float rateSetting = 0.0f;     // -k: the rate per sample at 48000 Hz
    int32_t ceiling = 16777216;   // -d * 2^31
    int32_t halfKnee = 0;         // H = (ceiling - T) / 2
    int32_t threshold = 0;        // T = ceiling * (1 - softness)
    int32_t shift = 1;            // the kernel's halvings of the input; fixed
    int32_t flags = 0;            // bit 0: asymmetric lower bound
    double softness = 0.5;        // -s, kept within 0 .. 1

    QV_Effect_Dist();

    void process() override;
    void clockChanged() override;
    void reset() override;

    static QV_value m_i(QV_Effect_Dist* self, QV_value arg);
    static QV_value m_o(QV_Effect_Dist* self, QV_value arg);
    static QV_value m_d(QV_Effect_Dist* self, QV_value arg);
    static QV_value m_s(QV_Effect_Dist* self, QV_value arg);
    static QV_value m_k(QV_Effect_Dist* self, QV_value arg);
    static QV_value m_l(QV_Effect_Dist* self, QV_value arg);

private:
    void recomputeKnee();
    void recomputeRate();
};

QV_API extern const QV_option QV_Effect_Dist_options[];
