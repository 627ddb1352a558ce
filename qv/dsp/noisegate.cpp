#include "qv/dsp/noisegate.h"

#include <cmath>
#include <cstdint>

#include "qv/dsp/deline.h"
#include "qv/dsp/fourier.h"
#include "qv/dsp/soundpipe.h"

namespace {

// Objects created while one of these lives join no sound pipe: the gate is the only
// caller of its transforms and its delay line, and a pipe would run them a second time.
class OutsidePipes {
public:
    OutsidePipes() : saved_(QV_Soundpipe::current) { QV_Soundpipe::current = nullptr; }
    ~OutsidePipes() { QV_Soundpipe::current = saved_; }
    OutsidePipes(const OutsidePipes&) = delete;
    OutsidePipes& operator=(const OutsidePipes&) = delete;

private:
    QV_Soundpipe* saved_;
};

// A real truncated toward zero into a 32-bit sample, saturating where it does not fit.
inline int32_t truncated(double x)
{
    x = x < -2147483648.0 ? -2147483648.0 : x;
    x = x > 2147483647.0 ? 2147483647.0 : x;
    return static_cast<int32_t>(x);
}

QV_Fourier_Transform* ownedTransform()
{
    QV_Fourier_Transform* t = new QV_Fourier_Transform();
    t->options = QV_Fourier_Transform_options;
    return t;
}

// The number of binary digits of a positive length.
int32_t binaryDigits(int32_t n)
{
    int32_t b = 0;
    for (; n; n >>= 1) ++b;
    return b;
}

// Per bin i of the lower half plus the middle bin: the magnitude m of the analysis
// spectrum against the profile p gives the gain (m - p) / m (1 where m is 0), scaled by
// 2^31 - 1 over 1024, at bin i and its mirror N - i. While learning, the profile moves
// a tenth of the way toward m.
template <bool Learning>
void gainsFromProfile(int32_t* gains, int32_t* profile, const int32_t* spectrum, int32_t n)
{
    const int32_t mask = n - 1;
    for (int32_t i = 0; i <= n / 2; ++i) {
        const double re = spectrum[2 * i];
        const double im = spectrum[2 * i + 1];
        double m = std::sqrt(re * re + im * im);
        const double p = profile[i];
        if constexpr (Learning) profile[i] = truncated(p + 0.1 * (m - p));
        m = m < p ? p : m;
        const double g = m == 0 ? 1.0 : (m - p) / m;
        const int32_t gain = truncated(g * 2147483647.0 / 1024.0);
        gains[2 * i] = gain;
        gains[2 * i + 1] = 0;
        // For bin 0 the mirror is bin 0 itself.
        gains[2 * ((n - i) & mask)] = gain;
        gains[2 * ((n - i) & mask) + 1] = 0;
    }
}

// out[i] = (in[i] conj(h1[i]) + d[i] conj(h2[i])) * 1024 / (2^31 - 1): complex Q30
// spectra times kernel spectra whose unity is 2097151, in double precision.
void filterSpectra(int32_t* out, const int32_t* in, const int32_t* h1, const int32_t* d,
                   const int32_t* h2, int32_t n)
{
    const double k = 1024.0 / 2147483647.0;
    for (int32_t i = 0; i < 2 * n; i += 2) {
        const double ar = in[i], ai = in[i + 1], br = h1[i], bi = h1[i + 1];
        const double cr = d[i], ci = d[i + 1], er = h2[i], ei = h2[i + 1];
        out[i] = truncated((ar * br + ai * bi) * k + (cr * er + ci * ei) * k);
        out[i + 1] = truncated((ai * br - ar * bi) * k + (ci * er - cr * ei) * k);
    }
}

// The kernel's real parts of values 0 .. N/2 - 1 into integers 0 .. N/2 - 1 and those of
// values N/2 .. N - 1 into integers N .. 3N/2 - 1, each half followed by N/2 zeros. Every
// integer is read before it is written.
void splitKernel(int32_t* v, int32_t n)
{
    for (int32_t j = 0; j < n / 2; ++j) {
        v[j] = v[2 * j];
        v[n + j] = v[n + 2 * j];
    }
    for (int32_t j = n / 2; j < n; ++j) {
        v[j] = 0;
        v[n + j] = 0;
    }
}

}  // namespace

