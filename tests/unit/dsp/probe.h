#pragma once
// A test effect that records how the pipe calls it and what the buffer access gives it.
#include <cstdint>
#include <string>
#include <vector>

#include "qv/dsp/buffer.h"
#include "qv/dsp/effect.h"

class ProbeEffect : public QV_Effect {
public:
    QV_Buffer* buffer = nullptr;  // accessed once per process call
    int32_t add = 0;              // added to every sample it is handed
    bool initializes = true;      // false: init leaves initialized clear
    std::vector<std::string>* log = nullptr;
    std::string name;
    int32_t* lastSamples = nullptr;
    int processCalls = 0, initCalls = 0, resetCalls = 0;

    void process() override
    {
        ++processCalls;
        if (log) log->push_back(name);
        lastSamples = samples(buffer);
        if (!lastSamples) return;
        for (int32_t j = 0; j < buffer->length(); ++j) lastSamples[j] += add;
    }
    void init() override
    {
        ++initCalls;
        if (initializes) initialized = true;
    }
    void reset() override { ++resetCalls; }
};
