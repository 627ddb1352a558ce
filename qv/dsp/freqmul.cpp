#include "qv/dsp/freqmul.h"

#include "qv/dsp/convert.h"

namespace {

// The writer's state, loaded from the effect before a block and stored after it.
struct RingWriter {
    int32_t* ring;
    int32_t mask;  // ring length - 1
    int32_t w;     // last written slot
    int32_t seg;   // where the current period began
    int32_t prev;  // previous input sample
};

// Q30 samples into the ring; at each upward crossing the ended period is copied k - 1
// more times behind itself.
void repeatPeriodsWriter(RingWriter& rw, const int32_t* x, int32_t n, int32_t k)
{
    int32_t* ring = rw.ring;
    const int32_t mask = rw.mask;
    int32_t w = rw.w, seg = rw.seg, prev = rw.prev;
    for (int32_t j = 0; j < n; ++j) {
        const int32_t s = x[j];
        w = (w + 1) & mask;
        if (prev < 0 && s >= 0) {
            const int32_t e = w;
            for (int32_t r = 1; r < k; ++r) {
                for (int32_t src = seg; src != e; src = (src + 1) & mask) {
                    ring[w] = ring[src];
                    w = (w + 1) & mask;
                }
            }
            seg = w;
        }
        ring[w] = s;
        prev = s;
    }
    rw.w = w;
    rw.seg = seg;
    rw.prev = prev;
}

// Appends the k - 1 copies of the period from seg to e = w (exclusive) that follow an
// accepted crossing from prev to x: even repetitions run backwards with the sign turned
// and the offset x + prev faded out, odd ones forwards, and the last even one fades from
// the reversed copy into the forward period. Values are reals truncated toward zero.
int32_t appendAlternatingCopies(int32_t* ring, int32_t mask, int32_t w, int32_t seg, int32_t k,
                                int32_t x, int32_t prev)
{
    const int32_t e = w;
    const int32_t c = (e - seg) & mask;
    const int32_t offset = x + prev;  // opposite signs at a crossing: no overflow
    const double span = c;
    for (int32_t r = 0; r <= k - 2; ++r) {
        int32_t f = seg;
        int32_t b = (e - 1) & mask;
        for (int32_t i = 0; i < c; ++i) {
            const double t = QV_wrap(QV_word32(offset) - QV_word32(ring[b]));
            double v;
            if (r & 1)
                v = ring[f];
            else if (r == k - 2)
                v = (i * static_cast<double>(ring[f]) + (c - i) * t) / span;
            else
                v = t - static_cast<double>(offset) * i / span;
            ring[w] = QV_trunc_sat32(v);
            w = (w + 1) & mask;
            f = (f + 1) & mask;
            b = (b - 1) & mask;
        }
    }
    return w;
}

struct CrossingFilter {
    double avgSlope;
    double rand;        // lowest accepted slope ratio
    double stab;        // weight of the old average
    double longPeriod;  // a period longer than this many samples is always accepted
};

// Q30 samples into the ring, with copies only at crossings whose slope fits the average.
void alternatingPeriodsWriter(RingWriter& rw, CrossingFilter& cf, const int32_t* x, int32_t n, int32_t k)
{
    int32_t* ring = rw.ring;
    const int32_t mask = rw.mask;
    int32_t w = rw.w, seg = rw.seg, prev = rw.prev;
    double avg = cf.avgSlope;
    for (int32_t j = 0; j < n; ++j) {
        const int32_t s = x[j];
        w = (w + 1) & mask;
        const double slope = static_cast<double>(s) - prev;
        if (prev < 0 && s >= 0) {
            bool accept = true;
            if (avg > 0.1) {
                const double ratio = slope / avg;
                const bool implausible = ratio > 1.0 || ratio < cf.rand;
                accept = !implausible || ((w - seg) & mask) > cf.longPeriod;
            }
            if (accept) {
                w = appendAlternatingCopies(ring, mask, w, seg, k, s, prev);
                seg = w;
                avg = (1.0 - cf.stab) * slope + cf.stab * avg;
            }
        }
        ring[w] = s;
        prev = s;
    }
    rw.w = w;
    rw.seg = seg;
    rw.prev = prev;
    cf.avgSlope = avg;
}

// Q30 out: n samples from the ring, delay slots behind the reader, k slots apart.
template <class M>
void ringReader(int32_t* out, const int32_t* ring, int32_t mask, int32_t n, int32_t k, int32_t readPos,
                int32_t delay)
{
    uint32_t pos = (static_cast<uint32_t>(readPos) - static_cast<uint32_t>(delay)) & static_cast<uint32_t>(mask);
    for (int32_t j = 0; j < n; ++j) {
        out[j] = M::combine(out[j], ring[pos]);
        pos = (pos + static_cast<uint32_t>(k)) & static_cast<uint32_t>(mask);
    }
}

int32_t advanced(int32_t readPos, int32_t n, int32_t k, int32_t mask)
{
    const uint32_t steps = static_cast<uint32_t>(n) * static_cast<uint32_t>(k);
    return static_cast<int32_t>((static_cast<uint32_t>(readPos) + steps) & static_cast<uint32_t>(mask));
}

}  // namespace

