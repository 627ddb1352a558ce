#pragma once
// Radix-2 fixed-point Fourier transform of a sliding input window, once per block.
//
// Forward: the last N input samples (oldest first, optionally sine-squared windowed) are
// transformed into N complex values scaled by 1/N. Backward: N complex input values are
// transformed without scaling. Both use the positive exponent, so a forward transform
// followed by a backward one returns the frame reversed in time.
#include <cstdint>

#include "qv/core/api.h"
#include "qv/core/options.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/effect.h"

// cos and sin of i * pi / 2048 for i = 0 .. 2047, scaled by 2^31 - 1 and truncated (Q31).
struct QV_Fourier_Twiddle {
    int32_t c;
    int32_t s;
};

constexpr int32_t QV_FOURIER_TWIDDLES = 2048;
// The largest size exponent: N = 4096 keeps every twiddle angle exact (and the kernel's
// indexes within 16 bits).
constexpr int32_t QV_FOURIER_MAX_EXPONENT = 11;

// The process's twiddle table, filled on the first call.
const QV_Fourier_Twiddle* QV_fourier_twiddles();

// A buffer of the given length that a spectral effect owns; like a buffer a command
// created, it answers buffer commands addressed to it.
QV_Buffer* QV_fourier_buffer(int32_t length);

// i with its lowest `bits` bits in reverse order.
int32_t QV_fourier_reversed(int32_t i, int32_t bits);

// In-place decimation-in-time butterflies over N = 2^(s+1) complex values (re, im
// interleaved, Q30 in and out) stored in bit-reversed order, 0 <= s <= 11. The forward
// kernel halves a at every stage (result scaled by 1/N); the backward kernel doubles the
// twiddle products instead. All sums wrap at 32 bits.
void QV_fourier_forward(int32_t* values, int32_t s, const QV_Fourier_Twiddle* twiddles);
void QV_fourier_backward(int32_t* values, int32_t s, const QV_Fourier_Twiddle* twiddles);

class QV_Fourier_Transform : public QV_Effect {
public:
    enum Direction : uint8_t { FORWARD = 0, BACKWARD = 1 };
    enum Window : int32_t { WINDOW_NONE = 0, WINDOW_SIN = 1 };

    QV_Buffer* input = nullptr;
    QV_Buffer* history = nullptr;   // owned; N samples, a ring written at its position
    QV_Buffer* spectrum = nullptr;  // owned; N complex values, real then imaginary
    int32_t exponent = 0;           // s, N = 2^(s+1); meaningful once the buffers exist
    uint8_t direction = FORWARD;
    int32_t window = WINDOW_NONE;

    QV_Fourier_Transform();
    ~QV_Fourier_Transform() override;

    void process() override;

    // N, or 0 before the first size was set.
    int32_t size() const { return spectrum ? int32_t{2} << exponent : 0; }

    // Sets s and gives both owned buffers their lengths (2N and N samples). Refuses an
    // exponent outside 0 .. 11, and keeps the old size when a buffer cannot be had.
    bool resize(int32_t s);

    static QV_value m_i(QV_Fourier_Transform* self, QV_value arg);
    static QV_value m_w(QV_Fourier_Transform* self, QV_value arg);
    static QV_value m_d(QV_Fourier_Transform* self, QV_value arg);
    static QV_value m_win(QV_Fourier_Transform* self, QV_value arg);
    static QV_value m_s(QV_Fourier_Transform* self, QV_value arg);
    static QV_value m_delete(QV_Fourier_Transform* self, QV_value arg);

private:
    void forward(int32_t* out);
    void backward(int32_t* out);
};

QV_API extern const QV_option QV_Fourier_Transform_options[];
