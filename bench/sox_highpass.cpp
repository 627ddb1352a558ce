/*
 * Runs two libsox high-pass effects in series without building a libsox effects chain. The
 * constructor starts both, and process passes the first one's output through between_ into the
 * second. Both pointers must be non-null before process is called, which ready() tells, because
 * flow dereferences them unchecked.
 */
#include "sox_highpass.h"

#include <sox.h>

#include <string>

namespace {

sox_effect_t* start(std::vector<std::string> args, double rate)
{
    // The static runs sox_init once, at the first call; a failure is remembered, so later calls
    // return null too.
    static const bool initialised = sox_init() == SOX_SUCCESS;
    if (!initialised) return nullptr;
    sox_effect_t* e = sox_create_effect(sox_find_effect("highpass"));
    if (!e) return nullptr;
    e->flows = 1;  // one mono flow, as a chain would set it up
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    sox_signalinfo_t signal = {};
    signal.rate = rate;
    signal.channels = 1;
    signal.precision = 32;
    signal.length = SOX_UNKNOWN_LEN;
    e->in_signal = signal;
    e->out_signal = signal;
    if (sox_effect_options(e, static_cast<int>(argv.size()), argv.data()) != SOX_SUCCESS ||
        e->handler.start(e) != SOX_SUCCESS) {
        sox_delete_effect(e);
        return nullptr;
    }
    return e;
}

void flow(sox_effect_t* e, const int32_t* in, int32_t* out, size_t n)
{
    // The handler takes these counts as the room available and overwrites them with what it used;
    // the results are dropped.
    size_t taken = n, given = n;
    e->handler.flow(e, in, out, &taken, &given);
}

}  // namespace

SoxHighpass::SoxHighpass(double rate, double cutoff)
{
    const std::string f = std::to_string(cutoff);
    first_ = start({"-1", f}, rate);
    second_ = start({f, "1q"}, rate);
}

SoxHighpass::~SoxHighpass()
{
    if (first_) sox_delete_effect(first_);
    if (second_) sox_delete_effect(second_);
}

void SoxHighpass::process(const int32_t* in, int32_t* out, size_t n)
{
    if (between_.size() < n) between_.resize(n);
    flow(first_, in, between_.data(), n);
    flow(second_, between_.data(), out, n);
}
