#pragma once
// The base of every processing object: its place in a sound pipe, its output mode, its
// own sample clock and its on/off switch, carried out by the pipe.
//
// Writing an effect: derive from QV_Effect, keep the buffers as QV_Buffer pointers set by
// the effect's options, and in process() take every sample pointer through samples()
// (output first, then inputs, as the effect's arithmetic states), take the sample count
// from runLength(), then run one kernel chosen by mode (qv/dsp/mode.h). Derive
// coefficients in clockChanged(), clear the signal state in reset(), and call the
// class's own reset() at the end of its constructor.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "qv/core/api.h"
#include "qv/core/chain.h"
#include "qv/core/object.h"
#include "qv/core/options.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/mode.h"

class QV_Soundpipe;

// What effects keep apart: settings written by other threads and state the audio thread
// writes on every block, on different cache lines, so neither slows the other.
constexpr size_t QV_CACHE_LINE = 64;

class QV_Effect : public QV_Object {
public:
    QV_Chain_Item pipeItem;   // in the effect chain of the pipe joined at creation
    bool initialized = false;
    int32_t mode = QV_MODE_SET;
    int32_t clock = 0;        // Hz
    bool onState = true;      // written only by the pipe's run
    bool onRequest = true;    // written by the on option
    QV_Soundpipe* pipe = nullptr;
    // Set by the pipe for the effect's call in one run: 0 steady, +1 being switched on,
    // -1 being switched off. The buffer access reads it.
    int32_t switching = 0;

    QV_Effect();
    ~QV_Effect() override;

    virtual void process();
    virtual void init();
    virtual void clockChanged();
    virtual void reset();

    // For the pipe's one-pass rule (QV_Soundpipe::process): the one buffer the effect
    // reads and the one it writes, when it has one of each; null otherwise.
    virtual QV_Buffer* source() const { return nullptr; }
    virtual QV_Buffer* target() const { return nullptr; }
    // Runs this effect and then next over the block in one loop, with the same result as
    // one after the other, when the effect has a joint kernel for next; returns false,
    // having done nothing, otherwise.
    virtual bool processWith(QV_Effect* next);
    // For the same rule: whether the effect's whole work is a copy of its source onto its
    // target, sample for sample (mode set, no strides), and whether it writes every such
    // sample of its target from its source alone, whatever the target held. A copy just
    // before an effect that overwrites it on the same buffers is not run.
    virtual bool copiesSourceToTarget() const { return false; }
    virtual bool overwritesTarget() const { return false; }

protected:
    // The samples of a buffer for this run (null for a null buffer or one without
    // storage), through the buffer access operation.
    int32_t* samples(QV_Buffer* buffer) const
    {
        // A steady run on a buffer no switching effect has had in this run: its samples,
        // without the call.
        if (buffer && buffer->main && (switching | buffer->handout) == 0) return buffer->main;
        return QV_Buffer::access(this, buffer);
    }

    // The sample count of one run: the length of the buffer the effect counts by, never
    // more than any other buffer it touches holds; 0 when one of them is not set.
    static int32_t runLength(std::initializer_list<const QV_Buffer*> touched)
    {
        int32_t n = INT32_MAX;
        for (const QV_Buffer* b : touched) {
            const int32_t m = b ? b->length() : 0;
            n = m < n ? m : n;
        }
        return touched.size() ? n : 0;
    }

    // Store and report for an option that names a buffer (-i, -o, ...) in a slot of the
    // owner: given an argument, its value is kept as the buffer whatever the kind, when it
    // is a buffer or null; any other object is refused and the setting stays. Deleting the
    // buffer later clears the slot (QV_Buffer::bind).
    static QV_value bufferOption(const QV_Effect* owner, QV_Buffer*& slot, const QV_value& arg)
    {
        if (arg.given()) QV_Buffer::bind(owner, slot, arg.value.p);
        return QV_value::ofObject(slot);
    }
    // Whether bufferOption keeps the argument (a buffer, or null): for options that do more.
    static bool namesBuffer(const QV_value& arg) { return !arg.value.p || QV_Buffer::alive(arg.value.p); }

public:
    static QV_value m_before(QV_Effect* self, QV_value arg);
    static QV_value m_mode(QV_Effect* self, QV_value arg);
    static QV_value m_clock(QV_Effect* self, QV_value arg);
    static QV_value m_on(QV_Effect* self, QV_value arg);
    static QV_value m_delete(QV_Effect* self, QV_value arg);
};

QV_API extern const QV_option QV_Effect_options[];

// Exported for code built against the framework; nothing here reads or writes it.
QV_API extern int32_t procfreq;
