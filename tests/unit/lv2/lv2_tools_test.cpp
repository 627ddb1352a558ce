// Debian's LV2 tools on the bundle as installed: lv2ls and lv2info list it with its
// ports, sord_validate finds its description valid against the LV2 schemas, lv2apply
// (one frame per run, no host features) filters tones.
#include <sndfile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Each test starts a command-line tool through run(), which hands back the exit status and the
// text the tool printed, and then searches that text or measures the file it made. The tone test
// passes its data through WAV files: writeTone() makes the input, lv2apply writes the output, and
// gains() turns that into one level per channel to hold against the bounds of the case.
// writeTone() and gains() share the tone's peak of 0.5.
const std::string kUri = VORN_LV2_URI;
const std::string kLv2Path = VORN_LV2_PATH;  // the folder holding vorn.lv2

// Runs a shell command with LV2_PATH set to the build tree; its exit status and output.
int run(const std::string& command, std::string* output)
{
    // The assignment holds for this one command, and 2>&1 sends error messages down the same pipe,
    // so a failed assertion can print them. The command is not quoted: the shell expands patterns
    // such as *.ttl in it, and paths or URIs put into it must hold no spaces or shell characters.
    const std::string line = "LV2_PATH='" + kLv2Path + "' " + command + " 2>&1";
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe) return -1;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) output->append(chunk, n);
    // pclose gives a wait status, not an exit code, so the code has to be taken out of it. An end
    // by signal gives -1, as does a pipe that could not be opened.
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string scratch(const std::string& name)
{
    return std::string(QV_TEST_BINARY_DIR) + "/lv2tools-" + name;
}

// Writes one second of mono sine. A failed ASSERT leaves just this function, so the calling test
// goes on.
void writeTone(const std::string& path, double hertz)
{
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<float> tone(48000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * hertz * i / 48000.0));
    sf_writef_float(f, tone.data(), static_cast<sf_count_t>(tone.size()));
    sf_close(f);
}

// RMS of each channel over the second half (the filter settled), in dB below the tone's.
std::vector<double> gains(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(f, nullptr) << path;
    if (!f) return {};
    // Samples are interleaved: channel c of frame i is at i * channels + c.
    std::vector<float> data(static_cast<size_t>(info.frames) * info.channels);
    sf_readf_float(f, data.data(), info.frames);
    sf_close(f);
    std::vector<double> result;
    for (int c = 0; c < info.channels; ++c) {
        double sum = 0;
        const sf_count_t from = info.frames / 2;
        for (sf_count_t i = from; i < info.frames; ++i) {
            const double y = data[static_cast<size_t>(i) * info.channels + c];
            sum += y * y;
        }
        const double rms = std::sqrt(sum / static_cast<double>(info.frames - from));
        // A sine of peak 0.5 has an RMS of about 0.354, so an unchanged tone gives 0 dB and one of
        // half the size about -6. Silence gives minus infinity, which fails even a lower bound of
        // -200.
        result.push_back(20 * std::log10(rms / (0.5 / std::sqrt(2.0))));
    }
    return result;
}

TEST(Lv2Tools, ListAndDescribeThePluginWithItsPorts)
{
    std::string list;
    ASSERT_EQ(run("lv2ls", &list), 0) << list;
    // The newline keeps a longer URI that merely begins with this one from matching.
    EXPECT_NE(list.find(kUri + "\n"), std::string::npos) << list;

    std::string info;
    ASSERT_EQ(run("lv2info " + kUri, &info), 0) << info;
    EXPECT_NE(info.find("Name:              3-rd order Butterworth high-pass"), std::string::npos);
    // Ports in order: index, symbol, and what tells them apart.
    const char* const ports[][3] = {
        {"Port 0:", "Symbol:      in", "#InputPort"},
        {"Port 1:", "Symbol:      out_l", "#OutputPort"},
        {"Port 2:", "Symbol:      out_r", "#OutputPort"},
        {"Port 3:", "Symbol:      filter", "lv2core#toggled"},
        {"Port 4:", "Symbol:      cutoff", "port-props#logarithmic"},
    };
    size_t at = 0;
    for (const auto& port : ports) {
        // The search goes on from the previous port, so ports listed out of order fail.
        at = info.find(port[0], at);
        ASSERT_NE(at, std::string::npos) << port[0] << "\n" << info;
        // Starting one past the heading skips the port's own "Port "; the last port's block runs
        // to the end of the text.
        const size_t next = info.find("Port ", at + 1);
        const std::string block = info.substr(at, next == std::string::npos ? next : next - at);
        EXPECT_NE(block.find(port[1]), std::string::npos) << block;
        EXPECT_NE(block.find(port[2]), std::string::npos) << block;
    }
    // One string spans the name and its range, so the numbers must belong to this very port.
    EXPECT_NE(info.find("Name:        Cutoff\n\t\tMinimum:     20.000000\n\t\tMaximum:     10000.000000\n"
                        "\t\tDefault:     239.478973"),
              std::string::npos) << info;
    EXPECT_NE(info.find("Name:        Filter\n\t\tMinimum:     0.000000\n\t\tMaximum:     1.000000\n"
                        "\t\tDefault:     1.000000"),
              std::string::npos) << info;
}

TEST(Lv2Tools, DescriptionIsValidAgainstTheLv2Schemas)
{
    const std::string schemas = "/usr/lib/lv2/schemas.lv2/*.ttl /usr/lib/lv2/core.lv2/*.ttl "
                                "/usr/lib/lv2/port-props.lv2/*.ttl /usr/lib/lv2/units.lv2/*.ttl "
                                "/usr/lib/lv2/ui.lv2/*.ttl /usr/lib/lv2/options.lv2/*.ttl "
                                "/usr/lib/lv2/urid.lv2/*.ttl ";
    std::string report;
    ASSERT_EQ(run("sord_validate " + schemas + kLv2Path + "/vorn.lv2/*.ttl", &report), 0) << report;
    EXPECT_NE(report.find("Found 0 errors"), std::string::npos) << report;
}

TEST(Lv2Tools, Lv2applyFiltersTones)
{
    struct Case {
        double hertz;
        const char* controls;
        double low, high;  // dB
    };
    // An ideal third-order high-pass at 239.48 Hz takes about 38 dB off 55 Hz, leaves 1760 Hz
    // nearly alone, and is 3 dB down at its cutoff.
    const Case cases[] = {
        {55, "", -200, -30},
        {1760, "", -1.5, 1.5},
        {1000, "-c cutoff 1000", -3.5, -2.5},
        {55, "-c filter 0", -0.01, 0.01},
    };
    for (const Case& c : cases) {
        const std::string in = scratch("in.wav"), out = scratch("out.wav");
        writeTone(in, c.hertz);
        // Without this, a run that wrote nothing would be measured on the previous case's output.
        std::remove(out.c_str());
        std::string output;
        ASSERT_EQ(run("lv2apply -i " + in + " -o " + out + " " + c.controls + " " + kUri, &output), 0)
            << output;
        const std::vector<double> g = gains(out);
        ASSERT_EQ(g.size(), 2u) << "one channel per audio output";
        for (double db : g) {
            EXPECT_GE(db, c.low) << c.hertz << " Hz " << c.controls;
            EXPECT_LE(db, c.high) << c.hertz << " Hz " << c.controls;
        }
    }
}

}  // namespace