QV_Fourier_Noisegate::QV_Fourier_Noisegate()
{
    OutsidePipes outside;
    delayed = QV_fourier_buffer(0);
    profile = QV_fourier_buffer(0);
    gain = QV_fourier_buffer(0);

    kernel = ownedTransform();
    QV_Fourier_Transform::m_i(kernel, QV_value::ofObject(gain));
    QV_Fourier_Transform::m_d(kernel, QV_value::ofText("backward"));
    QV_Fourier_Transform::m_s(kernel, QV_value::ofInt(5));
    const QV_value kernelSpectrum = QV_Fourier_Transform::m_w(kernel, QV_EMPTY);
    firstHalf = ownedTransform();
    QV_Fourier_Transform::m_i(firstHalf, kernelSpectrum);
    secondHalf = ownedTransform();
    QV_Fourier_Transform::m_i(secondHalf, kernelSpectrum);
    analysis = ownedTransform();
    QV_Fourier_Transform::m_s(analysis, QV_value::ofInt(5));
    QV_Fourier_Transform::m_win(analysis, QV_value::ofText("sin"));
    delayedSpectrum = ownedTransform();
    QV_Fourier_Transform::m_s(delayedSpectrum, QV_value::ofInt(5));
    QV_Fourier_Transform::m_i(delayedSpectrum, QV_value::ofObject(delayed));

    delay = new QV_Effect_Deline();
    delay->options = QV_Effect_Deline_options;
    QV_Effect_Deline::m_g(delay, QV_EMPTY);
    QV_Effect_Deline::m_ga(delay, QV_value::ofInt(1));
    QV_Effect_Deline::m_go(delay, QV_value::ofObject(delayed));
    QV_Effect_Deline::m_d(delay, QV_EMPTY);
    QV_Effect_Deline::m_da(delay, QV_value::ofInt(1));
    QV_Effect_Deline::m_dt(delay, QV_value::ofInt(DELAY));
    reset();
}

QV_Fourier_Noisegate::~QV_Fourier_Noisegate()
{
    delete analysis;
    delete delayedSpectrum;
    delete kernel;
    delete firstHalf;
    delete secondHalf;
    delete delay;
    delete delayed;
    delete profile;
    delete gain;
    for (QV_Buffer* b : madeOutputs) delete b;
}

bool QV_Fourier_Noisegate::resize(QV_Buffer* spectrum)
{
    const int32_t l = spectrum ? spectrum->length() : 0;
    if (l < 4 || l > 8192 || (l & (l - 1))) return false;
    OutsidePipes outside;
    QV_Buffer::bind(this, input, spectrum);
    profile->resize(l / 4 + 1);
    gain->resize(l);
    const QV_value exponent = QV_value::ofInt(binaryDigits(l) - 3);
    for (QV_Fourier_Transform* t : {kernel, firstHalf, secondHalf, analysis, delayedSpectrum})
        QV_Fourier_Transform::m_s(t, exponent);
    for (int32_t i = 0; i < profile->length(); ++i) profile->main[i] = 0;
    for (int32_t i = 0; i + 1 < gain->length(); i += 2) {
        gain->main[i] = UNITY_GAIN;
        gain->main[i + 1] = 0;
    }
    return true;
}

bool QV_Fourier_Noisegate::ready() const
{
    const int32_t n = kernel->size();
    if (!n || !input || !signal || !first || !second) return false;
    for (const QV_Fourier_Transform* t : {kernel, firstHalf, secondHalf, analysis, delayedSpectrum})
        if (t->size() != n || t->spectrum->length() != 2 * n) return false;
    return input->length() >= 2 * n && first->length() >= 2 * n && second->length() >= 2 * n &&
           profile->length() == n / 2 + 1 && gain->length() == 2 * n &&
           delayed->length() == signal->length();
}

