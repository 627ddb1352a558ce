#pragma once
// The filtering of a render: every channel of a libsndfile stream through a plug-in
// instance of its own (the product's graph is mono), run as a VST 2 host runs it, through
// the entry point and the effect record only.
#include <sndfile.h>

#include <functional>

struct FilterSettings {
    bool off = false;
    double cutoff = -1;  // host value 0..1, or -1 for the plug-in's own default
    double rate = 0;     // the rate told to the plug-in; 0 for the stream's own
    long block = 512;    // frames per processing call
};

enum class FilterResult { done, stopped, noPlugin, readFailed, writeFailed };

// Called after each block with the frames done so far; false stops the render there.
using FilterProgress = std::function<bool(sf_count_t framesDone)>;

// Reads `in` (described by inInfo) to its end, filters it and writes it to `out`, which
// has in's channel count. `stopped` when progress said so, else `done` or what failed
// (sf_strerror of the stream tells why).
FilterResult filterStream(SNDFILE* in, const SF_INFO& inInfo, SNDFILE* out, const FilterSettings& settings,
                          const FilterProgress& progress);
