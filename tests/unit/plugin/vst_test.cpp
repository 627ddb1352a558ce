// The VST 2 adapter as a host sees it through the effect record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "plugin/identity.h"
#include "plugin_host.h"
#include "qv/dsp/filters.h"
#include "qv/dsp/soundpipe.h"
#include "qv/gfx/wid/knob.h"
#include "qv/gfx/wid/text.h"

namespace {

// The phase starts at zero, so the first sample is always 0. The default amplitude of 0.5 is the
// figure the response test divides by, so changing one means changing the other.
std::vector<float> tone(double hertz, int frames, double amplitude = 0.5, int rate = 44100)
{
    std::vector<float> out(frames);
    for (int i = 0; i < frames; ++i)
        out[i] = static_cast<float>(amplitude * std::sin(2 * 3.14159265358979 * hertz * i / rate));
    return out;
}

// Only the second half of the signal is scanned, which keeps a filter's start-up transient out of
// the result: for 44100 frames the search begins at frame 22050. An empty signal gives 0.
double settledPeak(const std::vector<float>& signal)
{
    double peak = 0;
    for (size_t i = signal.size() / 2; i < signal.size(); ++i)
        peak = std::max(peak, std::fabs(static_cast<double>(signal[i])));
    return peak;
}

// The knob value the host and the filters see.
float frequencyOf(PluginHost& host)
{
    // The parameter hands out its float as a raw 32-bit pattern. Copying the bytes recovers the
    // value, where a numeric conversion of the integer would give an unrelated large number.
    const int32_t bits = host.app().frequency.bits();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Models what a sample becomes on its way through a signed fixed-point format with 30 fraction
// bits, so that the audio tests can compare outputs exactly instead of within a tolerance.
float q30(float x)
{
    // NaN has to be caught before the clamp: std::min(1.0f, NaN) returns 1.0f, so a NaN would
    // otherwise come out as full scale rather than silence.
    x = x != x ? 0.0f : std::max(-1.0f, std::min(1.0f, x));
    // 1073741824 is 2^30. Scaling by a power of two is exact here, so the truncation towards zero
    // is the only loss: 1e-12 scales to about 0.001 and becomes 0.
    return std::trunc(x * 1073741824.0f) / 1073741824.0f;
}

TEST(VstEntry, AsksTheHostVersionThenSizesTheEditor)
{
    PluginHost host;
    ASSERT_NE(host.effect, nullptr);
    // Stops the test before calls[0] and calls[1] are read from a log that may be too short.
    ASSERT_GE(PluginHost::calls.size(), 2u);
    EXPECT_EQ(PluginHost::calls[0].opcode, audioMasterVersion);
    EXPECT_EQ(PluginHost::calls[1].opcode, audioMasterSizeWindow);
    // The size request carries the width in index and the height in value, the same 210 by 236
    // that effEditGetRect reports as right and bottom.
    EXPECT_EQ(PluginHost::calls[1].index, 210);
    EXPECT_EQ(PluginHost::calls[1].value, 236);
}

TEST(VstEntry, AHostWithoutAVersionGetsNoEffect)
{
    PluginHost::answerVersion = 0;
    EXPECT_EQ(VSTPluginMain(PluginHost::callback), nullptr);
    EXPECT_EQ(VSTPluginMain(nullptr), nullptr);
}

TEST(VstEntry, RecordCarriesTheIdentity)
{
    PluginHost host;
    const AEffect* e = host.effect;
    EXPECT_EQ(e->magic, 0x56737450);
    EXPECT_EQ(e->numPrograms, 1);
    EXPECT_EQ(e->numParams, 2);
    EXPECT_EQ(e->numInputs, 1);
    EXPECT_EQ(e->numOutputs, 2);
    // Equality, not a bit test: a further capability flag added to the adapter fails here.
    EXPECT_EQ(e->flags, effFlagsHasEditor | effFlagsCanReplacing);
    EXPECT_EQ(e->uniqueID, 0x34326264);
    // The ID is compared as it lies in memory. On a little-endian machine 0x34326264 is stored as
    // 64 62 32 34, which reads "db24".
    EXPECT_EQ(std::memcmp(&e->uniqueID, "db24", 4), 0);
    EXPECT_FLOAT_EQ(e->ioRatio, 1.0f);
    EXPECT_NE(e->process, nullptr);
    EXPECT_NE(e->processReplacing, nullptr);
}

TEST(VstRequests, IdentityStringsAndDefaults)
{
    PluginHost host;
    // Long enough for the longest answer, the product string of 50 characters and its terminator.
    char text[64];
    struct {
        VstInt32 opcode;
        const char* expected;
    } strings[] = {
        {effGetEffectName, "3-rd order Butterworth high-pas"},  // 31 characters in 32 bytes
        {effGetVendorString, QV_maker_address},
        {effGetProductString, "www.vornaudio.net 3-rd order Butterworth high-pass"},
    };
    for (const auto& s : strings) {
        // Filling with 'x' makes sure that the terminator found by the comparison was written by
        // the adapter.
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(host.dispatch(s.opcode, 0, 0, text), 1);
        EXPECT_STREQ(text, s.expected);
    }
    EXPECT_EQ(host.dispatch(effGetVendorVersion), 1000);
    EXPECT_EQ(host.dispatch(effGetPlugCategory), 1);
    EXPECT_EQ(host.dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(host.dispatch(effCanDo, 0, 0, const_cast<char*>("receiveVstMidiEvent")), 0);
    EXPECT_EQ(host.dispatch(effCanDo), 0);
    EXPECT_EQ(host.dispatch(effGetProgram), 0);
    // Program 5 lies beyond the single program the record declares. The request is accepted
    // without effect, and the current program stays 0.
    host.dispatch(effSetProgram, 0, 5);
    EXPECT_EQ(host.dispatch(effGetProgram), 0);
    EXPECT_EQ(host.dispatch(9999), 0);
}

TEST(VstRequests, ProgramNames)
{
    PluginHost host;
    char name[32];
    std::memset(name, 'x', sizeof name);
    host.dispatch(effGetProgramName, 0, 0, name);
    EXPECT_STREQ(name, "Default program");
    // The name has 15 characters, so bytes 15 to 23 must be zero while byte 24 keeps its 'x': the
    // adapter clears exactly 24 bytes, no more than that.
    for (int i = 15; i < 24; ++i) EXPECT_EQ(name[i], 0) << i;
    EXPECT_EQ(name[24], 'x');
    host.dispatch(effSetProgramName, 0, 0, const_cast<char*>("other"));
    std::memset(name, 'x', sizeof name);
    // The index is not checked against the number of programs: 7 still succeeds and gives the one
    // name, which the rename just before has not changed.
    EXPECT_EQ(host.dispatch(effGetProgramNameIndexed, 7, 0, name), 1);
    EXPECT_STREQ(name, "Default program");
}

TEST(VstRequests, ChunksAreNotOffered)
{
    PluginHost host;
    // Starts as a non-null pointer, so the null found afterwards proves that the adapter wrote to
    // it.
    void* data = &host;
    EXPECT_EQ(host.dispatch(effGetChunk, 0, 0, &data), 0);
    EXPECT_EQ(data, nullptr);
    char block[12] = {};
    // The answer is the byte count passed in, although effGetChunk offers nothing to restore.
    EXPECT_EQ(host.dispatch(effSetChunk, 0, sizeof block, block), 12);
    EXPECT_EQ(host.dispatch(effGetChunk), 0);
}

TEST(VstRequests, EditorRectangleIsTheEditorSizeSharedByAllInstances)
{
    PluginHost one, two;
    ERect* a = nullptr;
    ERect* b = nullptr;
    EXPECT_EQ(one.dispatch(effEditGetRect, 0, 0, &a), 1);
    EXPECT_EQ(two.dispatch(effEditGetRect, 0, 0, &b), 1);
    ASSERT_NE(a, nullptr);
    // Comparing addresses, not contents: both instances give out one rectangle, so a change made
    // through either pointer would show in the other.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->top, 0);
    EXPECT_EQ(a->left, 0);
    EXPECT_EQ(a->bottom, 236);
    EXPECT_EQ(a->right, 210);
    EXPECT_EQ(one.dispatch(effEditGetRect), 0);
}

struct TextCase {
    VstInt32 opcode;
    VstInt32 index;
    const char* expected;
};

// Each answer owns eight bytes of the host's buffer. "Frequency" is cut to "Frequen" to leave room
// for the terminator, and an index outside 0 and 1 still clears all eight, so the host never shows
// stale text.
TEST(VstParameters, TextsAreCutToSevenCharactersInEightClearedBytes)
{
    PluginHost host;
    const TextCase table[] = {
        {effGetParamName, 0, "State"},     {effGetParamDisplay, 0, "On"},
        {effGetParamLabel, 0, "On/Off"},   {effGetParamName, 1, "Frequen"},
        {effGetParamDisplay, 1, "239.48"}, {effGetParamLabel, 1, "Hz"},
        {effGetParamName, 2, ""},          {effGetParamDisplay, -1, ""},
        {effGetParamLabel, 1000, ""},
    };
    for (const TextCase& c : table) {
        char text[24];
        std::memset(text, 'x', sizeof text);
        host.dispatch(c.opcode, c.index, 0, text);
        EXPECT_STREQ(text, c.expected) << c.opcode << " " << c.index;
        // For "Frequen" this checks only byte 7, for an empty text all eight bytes. Byte 8 below
        // is the first one the adapter must leave alone.
        for (int i = static_cast<int>(std::strlen(c.expected)); i < 8; ++i) EXPECT_EQ(text[i], 0);
        EXPECT_EQ(text[8], 'x');
    }
    host.effect->setParameter(host.effect, 0, 0.0f);
    char text[8];
    host.dispatch(effGetParamDisplay, 0, 0, text);
    EXPECT_STREQ(text, "Off");
    // Nothing is compared: the step passes if a null buffer is survived.
    host.dispatch(effGetParamDisplay, 0, 0, nullptr);
}

TEST(VstParameters, HostValuesMapOntoTheParameters)
{
    PluginHost host;
    AEffect* e = host.effect;
    // The host value x is linear in the knob, 20 + 9980x, so 0.14829659 is a knob value of 1500.
    // The filter frequency follows the square, 20 + 9980x², which gives 239.479 Hz for the same x.
    EXPECT_FLOAT_EQ(e->getParameter(e, 1), 0.14829659f);
    EXPECT_EQ(e->getParameter(e, 0), 1.0f);

    // Exactly 0.5 still means off, and the switch reads back as 0, not as the value the host sent.
    // The next value, just above 0.5, turns it on.
    e->setParameter(e, 0, 0.5f);
    EXPECT_EQ(host.app().state.bits(), 0);
    EXPECT_EQ(e->getParameter(e, 0), 0.0f);
    e->setParameter(e, 0, 0.5000001f);
    EXPECT_EQ(host.app().state.bits(), 1);

    e->setParameter(e, 1, 0.5f);
    EXPECT_FLOAT_EQ(frequencyOf(host), 5010.0f);
    // The filters follow at the start of the next block, the widgets in the editor's idle.
    auto* bapass = static_cast<QV_Effect_Bapass*>(host.app().objects[QV_Application::BAPASS]);
    // Setting the parameter alone must not touch the filter. It moves to 20 + 9980 · 0.25 = 2515
    // only when a block is processed, here one of 16 silent frames.
    EXPECT_FLOAT_EQ(bapass->frequency, 239.47897f);
    host.processLeft(std::vector<float>(16));
    EXPECT_FLOAT_EQ(bapass->frequency, 2515.0f);
    host.app().follow();
    EXPECT_STREQ(host.app().readout, "2515 Hz");
    auto* knob = static_cast<QV_Wid_Knob*>(host.app().widgets[QV_Application::KNOB]);
    // Half of 264, the middle frame of a 265-frame turn.
    EXPECT_EQ(knob->frame, 132);
    EXPECT_FLOAT_EQ(e->getParameter(e, 1), 0.5f);
}

struct BadValue {
    float host;
    float knob;
};

TEST(VstParameters, OddHostValuesAreClampedOrIgnored)
{
    PluginHost host;
    AEffect* e = host.effect;
    const BadValue table[] = {
        {std::numeric_limits<float>::quiet_NaN(), 1500.0f},
        {std::numeric_limits<float>::infinity(), 10000.0f},
        {-std::numeric_limits<float>::infinity(), 20.0f},
        {7.0f, 10000.0f},
        {-0.25f, 20.0f},
    };
    for (const BadValue& b : table) {
        // Puts the knob back to 1500 before each odd value. Without it the NaN row could not show
        // that the value is ignored rather than clamped to an end.
        e->setParameter(e, 1, 0.14829659f);
        e->setParameter(e, 1, b.host);
        EXPECT_NEAR(frequencyOf(host), b.knob, 0.01f) << b.host;
        const float x = e->getParameter(e, 1);
        // A NaN fails both comparisons, so this also proves that the value read back is a number.
        EXPECT_TRUE(x >= 0.0f && x <= 1.0f) << b.host;
    }
    e->setParameter(e, 0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(host.app().state.bits(), 1);
    e->setParameter(e, 0, -3.0f);
    EXPECT_EQ(host.app().state.bits(), 0);

    for (VstInt32 index : {-1, 2, 3, 1000, std::numeric_limits<VstInt32>::min()}) {
        e->setParameter(e, index, 0.9f);
        EXPECT_EQ(e->getParameter(e, index), 0.0f) << index;
    }
    // The off state comes from the -3 above and the 20 Hz from the last table row. A new last row
    // with another knob value would change the second expectation.
    EXPECT_EQ(host.app().state.bits(), 0);
    EXPECT_FLOAT_EQ(frequencyOf(host), 20.0f);
}

TEST(VstAudio, SwitchedOffOutputIsTheClampedInputInQ30OnBothChannels)
{
    PluginHost host;
    host.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    host.effect->setParameter(host.effect, 0, 0.0f);
    // An amplitude of 1.7 pushes much of the tone past full scale, so the clamp is tried on
    // ordinary samples as well as on the five planted ones.
    std::vector<float> in = tone(440, 1000, 1.7);
    in[3] = 1.5f;
    in[4] = -1.5f;
    in[5] = std::numeric_limits<float>::quiet_NaN();
    in[6] = std::numeric_limits<float>::infinity();
    in[7] = 1e-12f;
    std::vector<float> left, right;
    host.process(in, 1000, &left, &right);  // the switch fades over this block
    host.process(in, 1000, &left, &right);
    for (size_t i = 0; i < in.size(); ++i) {
        ASSERT_EQ(left[i], q30(in[i])) << i;
        ASSERT_EQ(right[i], q30(in[i])) << i;
    }
    // Literal results, so that a mistake in q30 cannot hide the same mistake in the adapter.
    EXPECT_EQ(left[3], 1.0f);
    EXPECT_EQ(left[4], -1.0f);
    EXPECT_EQ(left[5], 0.0f);
    EXPECT_EQ(left[7], 0.0f);
}

TEST(VstAudio, AHostBlockIsCutIntoPiecesOfAtMost512Frames)
{
    PluginHost host;
    host.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    std::vector<float> left, right;
    host.process(tone(300, 1000), 1000, &left, &right);
    // 1000 frames are cut into 512 and 488, and the pipe still holds the length of the last piece.
    EXPECT_EQ(host.app().pipe()->blockLength, 488);
    EXPECT_EQ(left, right);
}

TEST(VstAudio, OutputDoesNotDependOnTheHostBlockSize)
{
    const std::vector<float> in = tone(700, 5000);
    std::vector<float> reference;
    {
        PluginHost host;
        host.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
        reference = host.processLeft(in, 512);
    }
    // 511 and 513 lie on either side of the internal limit, 1 makes 5000 calls and 5000 makes one.
    // Each size gets a new host because filter state carries over from block to block, and the
    // outputs must match exactly.
    for (int block : {1, 7, 64, 511, 513, 1000, 4096, 5000}) {
        PluginHost host;
        host.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
        EXPECT_EQ(host.processLeft(in, block), reference) << block;
    }
}

TEST(VstAudio, ThirdOrderHighPassResponse)
{
    PluginHost host;
    host.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    // The filter frequency that belongs to the default knob value of 1500.
    const double cutoff = 239.47897;
    struct {
        double hertz;
        double low, high;
    } table[] = {
        {cutoff / 4, 0.0, 0.03},   // 18 dB per octave: 1/sqrt(1 + 4^6)
        {cutoff / 2, 0.08, 0.17},  // 1/sqrt(1 + 2^6) = 0.124
        {cutoff, 0.6, 0.8},        // -3 dB
        {cutoff * 4, 0.97, 1.02},
        {5000, 0.97, 1.02},
    };
    for (const auto& t : table) {
        // Opening clears the graph, so the tail of the previous tone cannot leak into this
        // measurement.
        host.dispatch(effOpen);
        const double gain = settledPeak(host.processLeft(tone(t.hertz, 44100))) / 0.5;
        EXPECT_GT(gain, t.low) << t.hertz;
        EXPECT_LT(gain, t.high) << t.hertz;
    }
}

TEST(VstAudio, ProcessingBeforeAnySampleRateAlreadyFilters)
{
    PluginHost host;
    // 40 Hz is about a sixth of the default cutoff, so a third-order slope leaves roughly 0.5 ·
    // 0.167³ = 0.002. An unfiltered tone would peak at 0.5.
    EXPECT_LT(settledPeak(host.processLeft(tone(40, 22050))), 0.02);
    auto* hipass = static_cast<QV_Effect*>(host.app().objects[QV_Application::HIPASS]);
    EXPECT_EQ(hipass->clock, 44100);
}

TEST(VstAudio, SampleRateReachesEveryEffectAndOddRatesAreIgnored)
{
    PluginHost host;
    for (float rate : {std::numeric_limits<float>::quiet_NaN(), -48000.0f, 0.0f, 1e30f})
        host.dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    // Fractions are dropped, not rounded: 96000.9 becomes 96000.
    host.dispatch(effSetSampleRate, 0, 0, nullptr, 96000.9f);
    EXPECT_EQ(host.app().sampleRate, 96000);
    QV_Soundpipe* pipe = host.app().pipe();
    // Counting guards the loop itself: with an empty chain the clock checks would pass without
    // having looked at anything.
    int effects = 0;
    for (QV_Chain_Item* i = pipe->effects.first(); i != pipe->effects.end(); i = i->next, ++effects)
        EXPECT_EQ(static_cast<QV_Effect*>(i->data)->clock, 96000);
    EXPECT_EQ(effects, 4);
}

TEST(VstAudio, OpenSilencesTheGraph)
{
    PluginHost host;
    host.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    host.processLeft(tone(1000, 3000, 0.9));
    host.dispatch(effOpen);
    // A second open in a row must leave the graph just as silent.
    host.dispatch(effOpen);
    const std::vector<float> out = host.processLeft(std::vector<float>(256, 0.0f));
    for (float y : out) ASSERT_EQ(y, 0.0f);
}

TEST(VstAudio, EmptyBlocksAndSharedBuffers)
{
    PluginHost host;
    float buffer[8] = {0.25f, 0.5f, -0.5f, 1.0f, 0, 0, 0, 0};
    float left[8], right[8];
    // The left output begins as a copy of the input, so any write made for a block of 0 or -4
    // frames shows up in the comparison.
    std::memcpy(left, buffer, sizeof left);
    float* inputs[1] = {buffer};
    float* outputs[2] = {left, right};
    host.effect->processReplacing(host.effect, inputs, outputs, 0);
    host.effect->processReplacing(host.effect, inputs, outputs, -4);
    EXPECT_EQ(std::memcmp(left, buffer, sizeof left), 0);
    // A missing input array, and below it a missing right channel, only have to be survived; no
    // output is compared.
    host.effect->processReplacing(host.effect, nullptr, outputs, 8);
    float* missing[2] = {left, nullptr};
    host.effect->processReplacing(host.effect, inputs, missing, 8);

    // The host hands the same buffer in and out.
    host.effect->setParameter(host.effect, 0, 0.0f);
    std::vector<float> signal = tone(500, 2048);
    for (int pass = 0; pass < 2; ++pass) {  // the first pass fades the switch
        // Copied afresh for each pass because processing overwrites it. The expected values come
        // from the untouched signal, so input overwritten before it was read would be noticed.
        std::vector<float> shared = signal, other(signal.size());
        float* in[1] = {shared.data()};
        float* out[2] = {shared.data(), other.data()};
        host.effect->processReplacing(host.effect, in, out, static_cast<VstInt32>(shared.size()));
        if (pass == 0) continue;
        for (size_t i = 0; i < shared.size(); ++i) ASSERT_EQ(shared[i], q30(signal[i])) << i;
    }
}

}  // namespace
