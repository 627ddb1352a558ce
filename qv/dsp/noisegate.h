#pragma once
// Spectral noise gate: removes a learned noise floor by spectral subtraction.
//
// While learning, the magnitude spectrum of the signal is averaged into a noise profile.
// Every block a gain per bin is derived from the profile and the current spectrum, turned
// into a filter kernel, split into two halves, and applied in the frequency domain: the
// first half to the input spectrum, the second half to the spectrum of the signal delayed
// by the delay line. Two output spectra result, one with the kernel of the previous block
// and one with the kernel of this block.
//
// The five transforms and the delay line belong to the gate alone: they are created
// outside every sound pipe and run only from the gate's process(), in its own order.
// Of the output buffers the gate deletes only those it made itself; a buffer handed in
// with -o1 or -o2 stays its maker's, like every buffer a command created.
#include <cstdint>
#include <vector>

#include "qv/core/api.h"
#include "qv/core/options.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/effect.h"

class QV_Effect_Deline;
class QV_Fourier_Transform;

class QV_Fourier_Noisegate : public QV_Effect {
public:
    // A gain of 1 in the gain spectrum (2^31 - 1 scaled down by 1024).
    static constexpr int32_t UNITY_GAIN = 2097151;
    // The delay of the signal whose spectrum the second kernel half is applied to.
    static constexpr int32_t DELAY = 512;

    QV_Buffer* input = nullptr;   // the input spectrum, L samples; not owned
    QV_Buffer* delayed;           // owned; the signal as the delay line delays it
    QV_Buffer* signal = nullptr;  // the time-domain signal; not owned
    QV_Buffer* profile;           // owned; the learned magnitude per bin, M = L/4 + 1
    QV_Buffer* gain;              // owned; N complex gains, UNITY_GAIN means 1
    QV_Buffer* first = nullptr;   // applies the kernel of the previous block
    QV_Buffer* second = nullptr;  // applies the kernel of this block
    QV_Fourier_Transform* analysis;     // A: forward, windowed, of the signal
    QV_Fourier_Transform* delayedSpectrum;  // D: forward, of the delayed signal
    QV_Fourier_Transform* kernel;       // K: backward, of the gain spectrum
    QV_Fourier_Transform* firstHalf;    // H1: forward, of the kernel's first half
    QV_Fourier_Transform* secondHalf;   // H2: forward, of the kernel's second half
    QV_Effect_Deline* delay;
    uint8_t learning = 0;
    std::vector<QV_Buffer*> madeOutputs;  // owned; the outputs -o1 and -o2 created

    QV_Fourier_Noisegate();
    ~QV_Fourier_Noisegate() override;

    void process() override;

    // Sizes everything for an input spectrum of L samples, L a power of two from 4 to
    // 8192 (N = L/2 complex values); clears the profile and sets every gain to 1.
    // Refuses other lengths, keeping the gate as it was.
    bool resize(QV_Buffer* spectrum);

    // Whether every buffer and transform is set and sized as process() needs them.
    bool ready() const;

    static QV_value m_i(QV_Fourier_Noisegate* self, QV_value arg);
    static QV_value m_o1(QV_Fourier_Noisegate* self, QV_value arg);
    static QV_value m_o2(QV_Fourier_Noisegate* self, QV_value arg);
    static QV_value m_s(QV_Fourier_Noisegate* self, QV_value arg);
    static QV_value m_a(QV_Fourier_Noisegate* self, QV_value arg);
    static QV_value m_w(QV_Fourier_Noisegate* self, QV_value arg);
    static QV_value m_delete(QV_Fourier_Noisegate* self, QV_value arg);

private:
    // The option -o1 or -o2 on one of the two output slots.
    static QV_value output(QV_Fourier_Noisegate* self, QV_Buffer*& slot, QV_value arg);
    void updateGains();
    void applyKernel(QV_Buffer* out) const;
};

QV_API extern const QV_option QV_Fourier_Noisegate_options[];
