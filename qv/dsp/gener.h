#pragma once
// Generators: effects that write a signal into a buffer without reading one.
#include <cstdint>

#include "qv/core/api.h"
#include "qv/core/options.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/effect.h"

// The common base; commands address any generator through it but cannot create one.
class QV_Gener : public QV_Effect {};

// Uniform white noise over -2^30 .. 2^30 - 65536, in steps of 2^-14 of full scale.
class QV_Gener_White : public QV_Gener {
public:
    QV_Buffer* output = nullptr;
    // The source of a generator that belongs to no pipe (see QV_Soundpipe::randomState).
    uint64_t ownRandomState = 1;

    void process() override;

    static QV_value m_o(QV_Gener_White* self, QV_value arg);
};

// The constant 2^25 (one thirty-second of full scale) until begin seconds after the last
// reset, then an exponential decay with the time constant time.
class QV_Gener_Exp : public QV_Gener {
public:
    QV_Buffer* output = nullptr;
    float begin = 0.0f;  // seconds
    float time = 0.0f;   // seconds
    int32_t count = 0;   // samples produced since the last reset

    QV_Gener_Exp();

    void process() override;
    void reset() override;

    static QV_value m_o(QV_Gener_Exp* self, QV_value arg);
    static QV_value m_beg(QV_Gener_Exp* self, QV_value arg);
    static QV_value m_time(QV_Gener_Exp* self, QV_value arg);
};

QV_API extern const QV_option QV_Gener_options[];
QV_API extern const QV_option QV_Gener_White_options[];
QV_API extern const QV_option QV_Gener_Exp_options[];
