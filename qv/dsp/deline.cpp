/*
 * Mixes delayed copies of the input into several outputs and feeds them back into one ring memory.
 * The option handlers edit a tree of groups and taps, clear initialized, and keep tableLength in
 * step with the words the tree needs. init flattens the tree into table and outputs, and process
 * runs the kernel over that flat form without touching the tree, so an edit is heard only after
 * the next build. process clears initialized again to ask for that build, while memory and
 * position carry over from block to block.
 */
#include "qv/dsp/deline.h"

#include <cmath>
#include <cstring>

#include "qv/dsp/convert.h"
#include "qv/dsp/fixed.h"

namespace {

// Q30 samples in and out; tap amplitudes Q31, output and feedback factors Q23; every
// product in 64 bits, every shift flooring. Walks the table once per sample: for each
// group its taps, then its output and its feedback into the sample stored last.
template <class M>
void delayLineKernel(const int32_t* x, int32_t n, int32_t* memory, uint16_t& position, const int32_t* table,
                     int32_t words, int32_t* const* outputs)
{
    // Held in 32 unsigned bits so that additions and the step below zero wrap cleanly; the mask
    // 0xFFFF then folds the index into the 65536-sample ring.
    uint32_t pos = position;
    const int32_t* end = table + words;
    for (int32_t j = 0; j < n; ++j) {
        int32_t s = x[j];
        int32_t* const* out = outputs;
        for (const int32_t* word = table; word < end;) {
            const int32_t taps = *word++;
            int32_t acc = 0;
            for (int32_t t = 0; t < taps; ++t, word += 2) {
                // Writing moves downward, so older samples lie at higher indices and a delay of 0
                // reads the sample stored last. With pos 65535 and delay 0 the index is 65536,
                // which the mask turns into 0, the slot written just before.
                const int32_t h = memory[(pos + static_cast<uint32_t>(word[0]) + 1u) & 0xFFFFu];
                acc = QV_wrap(QV_word32(acc) + QV_word32(QV_mul_q31(h, word[1])));
            }
            // The tap loop leaves word at the group's three closing words: output factor, output
            // step and feedback factor.
            const int32_t y = QV_mul_q(acc, word[0], 23);
            // A step of 0 keeps the pointer on the sink for the whole block; a step of 1 follows
            // the sample index.
            int32_t* o = *out++ + j * word[1];
            *o = M::combine(*o, y);
            // Feedback is taken from the tap sum itself, so neither the output factor nor the mode
            // affects it.
            s = QV_wrap(QV_word32(s) + QV_word32(QV_mul_q(acc, word[2], 23)));
            word += 3;
        }
        // The store waits until the groups have read their taps, so the feedback of one group
        // cannot reach another within the same sample.
        memory[pos] = s;
        pos = (pos - 1u) & 0xFFFFu;
    }
    position = static_cast<uint16_t>(pos);
}

// A factor given as a real (or an integer) with the given scale, truncated toward zero
// and held at the 32-bit range.
int32_t scaledFactor(QV_value arg, double scale) { return QV_trunc_sat32(static_cast<double>(arg.toReal()) * scale); }

// The candidate is compared with the chain's entries and not dereferenced, so a stale address just
// finds nothing. The cast relies on the caller naming the type that the chain's items really hold.
template <class T>
T* findEntry(QV_Chain& chain, const void* candidate)
{
    for (QV_Chain_Item* i = chain.first(); i != chain.end(); i = i->next)
        if (i->data == candidate) return static_cast<T*>(i->data);
    return nullptr;
}

}  // namespace

QV_Effect_Deline_Group_Delay::QV_Effect_Deline_Group_Delay() : listEntry(this) {}

QV_Effect_Deline_Group::QV_Effect_Deline_Group() : listEntry(this) {}

QV_Effect_Deline_Group::~QV_Effect_Deline_Group() { clearTaps(); }

int32_t QV_Effect_Deline_Group::clearTaps()
{
    int32_t removed = 0;
    while (taps.count) {
        QV_Chain_Item* item = taps.first();
        // The chain item is a member of the tap, so it has to be unlinked before the tap is
        // deleted.
        taps.remove(item);
        delete static_cast<QV_Effect_Deline_Group_Delay*>(item->data);
        ++removed;
    }
    // The current tap was among those deleted, and the pointer would otherwise dangle.
    currentTap = nullptr;
    return removed;
}

// The delay memory has no initializer of its own; without this the first taps would read
// indeterminate samples.
QV_Effect_Deline::QV_Effect_Deline() { reset(); }

