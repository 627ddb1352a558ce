#pragma once
// An envelope follower with separate attack and release, which can also hand out the
// magnitude of every input sample.
#include <cstdint>

#include "qv/core/api.h"
#include "qv/core/options.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/effect.h"

class QV_Effect_Ampdet : public QV_Effect {
public:
    QV_Buffer* input = nullptr;
    QV_Buffer* output = nullptr;     // the envelope, combined by the mode; may stay null
    QV_Buffer* rectified = nullptr;  // |input|; may stay null
    float attackFrequency = 0.0f;    // Hz
    float releaseFrequency = 0.0f;   // Hz
    int32_t k1 = 0;                  // Q31 attack coefficient
    int32_t k2 = 0;                  // Q31 release coefficient
    int32_t envelope = 0;

    QV_Effect_Ampdet();

    void process() override;
    void clockChanged() override;
    void reset() override;

    static QV_value m_i(QV_Effect_Ampdet* self, QV_value arg);
    static QV_value m_o(QV_Effect_Ampdet* self, QV_value arg);
    static QV_value m_a(QV_Effect_Ampdet* self, QV_value arg);
    static QV_value m_f1(QV_Effect_Ampdet* self, QV_value arg);
    static QV_value m_f2(QV_Effect_Ampdet* self, QV_value arg);

    // 2 pi f / (2 pi f + clock) in Q31, 1.0 for the frequency 0; kept within 0 .. 1 so
    // that the follower never overshoots or runs away.
    static int32_t coefficient(float frequency, int32_t clock);
};

QV_API extern const QV_option QV_Effect_Ampdet_options[];
