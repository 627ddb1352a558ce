#include "qv/dsp/shift.h"

#include <cmath>
#include <cstring>

#include "qv/dsp/convert.h"

namespace {

constexpr int32_t MASK = QV_Pitch_Shifter::HISTORY - 1;

// The history sample q / 16384 back from the newest one, blended with the next older
// sample by the fraction q mod 16384 (Q14): 64-bit products and sum, flooring shift.
inline int32_t readBlended(const int32_t* ring, int32_t newest, int64_t q)
{
    const int64_t f = q & 16383;
    const int32_t i0 = static_cast<int32_t>((newest + (q >> 14)) & MASK);
    const int32_t i1 = (i0 + 1) & MASK;
    const int64_t blend = static_cast<int64_t>(ring[i1]) * f + static_cast<int64_t>(ring[i0]) * (16384 - f);
    return QV_wrap(static_cast<uint32_t>(static_cast<uint64_t>(blend >> 14)));
}

// The same read in 32-bit arithmetic that wraps, each sample losing its low 14 bits
// first.
inline int32_t readCoarse(const int32_t* ring, int32_t newest, int64_t q)
{
    const uint32_t f = static_cast<uint32_t>(q & 16383);
    const int32_t i0 = static_cast<int32_t>((newest + (q >> 14)) & MASK);
    const int32_t i1 = (i0 + 1) & MASK;
    return QV_wrap(f * QV_word32(ring[i1] >> 14) + (16384u - f) * QV_word32(ring[i0] >> 14));
}

// The taps' state, loaded before a block and stored after it. Positions Q14.
struct Taps {
    int32_t newest;   // write index
    int64_t phase;    // within 0 .. window - 1
    int64_t speed;    // within -(window - 1) .. window - 1
    int64_t window;
    double twoWindow;
};

// Advances the phase by the speed with one correction into the window.
inline void advance(Taps& t)
{
    t.phase += t.speed;
    t.phase += (t.phase < 0 ? t.window : 0) - (t.phase >= t.window ? t.window : 0);
}

// sin^2 crossfade weights: c1 rises from 0 to 1 as the phase crosses the window.
inline double weight(int64_t position, double twoWindow)
{
    const double s = std::sin(static_cast<double>(position) * QV_PI / twoWindow);
    return s * s;
}

// Q30 in, Q30 out: the crossfaded sum of the two taps (coarse reads).
void plainShiftKernel(int32_t* out, const int32_t* in, int32_t n, int32_t* history, Taps& state)
{
    Taps t = state;
    for (int32_t i = 0; i < n; ++i) {
        t.newest = (t.newest - 1) & MASK;
        history[t.newest] = in[i];
        advance(t);
        const double c1 = weight(t.phase, t.twoWindow);
        const double c2 = weight(t.phase + t.window, t.twoWindow);
        const int32_t u = readCoarse(history, t.newest, t.phase);
        const int32_t v = readCoarse(history, t.newest, t.phase + t.window);
        out[i] = QV_trunc_sat32(u * c1 + v * c2);
    }
    state = t;
}

// Q30 in, Q30 out: the louder tap at unity gain, less the quieter-to-louder share of the
// output correctionDelay (Q14) back; results beyond the sample word are held at its ends.
void correctedShiftKernel(int32_t* out, const int32_t* in, int32_t n, int32_t* history, int32_t* outputHistory,
                          Taps& state, int32_t correctionDelay)
{
    Taps t = state;
    for (int32_t i = 0; i < n; ++i) {
        t.newest = (t.newest - 1) & MASK;
        history[t.newest] = in[i];
        advance(t);
        const double c1 = weight(t.phase, t.twoWindow);
        const double c2 = weight(t.phase + t.window, t.twoWindow);
        const int32_t u = readBlended(history, t.newest, t.phase);
        const int32_t v = readBlended(history, t.newest, t.phase + t.window);
        const double mixed = u * c1 + v * c2;
        const bool firstLouder = c1 >= c2;
        const double louder = firstLouder ? c1 : c2;
        const double quieter = firstLouder ? c2 : c1;
        const int32_t e = readBlended(outputHistory, t.newest, correctionDelay);
        const double g = 1.0 / louder;
        const double r = quieter / louder;
        const int32_t y = QV_trunc_sat32(g * mixed - r * e);
        outputHistory[t.newest] = y;
        out[i] = y;
    }
    state = t;
}

// A window the taps can use, whatever the field holds.
uint32_t usableWindow(uint32_t w)
{
    return w < 1u ? 1u : w > QV_Pitch_Shifter::MAX_WINDOW ? QV_Pitch_Shifter::MAX_WINDOW : w;
}

// The state of a shifter for one block, with the phase and speed brought into the
// window it has now (the clock may have changed it since they were set).
Taps loadTaps(const QV_Pitch_Shifter& s)
{
    const uint32_t w = usableWindow(s.window);
    return Taps{s.writeIndex, QV_Pitch_Shifter::wrappedPhase(s.phase, w), QV_Pitch_Shifter::limitedSpeed(s.speed, w),
                static_cast<int64_t>(w), static_cast<double>(2 * static_cast<int64_t>(w))};
}

}  // namespace