QV_Effect_Deline::~QV_Effect_Deline()
{
    while (groups.count) {
        QV_Chain_Item* item = groups.first();
        groups.remove(item);
        // The group's destructor deletes its taps in turn.
        delete static_cast<QV_Effect_Deline_Group*>(item->data);
    }
}

// At a clock of 48000 a time of 0.5 s gives 24000 samples, and 2 s gives 96000, held at 65534.
// Truncation can cost a sample: 0.01 as a float lies slightly below 0.01, so it gives 479 and not
// 480. Negative times and NaN give 0.
int32_t QV_Effect_Deline::tapDelay(const QV_Effect_Deline_Group_Delay& tap, int32_t clock)
{
    const double time = tap.time;
    const int32_t d = QV_trunc_sat32(tap.timeInSamples ? time : clock * time);
    return d < 0 ? 0 : d > MAX_TAP_DELAY ? MAX_TAP_DELAY : d;
}

void QV_Effect_Deline::init()
{
    if (!input) return;
    const int32_t n = input->length();
    int32_t w = 0;
    int32_t g = 0;
    for (QV_Chain_Item* gi = groups.first(); gi != groups.end(); gi = gi->next) {
        QV_Effect_Deline_Group* group = static_cast<QV_Effect_Deline_Group*>(gi->data);
        // The room for the whole group is checked before its first word is written, so the table
        // never ends in a partial group. As a group takes at least 4 words, this also keeps g
        // within outputs.
        if (w + GROUP_WORDS + TAP_WORDS * group->taps.count > TABLE_WORDS) break;
        table[w++] = group->taps.count;
        for (QV_Chain_Item* ti = group->taps.first(); ti != group->taps.end(); ti = ti->next) {
            QV_Effect_Deline_Group_Delay* tap = static_cast<QV_Effect_Deline_Group_Delay*>(ti->data);
            tap->timeSlot = &table[w];
            table[w++] = tapDelay(*tap, clock);
            tap->amplitudeSlot = &table[w];
            table[w++] = tap->amplitude;
        }
        table[w++] = group->outputFactor;
        // A group writes the last n samples of its output; an output shorter than the
        // input block cannot take them, and the group then writes into the sink.
        int32_t* o = samples(group->output);
        const int32_t length = group->output ? group->output->length() : 0;
        const bool writes = o && length >= n;
        // With a block of 64 and an output of 256 samples, the group writes samples 192 to 255.
        outputs[g++] = writes ? o + (length - n) : &sink;
        table[w++] = writes ? 1 : 0;
        table[w++] = group->feedback;
    }
    builtWords = w;
    builtLength = n;
    initialized = true;
}

void QV_Effect_Deline::process()
{
    // Cleared even when there is no input, so the table and the sample pointers in it are not
    // reused for a later block.
    initialized = false;
    if (!input) return;
    const int32_t* x = samples(input);
    const int32_t length = input->length();
    // The output pointers were placed for builtLength samples, so a longer input must not run past
    // them. Before the first build builtLength is 0 and no samples are processed.
    const int32_t n = length < builtLength ? length : builtLength;
    QV_with_mode(mode, [&](auto m) {
        delayLineKernel<decltype(m)>(x, n, memory, position, table, builtWords, outputs);
    });
}

void QV_Effect_Deline::clockChanged() { initialized = false; }

// Position needs no reset, since a silent ring sounds the same from any starting point.
void QV_Effect_Deline::reset() { std::memset(memory, 0, sizeof memory); }

QV_value QV_Effect_Deline::m_i(QV_Effect_Deline* self, QV_value arg)
{
    self->initialized = false;
    return bufferOption(self, self->input, arg);
}

// An object selects a group, no argument creates one, and other values only report the current
// group. Creation is refused once the table has no room for 4 more words, and the reply is then
// the group that was already current.
QV_value QV_Effect_Deline::m_g(QV_Effect_Deline* self, QV_value arg)
{
    self->initialized = false;
    if (arg.kind == QV_KIND_OBJECT) {
        // Only a group of this delay line can become current.
        QV_Effect_Deline_Group* g = findEntry<QV_Effect_Deline_Group>(self->groups, arg.value.p);
        if (g) self->currentGroup = g;
    } else if (!arg.given() && self->tableLength + GROUP_WORDS <= TABLE_WORDS) {
        QV_Effect_Deline_Group* g = new QV_Effect_Deline_Group();
        self->groups.insert(&g->listEntry);
        self->currentGroup = g;
        self->tableLength += GROUP_WORDS;
    }
    return QV_value::ofObject(self->currentGroup);
}

