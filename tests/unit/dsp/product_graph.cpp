/*
 * Builds a filter graph by command and feeds sample vectors through it in blocks. The input goes
 * through a copy and a high-pass into one buffer, a band-pass is subtracted there, and a last copy
 * takes the result to the output buffer. The order of creation in the constructor is the running
 * order, so its lines cannot be swapped freely.
 */
#include "product_graph.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "qv/core/command.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/effect.h"
#include "qv/dsp/soundpipe.h"

// The same seed gives the same noise. An amplitude of 0.5 stays within 536870912 either way; above
// 2 the values would not fit into int32_t.
std::vector<int32_t> noise(size_t n, double amplitude, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> d(-amplitude, amplitude);
    std::vector<int32_t> v(n);
    for (int32_t& x : v) x = static_cast<int32_t>(d(random) * FULL);
    return v;
}

ProductGraph::ProductGraph(int32_t clock, bool apart)
{
    int32_t answer = 0;
    QV_command("QV_Soundpipe -bl %i -b", &pipe, 512, &answer);
    QV_command("QV_Buffer -t %o", &bufI, "buf_i");
    QV_command("QV_Buffer -t %o", &lpf, "lpf_buffer");
    QV_command("QV_Effect_Copy -i %o -o %o", &copyIn, bufI, lpf);
    QV_command("QV_Effect_Hipass -i %o -o %o", &hipass, bufI, lpf);
    if (apart) {
        QV_command("QV_Buffer", &spare);
        QV_command("QV_Effect_Zero -o %o", &between, spare);
    }
    QV_command("QV_Effect_Bapass -i %o -o %o -q .618 -mode sub", &bapass, bufI, lpf);
    QV_command("QV_Buffer -t %o", &bufO, "buf_o");
    QV_command("QV_Effect_Copy -i %o -o %o", &copyOut, lpf, bufO);
    // Closes the bracket, so that objects a test makes later do not join this pipe.
    QV_command("QV_Soundpipe %o -e", pipe, &answer);
    for (QV_Effect* e : {copyIn, hipass, bapass, copyOut}) QV_command("QV_Effect %o -clock %i", e, clock);
    setCutoff(1500.0f);
}

ProductGraph::~ProductGraph()
{
    // Effects go before the buffers they use, and the pipe last. Spare and between are null unless
    // apart was set.
    for (void* o : {static_cast<void*>(copyIn), static_cast<void*>(copyOut), static_cast<void*>(bapass),
                    static_cast<void*>(hipass), static_cast<void*>(between), static_cast<void*>(spare),
                    static_cast<void*>(lpf), static_cast<void*>(bufO), static_cast<void*>(bufI),
                    static_cast<void*>(pipe)})
        if (o) QV_command("%o -delete", o);
}

void ProductGraph::setCutoff(float hz)
{
    QV_command("%o -f %f", hipass, static_cast<double>(hz));
    QV_command("%o -f %f", bapass, static_cast<double>(hz));
}

void ProductGraph::setOn(bool on)
{
    QV_command("QV_Effect %o -on %i", hipass, on ? 1 : 0);
    QV_command("QV_Effect %o -on %i", bapass, on ? 1 : 0);
}

std::vector<int32_t> ProductGraph::run(const std::vector<int32_t>& input, int32_t block)
{
    std::vector<int32_t> output(input.size());
    // The last piece may be shorter: 1000 samples in blocks of 512 run as 512 and 488. A block
    // must be greater than 0, or the loop would not advance.
    for (size_t p = 0; p < input.size(); p += static_cast<size_t>(block)) {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(block), input.size() - p));
        std::memcpy(bufI->main, input.data() + p, sizeof(int32_t) * n);
        pipe->setBlockLength(n);
        pipe->process();
        std::memcpy(output.data() + p, bufO->main, sizeof(int32_t) * n);
    }
    return output;
}

// Squares the knob's position within its range, which gives low cutoffs more room. A value of 1500
// is at about 0.148, squared 0.022, and so yields about 239.5 Hz.
float knobCutoff(float v)
{
    const float mn = 20.0f, mx = 10000.0f;
    const float t = (v - mn) / (mx - mn);
    const float t2 = t * t;
    return mn + (mx - mn) * t2;
}
