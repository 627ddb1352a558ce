#pragma once
// A sound pipe for effect tests: buffers and effects created by command while it is
// current join it, and everything left in it is deleted with it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qv/core/command.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/effect.h"
#include "qv/dsp/soundpipe.h"

// The out-pointer for a query inside a command whose answer a test does not need
// ("-g" and "-d" without a value answer the new group or tap).
inline void* const skip = nullptr;

class FxPipe {
public:
    explicit FxPipe(int32_t block)
    {
        EXPECT_EQ(QV_Soundpipe::current, nullptr);
        EXPECT_EQ(QV_command("QV_Soundpipe -bl %i", &pipe, block), QV_OK);
    }

    ~FxPipe()
    {
        while (pipe->effects.count) delete static_cast<QV_Effect*>(pipe->effects.first()->data);
        while (pipe->buffers.count) delete static_cast<QV_Buffer*>(pipe->buffers.first()->data);
        if (QV_Soundpipe::current == pipe) QV_Soundpipe::current = nullptr;
        delete pipe;
    }

    FxPipe(const FxPipe&) = delete;
    FxPipe& operator=(const FxPipe&) = delete;

    // A buffer that follows the pipe's block length, or one of its own length.
    QV_Buffer* buffer(int32_t length = QV_Buffer::FOLLOW_PIPE)
    {
        QV_Buffer* b = nullptr;
        EXPECT_EQ(QV_command("QV_Buffer -l %i", &b, length), QV_OK);
        return b;
    }

    // Creates an effect by a command whose first out-pointer is the new effect.
    template <class... Args>
    QV_Effect* effect(const char* command, Args... args)
    {
        QV_Effect* e = nullptr;
        EXPECT_EQ(QV_command(command, &e, args...), QV_OK) << command;
        return e;
    }

    // Sets every effect's clock, as the plug-in adapter does.
    void clock(int32_t hz)
    {
        for (QV_Chain_Item* i = pipe->effects.first(); i != pipe->effects.end(); i = i->next)
            QV_command("QV_Effect %o -clock %i", i->data, hz);
    }

    void run(int blocks = 1)
    {
        for (int b = 0; b < blocks; ++b) pipe->process();
    }

    // Runs the signal through block by block: each block is copied into in before the
    // run and out is collected after it.
    std::vector<int32_t> stream(QV_Buffer* in, QV_Buffer* out, const std::vector<int32_t>& signal)
    {
        std::vector<int32_t> result;
        const int32_t n = pipe->blockLength;
        for (size_t start = 0; start + n <= signal.size(); start += n) {
            for (int32_t j = 0; j < n; ++j) in->main[j] = signal[start + j];
            pipe->process();
            result.insert(result.end(), out->main, out->main + out->length());
        }
        return result;
    }

    QV_Soundpipe* pipe = nullptr;
};

inline std::vector<int32_t> samplesOf(const QV_Buffer* b) { return std::vector<int32_t>(b->main, b->main + b->length()); }

inline void fill(QV_Buffer* b, const std::vector<int32_t>& v)
{
    for (size_t j = 0; j < v.size() && j < static_cast<size_t>(b->length()); ++j) b->main[j] = v[j];
}

// A square wave of the given period (half high, half low) and amplitude.
inline std::vector<int32_t> square(size_t length, int32_t period, int32_t amplitude)
{
    std::vector<int32_t> v(length);
    for (size_t j = 0; j < length; ++j) v[j] = static_cast<int32_t>(j % period) < period / 2 ? amplitude : -amplitude;
    return v;
}

// Upward zero crossings (from below 0 to 0 or above) in [from, to).
inline int upwardCrossings(const std::vector<int32_t>& v, size_t from, size_t to)
{
    int count = 0;
    for (size_t j = from + 1; j < to && j < v.size(); ++j) count += v[j - 1] < 0 && v[j] >= 0;
    return count;
}
