// Every text request writes inside the host's buffer of the conventional size, whatever the
// parameters hold; the cutoff shows in hertz and typed values set the parameters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plugin_host.h"

namespace abuse {
namespace {

// The size is the room the host provides, with the closing zero included.
struct TextRequest {
    const char* name;
    VstInt32 opcode;
    VstInt32 index;
    size_t size;
};

// EveryRequestStaysInsideItsBuffer picks entries 0 and 2 by position, so new rows belong at the
// end. The last two ask for parameters that do not exist: even then a zero must be written.
const TextRequest requests[] = {
    {"effect name", effGetEffectName, 0, 32},
    {"vendor", effGetVendorString, 0, 64},
    {"product", effGetProductString, 0, 64},
    {"program name", effGetProgramName, 0, 24},
    {"program name by index", effGetProgramNameIndexed, 0, 24},
    {"state name", effGetParamName, 0, 8},
    {"state label", effGetParamLabel, 0, 8},
    {"state display", effGetParamDisplay, 0, 8},
    {"cutoff name", effGetParamName, 1, 8},
    {"cutoff label", effGetParamLabel, 1, 8},
    {"cutoff display", effGetParamDisplay, 1, 8},
    {"no such parameter's display", effGetParamDisplay, 2, 8},
    {"no such parameter's name", effGetParamName, -1, 8},
};

const unsigned char kCanary = 0xA5;
// Writes up to this far past the end still land inside the vector, where they can be detected.
const size_t kCanaryBytes = 32;

// The text of a request into an exact-size buffer, checked for its zero and the canaries
// past its end.
std::string request(Instance& plugin, const TextRequest& r)
{
    // The canary fills the whole buffer and is not zero, so a zero found later must have been
    // written by the plug-in.
    std::vector<unsigned char> buffer(r.size + kCanaryBytes, kCanary);
    plugin.dispatch(r.opcode, r.index, 0, buffer.data());
    for (size_t i = r.size; i < buffer.size(); ++i)
        if (buffer[i] != kCanary) {
            // Only the first damaged byte is reported; i counts from the start of the buffer, so 8
            // is the first byte past an 8-byte one.
            ADD_FAILURE() << r.name << " wrote byte " << i << " of a " << r.size << "-byte buffer";
            break;
        }
    // The search stops at the size the host gave: a zero beyond it does not count.
    const void* zero = std::memchr(buffer.data(), 0, r.size);
    EXPECT_NE(zero, nullptr) << r.name << " left no zero in its buffer";
    // Without a zero inside the buffer the result is empty, as building a string would read on
    // past the end.
    return zero ? std::string(reinterpret_cast<const char*>(buffer.data())) : std::string();
}

void set(Instance& plugin, VstInt32 index, float value)
{
    plugin.effect()->setParameter(plugin.effect(), index, value);
}

class Texts : public ::testing::TestWithParam<PluginFile> {};

TEST_P(Texts, EveryRequestStaysInsideItsBuffer)
{
    Instance plugin(GetParam().path);
    struct Setting {
        float state, cutoff;
    } settings[] = {{1, 0.14829659f}, {0, 0}, {1, 1}, {0, 0.5f}, {1, 0.999f}, {1, 0.333f}};
    for (const Setting& s : settings) {
        set(plugin, 0, s.state);
        set(plugin, 1, s.cutoff);
        // The text itself is ignored here; request() makes the checks.
        for (const TextRequest& r : requests) request(plugin, r);
    }
    // These 31 characters and the zero fill the 32 bytes exactly, so the last letter of the name
    // is cut off. The product text below has room for the whole word.
    EXPECT_EQ(request(plugin, requests[0]), "3-rd order Butterworth high-pas");
    EXPECT_EQ(request(plugin, requests[2]), "www.vornaudio.net 3-rd order Butterworth high-pass");
}

TEST_P(Texts, TheCutoffDisplayIsTheFrequencyTheFilterRunsAt)
{
    Instance plugin(GetParam().path);
    const TextRequest display{"cutoff display", effGetParamDisplay, 1, 8};
    const TextRequest label{"cutoff label", effGetParamLabel, 1, 8};
    // For 0.5 the expected value is 20 + 9980 * 0.25 = 2515 Hz, and 0.14829659 gives about 239.48.
    for (float x : {0.0f, 0.01f, 0.14829659f, 0.3f, 0.5f, 0.77f, 0.9999f, 1.0f}) {
        set(plugin, 1, x);
        // The knob runs from 20 to 10000; the cutoff grows with the square of its travel.
        const double hertz = 20.0 + 9980.0 * static_cast<double>(x) * x;
        // The fixed part covers rounding to one decimal, as in 10000.0, which is all that fits 7
        // characters; the part that grows with the frequency covers float precision.
        EXPECT_NEAR(std::atof(request(plugin, display).c_str()), hertz, 0.051 + hertz * 1e-6) << x;
        EXPECT_EQ(request(plugin, label), "Hz");
    }
}

// The answer is what the dispatcher returns: 1 when the text was taken, 0 when it was refused.
struct Typed {
    VstInt32 index;
    const char* text;
    VstIntPtr answer;
    const char* display;  // afterwards
};

TEST_P(Texts, TypedValuesSetTheParameters)
{
    // Numbers outside the range are taken and clamped: 5 shows as 20.00 and 1e9 as 10000.0. Text
    // without a usable number, nan included, is refused and leaves the knob at its initial 239.48.
    // The switch takes words in either case as well as 0.
    const Typed table[] = {
        {1, "1000", 1, "1000.00"},   {1, "239.48", 1, "239.48"},  {1, "20", 1, "20.00"},
        {1, "10000", 1, "10000.0"},  {1, " 5 ", 1, "20.00"},      {1, "1e9", 1, "10000.0"},
        {1, "-300 Hz", 1, "20.00"},  {1, "abc", 0, "239.48"},     {1, "", 0, "239.48"},
        {1, "nan", 0, "239.48"},     {0, "Off", 1, "Off"},        {0, "on", 1, "On"},
        {0, "0", 1, "Off"},          {0, "maybe", 0, "On"},       {2, "5", 0, ""},
        {-1, "Off", 0, ""},
    };
    for (const Typed& t : table) {
        // A new instance for each row, so a refused text shows the initial value and not the
        // previous row's.
        Instance plugin(GetParam().path);
        // The dispatcher takes a non-const pointer, so it gets a copy of its own, closing zero
        // included.
        std::vector<char> text(t.text, t.text + std::strlen(t.text) + 1);
        EXPECT_EQ(plugin.dispatch(effString2Parameter, t.index, 0, text.data()), t.answer) << t.text;
        EXPECT_EQ(request(plugin, {"display", effGetParamDisplay, t.index, 8}), t.display) << t.text;
    }
    Instance plugin(GetParam().path);
    // A missing text must be refused like an unreadable one.
    EXPECT_EQ(plugin.dispatch(effString2Parameter, 1, 0, nullptr), 0);
}

TEST_P(Texts, NoChunkIsOffered)
{
    Instance plugin(GetParam().path);
    for (VstInt32 isPreset : {0, 1}) {
        // Starts as a non-null pointer, so finding null afterwards proves that the plug-in cleared
        // it.
        void* data = &plugin;
        EXPECT_EQ(plugin.dispatch(effGetChunk, isPreset, 0, &data), 0);
        EXPECT_EQ(data, nullptr);
    }
    // Here there is not even a place for the pointer, and the answer must still be 0.
    EXPECT_EQ(plugin.dispatch(effGetChunk, 0, 0, nullptr), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, Texts, ::testing::ValuesIn(pluginFiles()),
                         [](const ::testing::TestParamInfo<PluginFile>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace abuse