QV_Pitch_Shifter::QV_Pitch_Shifter() { reset(); }

int32_t QV_Pitch_Shifter::wrappedPhase(int64_t p, uint32_t w)
{
    const int64_t r = p % static_cast<int64_t>(w);
    return static_cast<int32_t>(r < 0 ? r + w : r);
}

int32_t QV_Pitch_Shifter::limitedSpeed(int64_t s, uint32_t w)
{
    const int64_t limit = static_cast<int64_t>(w) - 1;
    return static_cast<int32_t>(s > limit ? limit : s < -limit ? -limit : s);
}

void QV_Pitch_Shifter::clockChanged()
{
    if (clock <= 0) return;
    const long double w = std::trunc(static_cast<long double>(clock) * 8388608.0L / 48000.0L);
    window = w < 1.0L ? 1u : w > MAX_WINDOW ? MAX_WINDOW : static_cast<uint32_t>(w);
    phase = wrappedPhase(phase, window);
    speed = limitedSpeed(speed, window);
}

void QV_Pitch_Shifter::reset()
{
    std::memset(inputHistory, 0, sizeof inputHistory);
    std::memset(outputHistory, 0, sizeof outputHistory);
}

QV_value QV_Pitch_Shifter::m_i(QV_Pitch_Shifter* self, QV_value arg) { return bufferOption(self, self->input, arg); }

QV_value QV_Pitch_Shifter::m_o(QV_Pitch_Shifter* self, QV_value arg) { return bufferOption(self, self->output, arg); }

QV_value QV_Pitch_Shifter::m_s(QV_Pitch_Shifter* self, QV_value arg)
{
    if (arg.given()) self->speed = limitedSpeed(arg.toInt(), self->window);
    return QV_value::ofInt(self->speed);
}

QV_value QV_Pitch_Shifter::m_p(QV_Pitch_Shifter* self, QV_value arg)
{
    if (arg.given()) self->phase = wrappedPhase(arg.toInt(), self->window);
    return QV_value::ofInt(self->phase);
}

QV_Effect_Shift::QV_Effect_Shift() = default;

int32_t QV_Effect_Shift::correctionDelay(uint32_t w, int32_t s)
{
    const long double oldest = (HISTORY - 1) * 16384.0L;
    const long double rate = 1.0L - s / 16384.0L;
    if (rate <= 0.0L) return static_cast<int32_t>(oldest);
    const long double d = std::trunc(w / rate);
    return static_cast<int32_t>(d < oldest ? d : oldest);
}

void QV_Effect_Shift::process()
{
    if (!input || !output) return;
    int32_t* out = samples(output);
    const int32_t* in = samples(input);
    const int32_t n = runLength({input, output});
    Taps t = loadTaps(*this);
    const int32_t delay = correctionDelay(static_cast<uint32_t>(t.window), static_cast<int32_t>(t.speed));
    correctedShiftKernel(out, in, n, inputHistory, outputHistory, t, delay);
    writeIndex = t.newest;
    phase = static_cast<int32_t>(t.phase);
}

QV_Effect_Nshift::QV_Effect_Nshift() = default;

void QV_Effect_Nshift::process()
{
    if (!input || !output) return;
    int32_t* out = samples(output);
    const int32_t* in = samples(input);
    const int32_t n = runLength({input, output});
    Taps t = loadTaps(*this);
    plainShiftKernel(out, in, n, inputHistory, t);
    writeIndex = t.newest;
    phase = static_cast<int32_t>(t.phase);
}

const QV_option QV_Effect_Shift_options[] = {
    QV_FACTORY(QV_Effect_Shift),
    QV_OPTION(QV_Pitch_Shifter, i),
    QV_OPTION(QV_Pitch_Shifter, o),
    QV_OPTION(QV_Pitch_Shifter, s),
    QV_OPTION(QV_Pitch_Shifter, p),
    QV_base_entry(QV_Effect_options),
};

const QV_option QV_Effect_Nshift_options[] = {
    QV_FACTORY(QV_Effect_Nshift),
    QV_OPTION(QV_Pitch_Shifter, i),
    QV_OPTION(QV_Pitch_Shifter, o),
    QV_OPTION(QV_Pitch_Shifter, s),
    QV_OPTION(QV_Pitch_Shifter, p),
    QV_base_entry(QV_Effect_options),
};