QV_value QV_Effect_Deline::m_go(QV_Effect_Deline* self, QV_value arg)
{
    self->initialized = false;
    QV_Effect_Deline_Group* g = self->currentGroup;
    // The slot lies in the group, but the delay line is passed as its owner. The groups are
    // deleted before ~QV_Effect calls unbindAll, which works because that call does not read the
    // slots.
    return g ? bufferOption(self, g->output, arg) : QV_value::ofObject(nullptr);
}

QV_value QV_Effect_Deline::m_ga(QV_Effect_Deline* self, QV_value arg)
{
    self->initialized = false;
    QV_Effect_Deline_Group* g = self->currentGroup;
    if (!g) return QV_value::ofInt(0);
    // A factor of 1.0 becomes 8388607 and 0.5 becomes 4194303. Factors above 1 are accepted, up to
    // about 256, where the 32-bit range ends.
    if (arg.given()) g->outputFactor = scaledFactor(arg, 8388607.0);
    return QV_value::ofInt(g->outputFactor);
}

QV_value QV_Effect_Deline::m_gf(QV_Effect_Deline* self, QV_value arg)
{
    self->initialized = false;
    QV_Effect_Deline_Group* g = self->currentGroup;
    if (!g) return QV_value::ofInt(0);
    if (arg.given()) g->feedback = scaledFactor(arg, 8388607.0);
    return QV_value::ofInt(g->feedback);
}

QV_value QV_Effect_Deline::m_gc(QV_Effect_Deline* self, QV_value)
{
    self->initialized = false;
    // Clearing 3 taps gives 6 words back; the group keeps its own 4.
    if (self->currentGroup) self->tableLength -= TAP_WORDS * self->currentGroup->clearTaps();
    return QV_EMPTY;
}

QV_value QV_Effect_Deline::m_d(QV_Effect_Deline* self, QV_value arg)
{
    self->initialized = false;
    QV_Effect_Deline_Group* g = self->currentGroup;
    if (!g) return QV_value::ofObject(nullptr);
    if (arg.kind == QV_KIND_OBJECT) {
        // Only a tap of the current group can become its current tap.
        QV_Effect_Deline_Group_Delay* t = findEntry<QV_Effect_Deline_Group_Delay>(g->taps, arg.value.p);
        if (t) g->currentTap = t;
    } else if (!arg.given() && self->tableLength + TAP_WORDS <= TABLE_WORDS) {
        QV_Effect_Deline_Group_Delay* t = new QV_Effect_Deline_Group_Delay();
        g->taps.insert(&t->listEntry);
        g->currentTap = t;
        // The words are reserved when the tap is created, so init finds room for the whole tree.
        self->tableLength += TAP_WORDS;
    }
    return QV_value::ofObject(g->currentTap);
}

QV_value QV_Effect_Deline::m_dt(QV_Effect_Deline* self, QV_value arg)
{
    self->initialized = false;
    QV_Effect_Deline_Group_Delay* t = self->currentGroup ? self->currentGroup->currentTap : nullptr;
    if (!t) return QV_value::ofReal(0.0f);
    if (arg.given()) {
        t->time = arg.toReal();
        // The kind of the argument picks the unit: integer 2 means two samples, real 2.0 means two
        // seconds.
        t->timeInSamples = arg.kind == QV_KIND_INT;
    }
    return QV_value::ofReal(t->time);
}

QV_value QV_Effect_Deline::m_da(QV_Effect_Deline* self, QV_value arg)
{
    self->initialized = false;
    QV_Effect_Deline_Group_Delay* t = self->currentGroup ? self->currentGroup->currentTap : nullptr;
    if (!t) return QV_value::ofInt(0);
    // Without an argument the amplitude becomes 0, whereas -ga and -gf then only report.
    t->amplitude = arg.given() ? scaledFactor(arg, 2147483647.0) : 0;
    return QV_value::ofInt(t->amplitude);
}

QV_value QV_Effect_Deline::m_delete(QV_Effect_Deline* self, QV_value)
{
    delete self;
    return QV_EMPTY;
}

const QV_option QV_Effect_Deline_options[] = {
    QV_FACTORY(QV_Effect_Deline),
    QV_OPTION(QV_Effect_Deline, i),
    QV_OPTION(QV_Effect_Deline, g),
    QV_OPTION(QV_Effect_Deline, go),
    QV_OPTION(QV_Effect_Deline, ga),
    QV_OPTION(QV_Effect_Deline, gf),
    QV_OPTION(QV_Effect_Deline, gc),
    QV_OPTION(QV_Effect_Deline, d),
    QV_OPTION(QV_Effect_Deline, dt),
    QV_OPTION(QV_Effect_Deline, da),
    QV_OPTION(QV_Effect_Deline, delete),
    QV_base_entry(QV_Effect_options),
};
