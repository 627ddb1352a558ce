// vorn-render: runs an audio file through the product, as a VST 2 host would, through
// the entry point and the effect record only.
#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vst2/aeffect.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback audioMaster);

namespace {

constexpr float kKnobMinimum = 20.0f;
constexpr float kKnobMaximum = 10000.0f;
constexpr long kLargestBlock = 1 << 20;
// Files longer than this show their progress on a terminal.
constexpr double kProgressSeconds = 10.0;

const char kUsage[] =
    "usage: vorn-render IN OUT [--off] [--knob V | --param X] [--rate HZ] [--block N]\n"
    "  IN, OUT    audio files (OUT gets IN's format, two channels)\n"
    "  --off      switch the filter off\n"
    "  --knob V   cutoff knob in knob units, 20 to 10000 (default 1500)\n"
    "  --param X  cutoff as the host's parameter value, 0 to 1\n"
    "  --rate HZ  sample rate told to the plug-in (default: IN's rate)\n"
    "  --block N  frames per processing call (default 512)\n";

struct Settings {
    const char* in = nullptr;
    const char* out = nullptr;
    bool off = false;
    bool knobGiven = false;
    bool paramGiven = false;
    double cutoff = -1;  // host value 0..1, or -1 for the plug-in's own default
    double rate = 0;
    long block = 512;
};

bool parseNumber(const char* text, double* value)
{
    char* end = nullptr;
    errno = 0;
    *value = std::strtod(text, &end);
    return end != text && *end == 0 && errno == 0 && std::isfinite(*value);
}

// A message for the first thing wrong with the arguments, or null.
const char* parse(int argc, char** argv, Settings* s)
{
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool takesValue = a == "--knob" || a == "--param" || a == "--rate" || a == "--block";
        if (takesValue && i + 1 >= argc) return "an option lacks its value";
        double v = 0;
        if (a == "--off") {
            s->off = true;
        } else if (a == "--knob") {
            if (!parseNumber(argv[++i], &v) || v < kKnobMinimum || v > kKnobMaximum)
                return "--knob takes a value from 20 to 10000";
            s->knobGiven = true;
            s->cutoff = (v - kKnobMinimum) / (kKnobMaximum - kKnobMinimum);
        } else if (a == "--param") {
            if (!parseNumber(argv[++i], &v) || v < 0 || v > 1) return "--param takes a value from 0 to 1";
            s->paramGiven = true;
            s->cutoff = v;
        } else if (a == "--rate") {
            if (!parseNumber(argv[++i], &v) || v < 1 || v > 10000000) return "--rate takes a rate in Hz";
            s->rate = v;
        } else if (a == "--block") {
            if (!parseNumber(argv[++i], &v) || v < 1 || v > kLargestBlock || v != std::floor(v))
                return "--block takes a whole number of frames from 1 to 1048576";
            s->block = static_cast<long>(v);
        } else if (a.size() > 1 && a[0] == '-') {
            return "unknown option";
        } else {
            files.push_back(argv[i]);
        }
    }
    if (s->knobGiven && s->paramGiven) return "give --knob or --param, not both";
    if (files.size() != 2) return "give one input and one output file";
    s->in = files[0];
    s->out = files[1];
    return nullptr;
}

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

class Progress {
public:
    Progress(sf_count_t total, int rate)
        : total(total), shown(isatty(STDERR_FILENO) && total > kProgressSeconds * rate)
    {
    }
    void update(sf_count_t done)
    {
        if (!shown || total <= 0) return;
        const int percent = static_cast<int>(100 * done / total);
        if (percent == last) return;
        last = percent;
        std::fprintf(stderr, "\rvorn-render: %3d%%", percent);
        std::fflush(stderr);
    }
    void finish()
    {
        if (shown) std::fprintf(stderr, "\n");
    }

private:
    sf_count_t total;
    bool shown;
    int last = -1;
};

int render(const Settings& s)
{
    SF_INFO inInfo{};
    SNDFILE* in = sf_open(s.in, SFM_READ, &inInfo);
    if (!in) {
        std::fprintf(stderr, "vorn-render: cannot read %s: %s\n", s.in, sf_strerror(nullptr));
        return 1;
    }
    SF_INFO outInfo{};
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = 2;
    outInfo.format = inInfo.format;
    if (!sf_format_check(&outInfo)) outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open(s.out, SFM_WRITE, &outInfo);
    if (!out) {
        std::fprintf(stderr, "vorn-render: cannot write %s: %s\n", s.out, sf_strerror(nullptr));
        sf_close(in);
        return 1;
    }
    // An integer output format clips what the filter overshoots instead of wrapping it.
    sf_command(out, SFC_SET_CLIPPING, nullptr, SF_TRUE);

    AEffect* effect = VSTPluginMain(hostCallback);
    if (!effect) {
        std::fprintf(stderr, "vorn-render: the plug-in could not be created\n");
        sf_close(out);
        sf_close(in);
        return 1;
    }
    auto dispatch = [effect](VstInt32 opcode, VstIntPtr value, float opt) {
        return effect->dispatcher(effect, opcode, 0, value, nullptr, opt);
    };
    dispatch(effOpen, 0, 0);
    dispatch(effSetSampleRate, 0, static_cast<float>(s.rate > 0 ? s.rate : inInfo.samplerate));
    dispatch(effSetBlockSize, s.block, 0);
    dispatch(effMainsChanged, 1, 0);
    effect->setParameter(effect, 0, s.off ? 0.0f : 1.0f);
    if (s.cutoff >= 0) effect->setParameter(effect, 1, static_cast<float>(s.cutoff));

    const int channels = inInfo.channels;
    std::vector<float> frames(static_cast<size_t>(s.block) * channels);
    std::vector<float> mono(s.block), left(s.block), right(s.block), stereo(2 * s.block);
    Progress progress(inInfo.frames, inInfo.samplerate);
    sf_count_t done = 0;
    int status = 0;
    for (;;) {
        const sf_count_t n = sf_readf_float(in, frames.data(), s.block);
        if (n <= 0) break;
        for (sf_count_t i = 0; i < n; ++i) mono[i] = frames[i * channels];
        float* inputs[1] = {mono.data()};
        float* outputs[2] = {left.data(), right.data()};
        effect->processReplacing(effect, inputs, outputs, static_cast<VstInt32>(n));
        for (sf_count_t i = 0; i < n; ++i) {
            stereo[2 * i] = left[i];
            stereo[2 * i + 1] = right[i];
        }
        if (sf_writef_float(out, stereo.data(), n) != n) {
            std::fprintf(stderr, "vorn-render: cannot write %s: %s\n", s.out, sf_strerror(out));
            status = 1;
            break;
        }
        done += n;
        progress.update(done);
    }
    progress.finish();
    dispatch(effMainsChanged, 0, 0);
    dispatch(effClose, 0, 0);
    if (sf_close(out) != 0 && status == 0) {
        std::fprintf(stderr, "vorn-render: cannot finish %s\n", s.out);
        status = 1;
    }
    sf_close(in);
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    Settings settings;
    if (const char* problem = parse(argc, argv, &settings)) {
        std::fprintf(stderr, "vorn-render: %s\n%s", problem, kUsage);
        return 2;
    }
    return render(settings);
}