int32_t QV_Freqmul_Base::blockLength() const { return runLength({in, out}); }

void QV_Effect_Freqmul::process()
{
    if (!in || !out) return;
    const int32_t n = blockLength();
    const int32_t factor = k;
    RingWriter rw{ring, RING - 1, writePos, segStart, prev};
    repeatPeriodsWriter(rw, in->main, n, factor);
    writePos = rw.w;
    segStart = rw.seg;
    prev = rw.prev;
    // delayTime is the float nearest 0.02, slightly below it: at 48000 Hz the sum is
    // just under 960 + n * k, so the delay is 959 + n * k.
    const int32_t delay = QV_trunc_sat32(clock * static_cast<double>(delayTime) + static_cast<double>(n) * factor);
    ringReader<QV_Mode_set>(out->main, ring, RING - 1, n, factor, readPos, delay);
    readPos = advanced(readPos, n, factor, RING - 1);
}

QV_Effect_Nefreqmul::QV_Effect_Nefreqmul() { reset(); }

void QV_Effect_Nefreqmul::process()
{
    if (!in || !out) return;
    const int32_t n = blockLength();
    const int32_t factor = k;
    const double periodLimit = clock * static_cast<double>(delayTime);
    RingWriter rw{ring, RING - 1, writePos, segStart, prev};
    CrossingFilter cf{avgSlope, rand, stab, periodLimit};
    alternatingPeriodsWriter(rw, cf, in->main, n, factor);
    writePos = rw.w;
    segStart = rw.seg;
    prev = rw.prev;
    avgSlope = cf.avgSlope;
    const int32_t delay = QV_trunc_sat32(periodLimit * factor);
    const int32_t m = mode;
    if (m == QV_MODE_SET) ringReader<QV_Mode_set>(out->main, ring, RING - 1, n, factor, readPos, delay);
    if (m == QV_MODE_ADD) ringReader<QV_Mode_add>(out->main, ring, RING - 1, n, factor, readPos, delay);
    readPos = advanced(readPos, n, factor, RING - 1);
}

void QV_Effect_Nefreqmul::reset()
{
    for (int32_t& s : ring) s = 0;
    avgSlope = 0.0;
}

QV_value QV_Freqmul_Base::m_i(QV_Freqmul_Base* self, QV_value arg) { return bufferOption(self, self->in, arg); }

QV_value QV_Freqmul_Base::m_o(QV_Freqmul_Base* self, QV_value arg) { return bufferOption(self, self->out, arg); }

QV_value QV_Freqmul_Base::m_k(QV_Freqmul_Base* self, QV_value arg)
{
    if (arg.given()) {
        const int32_t f = arg.toInt();
        self->k = f < 1 ? 1 : f > MAX_FACTOR ? MAX_FACTOR : f;
    }
    return QV_value::ofInt(self->k);
}

QV_value QV_Effect_Nefreqmul::m_rand(QV_Effect_Nefreqmul* self, QV_value arg)
{
    if (arg.given()) self->rand = arg.toReal();
    return QV_value::ofReal(static_cast<float>(self->rand));
}

QV_value QV_Effect_Nefreqmul::m_stab(QV_Effect_Nefreqmul* self, QV_value arg)
{
    if (arg.given()) self->stab = arg.toReal();
    return QV_value::ofReal(static_cast<float>(self->stab));
}

const QV_option QV_Effect_Freqmul_options[] = {
    QV_FACTORY(QV_Effect_Freqmul),
    QV_OPTION(QV_Freqmul_Base, i),
    QV_OPTION(QV_Freqmul_Base, o),
    QV_OPTION(QV_Freqmul_Base, k),
    QV_base_entry(QV_Effect_options),
};

const QV_option QV_Effect_Nefreqmul_options[] = {
    QV_FACTORY(QV_Effect_Nefreqmul),
    QV_OPTION(QV_Freqmul_Base, i),
    QV_OPTION(QV_Freqmul_Base, o),
    QV_OPTION(QV_Freqmul_Base, k),
    QV_OPTION(QV_Effect_Nefreqmul, rand),
    QV_OPTION(QV_Effect_Nefreqmul, stab),
    QV_base_entry(QV_Effect_options),
};