void QV_Fourier_Noisegate::process()
{
    if (!ready()) return;
    const int32_t n = kernel->size();

    if (!delay->initialized) delay->init();
    delay->process();
    delayedSpectrum->process();
    applyKernel(first);

    analysis->process();
    updateGains();
    kernel->process();
    splitKernel(kernel->spectrum->main, n);

    // Each half transform sees the kernel's spectrum buffer as its N integers of one half,
    // so that its history is exactly that half.
    QV_Buffer* halves = kernel->spectrum;
    int32_t* const whole = halves->main;
    const int32_t request = halves->request;
    halves->request = n;
    firstHalf->process();
    halves->main = whole + n;
    secondHalf->process();
    halves->main = whole;
    halves->request = request;

    applyKernel(second);
}

void QV_Fourier_Noisegate::updateGains()
{
    const int32_t n = kernel->size();
    if (learning)
        gainsFromProfile<true>(gain->main, profile->main, analysis->spectrum->main, n);
    else
        gainsFromProfile<false>(gain->main, profile->main, analysis->spectrum->main, n);
}

void QV_Fourier_Noisegate::applyKernel(QV_Buffer* out) const
{
    filterSpectra(out->main, input->main, firstHalf->spectrum->main,
                  delayedSpectrum->spectrum->main, secondHalf->spectrum->main, kernel->size());
}

QV_value QV_Fourier_Noisegate::m_i(QV_Fourier_Noisegate* self, QV_value arg)
{
    if (arg.given() && namesBuffer(arg)) self->resize(static_cast<QV_Buffer*>(arg.value.p));
    return QV_value::ofObject(self->input);
}

QV_value QV_Fourier_Noisegate::output(QV_Fourier_Noisegate* self, QV_Buffer*& slot, QV_value arg)
{
    // A buffer made here may be in use elsewhere after it was replaced: it lives as long
    // as the gate.
    if (arg.given()) return bufferOption(self, slot, arg);
    if (!slot && self->input) {
        slot = QV_fourier_buffer(self->input->length());
        self->madeOutputs.push_back(slot);
    }
    return QV_value::ofObject(slot);
}

QV_value QV_Fourier_Noisegate::m_o1(QV_Fourier_Noisegate* self, QV_value arg)
{
    return output(self, self->first, arg);
}

QV_value QV_Fourier_Noisegate::m_o2(QV_Fourier_Noisegate* self, QV_value arg)
{
    return output(self, self->second, arg);
}

QV_value QV_Fourier_Noisegate::m_s(QV_Fourier_Noisegate* self, QV_value arg)
{
    if (arg.given() && namesBuffer(arg)) {
        QV_Buffer::bind(self, self->signal, arg.value.p);
        QV_Fourier_Transform::m_i(self->analysis, arg);
        QV_Effect_Deline::m_i(self->delay, arg);
        self->delayed->resize(self->signal ? self->signal->length() : 0);
    }
    return QV_value::ofObject(self->signal);
}

QV_value QV_Fourier_Noisegate::m_a(QV_Fourier_Noisegate* self, QV_value arg)
{
    if (arg.given()) self->learning = arg.toInt() != 0;
    return QV_value::ofInt(self->learning);
}

QV_value QV_Fourier_Noisegate::m_w(QV_Fourier_Noisegate* self, QV_value)
{
    return QV_value::ofObject(self->profile);
}

QV_value QV_Fourier_Noisegate::m_delete(QV_Fourier_Noisegate* self, QV_value)
{
    delete self;
    return QV_EMPTY;
}

const QV_option QV_Fourier_Noisegate_options[] = {
    QV_FACTORY(QV_Fourier_Noisegate),
    QV_OPTION(QV_Fourier_Noisegate, i),
    QV_OPTION(QV_Fourier_Noisegate, o1),
    QV_OPTION(QV_Fourier_Noisegate, o2),
    QV_OPTION(QV_Fourier_Noisegate, s),
    QV_OPTION(QV_Fourier_Noisegate, a),
    QV_OPTION(QV_Fourier_Noisegate, w),
    QV_OPTION(QV_Fourier_Noisegate, delete),
    QV_base_entry(QV_Effect_options),
};
