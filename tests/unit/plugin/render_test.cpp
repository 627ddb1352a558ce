// vorn-render as a user runs it: files in, files out, what it prints and its exit codes.
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vorn_version.h"

namespace {

namespace fs = std::filesystem;

// Each test case has a folder of its own: ctest runs them side by side.
std::string folder()
{
    // The running test's name keeps the folders apart, so this must be called from inside a test,
    // and once only: a second call would delete the files made since the first.
    const std::string dir = std::string(QV_TEST_BINARY_DIR) + "/render_" +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Channel c of frame i: a sine of hertz[c] at half of full scale (0 Hz: silence).
void writeTones(const std::string& path, const std::vector<double>& hertz, int rate, int frames, int format)
{
    const int channels = static_cast<int>(hertz.size());
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    // Samples are interleaved: channel c of frame i is at i * channels + c, so channel 1 of frame
    // 2 in a stereo file is sample 5. The cast comes before the product so that long files do not
    // overflow an int.
    std::vector<float> data(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data[static_cast<size_t>(i) * channels + c] =
                static_cast<float>(0.5 * std::sin(2 * 3.14159265358979 * hertz[c] * i / rate));
    // Counts frames, not samples; libsndfile converts the floats to the file's own format.
    sf_writef_float(f, data.data(), frames);
    sf_close(f);
}

// A decoded file with its samples separated by channel, so that a channel can be compared with a
// mono file directly.
struct Audio {
    SF_INFO info{};
    std::vector<std::vector<float>> channels;
};

Audio readAudio(const std::string& path)
{
    Audio a;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &a.info);
    // An assertion cannot return from a function with a result, so a failed open is recorded here
    // and gives an Audio without channels.
    EXPECT_NE(f, nullptr) << path;
    if (!f) return a;
    std::vector<float> data(static_cast<size_t>(a.info.frames) * a.info.channels);
    sf_readf_float(f, data.data(), a.info.frames);
    sf_close(f);
    a.channels.resize(a.info.channels);
    for (sf_count_t i = 0; i < a.info.frames; ++i)
        for (int c = 0; c < a.info.channels; ++c) a.channels[c].push_back(data[i * a.info.channels + c]);
    return a;
}

// Skips the first half, where the filter is still settling. The test tones have a peak of 0.5, so
// results near 0.5 mean passed and near 0 mean cut.
double settledPeak(const std::vector<float>& s)
{
    double peak = 0;
    for (size_t i = s.size() / 2; i < s.size(); ++i) peak = std::fmax(peak, std::fabs(s[i]));
    return peak;
}

// A file that cannot be opened reads as an empty string.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Rendered {
    int status;  // the exit status, -1 when it did not exit
    std::string out, err;
};

// Runs vorn-render with the arguments in the folder dir (relative names are dir's).
Rendered render(const std::string& dir, const std::string& arguments)
{
    // The arguments are left unquoted so that the shell splits them into words. The output files
    // land in the folder too, which is why filesIn() leaves them out.
    const std::string command = "cd '" + dir + "' && " + VORN_RENDER_PATH + " " + arguments + " >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    // The status is the shell's, so 0 means that both the change of folder and the render
    // succeeded.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir + "/stdout.txt"), slurp(dir + "/stderr.txt")};
}

// The files of a folder other than the ones the runs themselves leave.
std::vector<std::string> filesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename() != "stdout.txt" && e.path().filename() != "stderr.txt")
            names.push_back(e.path().filename().string());
    // A directory is listed in no particular order, and the callers compare with a sorted list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(VornRender, FiltersEveryChannelThroughItsOwnInstance)
{
    const std::string dir = folder();
    // Left low (cut), right high (passed); then each channel alone as a mono file.
    writeTones(dir + "/stereo.wav", {50, 4000}, 44100, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    writeTones(dir + "/left.wav", {50}, 44100, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    writeTones(dir + "/right.wav", {4000}, 44100, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // A silent left channel beside a loud right one: any sound leaking across would show on the
    // left.
    writeTones(dir + "/right-only.wav", {0, 4000}, 44100, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    for (const char* name : {"stereo", "left", "right", "right-only"})
        ASSERT_EQ(render(dir, std::string(name) + ".wav " + name + "-out.wav").status, 0) << name;

    const Audio stereo = readAudio(dir + "/stereo-out.wav");
    ASSERT_EQ(stereo.info.channels, 2);
    EXPECT_EQ(stereo.info.frames, 44100);
    // The default cutoff is about 239 Hz, so 50 Hz must fall to less than a fiftieth of its peak
    // while 4000 Hz keeps nearly all of it.
    EXPECT_LT(settledPeak(stereo.channels[0]), 0.01);
    EXPECT_GT(settledPeak(stereo.channels[1]), 0.48);
    // The samples must be equal exactly, not nearly. Filter state shared between the channels
    // would break this.
    EXPECT_EQ(stereo.channels[0], readAudio(dir + "/left-out.wav").channels[0]) << "the left channel as if alone";
    EXPECT_EQ(stereo.channels[1], readAudio(dir + "/right-out.wav").channels[0]) << "the right channel as if alone";
    const Audio rightOnly = readAudio(dir + "/right-only-out.wav");
    // Exactly zero is expected, since silence through a filter of its own stays silence.
    EXPECT_EQ(settledPeak(rightOnly.channels[0]), 0.0);
    EXPECT_GT(settledPeak(rightOnly.channels[1]), 0.48);

    // Repeats the same tones on several channels, so channel 2 must match 0, and 3 and 5 must
    // match 1, even with silence on channel 4 between them.
    writeTones(dir + "/six.wav", {50, 4000, 50, 4000, 0, 4000}, 8000, 4000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ASSERT_EQ(render(dir, "six.wav six-out.wav").status, 0);
    const Audio six = readAudio(dir + "/six-out.wav");
    ASSERT_EQ(six.info.channels, 6);
    EXPECT_EQ(six.channels[2], six.channels[0]);
    EXPECT_EQ(six.channels[3], six.channels[1]);
    EXPECT_EQ(six.channels[5], six.channels[1]);
}

TEST(VornRender, CutoffKnobParamAndOffSettings)
{
    const std::string dir = folder();
    // 1000 Hz lies between the cutoffs of 100 and 10000 Hz tried below, so one passes it and the
    // other holds it back.
    writeTones(dir + "/mid.wav", {1000}, 48000, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // Pairs that must give the same samples: the cutoff in hertz is the knob whose
    // travel squared gives it (5010 is half the travel: 20 + 9980 / 4 = 2515 Hz).
    struct Same {
        // Each side is an option string added to the same command; an empty one renders with no
        // option at all.
        const char *a, *b;
    } same[] = {
        {"--cutoff 2515", "--knob 5010"},
        {"--cutoff 2515", "--param 0.5"},
        {"--cutoff 20", "--knob 20"},
        {"--cutoff 10000", "--param 1"},
        {"--knob 1500", ""},  // the plug-in's own setting
    };
    for (const Same& s : same) {
        ASSERT_EQ(render(dir, std::string("mid.wav a.wav ") + s.a).status, 0) << s.a;
        ASSERT_EQ(render(dir, std::string("mid.wav b.wav ") + s.b).status, 0) << s.b;
        EXPECT_EQ(readAudio(dir + "/a.wav").channels, readAudio(dir + "/b.wav").channels) << s.a << " vs " << s.b;
    }
    ASSERT_EQ(render(dir, "mid.wav high.wav --cutoff 10000").status, 0);
    EXPECT_LT(settledPeak(readAudio(dir + "/high.wav").channels[0]), 0.02);  // a 10 kHz cutoff holds back 1 kHz
    ASSERT_EQ(render(dir, "mid.wav low.wav --cutoff 100").status, 0);
    EXPECT_GT(settledPeak(readAudio(dir + "/low.wav").channels[0]), 0.49);
    // The options also work in front of the file names. Blocks of 7 do not divide 48000 frames, so
    // the last block has a single frame. With the filter off, neither the 10000 Hz cutoff nor the
    // changed rate may alter the tone.
    ASSERT_EQ(render(dir, "--off --cutoff 10000 --rate 96000 --block 7 mid.wav off.wav").status, 0);
    // At 48000 Hz a 1000 Hz sine has 48 samples per cycle, so a sample falls on its crest and the
    // peak is 0.5 itself.
    EXPECT_NEAR(settledPeak(readAudio(dir + "/off.wav").channels[0]), 0.5, 1e-6);
}

// Gives the format back if this libsndfile can write it, and otherwise 0, which the case table
// treats as a case to skip. The channels and rate match the test's inputs because the check
// depends on them.
int writableFormat(int format)
{
    SF_INFO info{};
    info.format = format;
    info.channels = 2;
    info.samplerate = 44100;
    return sf_format_check(&info) ? format : 0;
}

TEST(VornRender, TakesTheFormatFromTheOutputsNameAndKeepsTheDepth)
{
    const std::string dir = folder();
    // The three sources differ in sample type, so each output shows whether the depth was carried
    // over or chosen anew.
    writeTones(dir + "/in24.wav", {1000, 3000}, 44100, 4410, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    writeTones(dir + "/in16.flac", {1000, 3000}, 44100, 4410, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    writeTones(dir + "/float.wav", {1000, 3000}, 44100, 4410, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // Covers an ending in capitals, and an explicit type given with -t or --format, which wins
    // over the ending: out.wav then holds FLAC.
    struct Case {
        const char* arguments;
        const char* output;
        int format;
    } cases[] = {
        {"in24.wav", "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"in24.wav", "OUT.FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"in24.wav", "out.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {"in24.wav", "out.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24},
        {"in24.wav", "out.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24},
        {"in24.wav", "out.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"in16.flac", "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"in16.flac", "out.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
        {"float.wav", "out.au", SF_FORMAT_AU | SF_FORMAT_FLOAT},
        {"float.wav", "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},  // the finest FLAC holds
        {"in24.wav -t flac", "out.wav", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"--format caf in24.wav", "out.snd", SF_FORMAT_CAF | SF_FORMAT_PCM_24},
        {"in24.wav", "out.mp3", writableFormat(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III)},
    };
    for (const Case& c : cases) {
        if (!c.format) continue;  // a libsndfile built without that writer
        // Some output names occur in two cases, such as out.flac and out.wav; without this an
        // earlier result could be read as the new one.
        fs::remove(dir + "/" + c.output);
        ASSERT_EQ(render(dir, std::string(c.arguments) + " " + c.output).status, 0) << c.arguments << " " << c.output;
        const Audio out = readAudio(dir + "/" + c.output);
        // The masks keep the container and the sample type and drop the byte order bits, which the
        // table does not list.
        EXPECT_EQ(out.info.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK), c.format) << c.arguments << " " << c.output;
        EXPECT_EQ(out.info.channels, 2) << c.output;
        EXPECT_EQ(out.info.samplerate, 44100) << c.output;
    }
}

TEST(VornRender, RefusesWhatItCannotDoAndNamesTheCulprit)
{
    const std::string dir = folder();
    writeTones(dir + "/in.wav", {1000}, 8000, 800, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // first render.
    std::ofstream(dir + "/garbage.wav") << "not audio";
    // The link's target is relative to the link's own folder. With the hard link below, it gives
    // the input other names that comparing the paths as text would not recognise.
    fs::create_symlink("in.wav", dir + "/link.wav");
    fs::create_hard_link(dir + "/in.wav", dir + "/hard.wav");
    // Taken before the runs, to show afterwards that no attempt to write over the input changed
    // it.
    const std::string original = slurp(dir + "/in.wav");
    // Status 2 goes with a command line that is refused, including an output that is the input
    // itself; status 1 goes with files that cannot be read or written.
    struct Case {
        const char* arguments;
        int status;
        const char* message;
    } cases[] = {
        {"", 2, "give one input and one output"},
        {"in.wav", 2, "give one input and one output"},
        {"in.wav out.wav --loud", 2, "unknown option --loud"},
        {"-x in.wav out.wav", 2, "unknown option -x"},
        {"in.wav out.wav --cutoff 5", 2, "--cutoff takes a frequency from 20 to 10000 Hz, not 5"},
        {"in.wav out.wav --cutoff 10001", 2, "--cutoff"},
        {"in.wav out.wav --knob 20000", 2, "--knob takes"},
        {"in.wav out.wav --param 1.5", 2, "--param takes"},
        {"in.wav out.wav --param nan", 2, "--param takes"},
        {"in.wav out.wav --cutoff 100 --param 0.5", 2, "give one of --cutoff, --knob and --param"},
        {"in.wav out.wav --block 0", 2, "--block"},
        {"in.wav out.wav --block 2.5", 2, "--block"},
        {"in.wav out.wav --rate", 2, "--rate needs a value"},
        {"in.wav out.xyz", 2, "unknown file type \"xyz\""},
        {"in.wav out", 2, "no file type"},
        {"in.wav out.wav -t nonsense", 2, "unknown file type \"nonsense\""},
        {"in.wav in.wav", 2, "in.wav is the input file"},
        {"in.wav ./in.wav", 2, "is the input file"},
        {"in.wav link.wav", 2, "link.wav is the input file"},
        {"in.wav hard.wav", 2, "hard.wav is the input file"},
        {"missing.wav out.wav", 1, "cannot read missing.wav"},
        {"garbage.wav out.wav", 1, "cannot read garbage.wav"},
        {"in.wav no-folder/out.wav", 1, "cannot write no-folder/out.wav"},
    };
    for (const Case& c : cases) {
        const Rendered r = render(dir, c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments;
        // Looks for the text anywhere in standard error, so a message may have more around it; the
        // whole output is printed when it is missing.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.arguments;
    }
    EXPECT_EQ(slurp(dir + "/in.wav"), original) << "the input is untouched";
    // No output and no temporary file is left behind.
    EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"garbage.wav", "hard.wav", "in.wav", "link.wav"}));

    // A failed render keeps the file it would have replaced.
    std::ofstream(dir + "/kept.wav") << "an older file";
    // The command line is valid and only the input is bad, so the render fails after it has
    // accepted the output's name.
    EXPECT_EQ(render(dir, "garbage.wav kept.wav").status, 1);
    EXPECT_EQ(slurp(dir + "/kept.wav"), "an older file");
}

TEST(VornRender, HelpVersionAndAQuietStandardOutput)
{
    const std::string dir = folder();
    // The last form has no output file, which would otherwise end with status 2: a request for
    // help comes first.
    for (const char* help : {"--help", "-h", "in.wav --help"}) {
        const Rendered r = render(dir, help);
        EXPECT_EQ(r.status, 0) << help;
        EXPECT_EQ(r.err, "") << help;
        for (const char* text : {"usage: vorn-render", "--cutoff HZ", "--format", "Example", "vorn-render --cutoff 200 in.flac out.flac",
                                 "Exit status", "flac ", "wav "})
            EXPECT_NE(r.out.find(text), std::string::npos) << help << " lacks " << text;
    }
    const Rendered version = render(dir, "--version");
    EXPECT_EQ(version.status, 0);
    // Compares the whole output, line end included, so nothing else may be printed with the
    // version.
    EXPECT_EQ(version.out, std::string("vorn-render ") + VORN_VERSION + "\n");

    // A render writes nothing on standard output; the plug-in's own reports (it has two
    // empty widget slots to report when it closes) appear only with -v, on standard error.
    writeTones(dir + "/in.wav", {1000, 2000}, 8000, 800, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const Rendered quiet = render(dir, "in.wav out.wav");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    // Writes over the out.wav of the quiet run; replacing an existing output is not an error.
    const Rendered verbose = render(dir, "-v in.wav out.wav");
    EXPECT_EQ(verbose.status, 0);
    EXPECT_EQ(verbose.out, "");
    EXPECT_NE(verbose.err.find("NULL WIDGET"), std::string::npos) << verbose.err;
}

}  // namespace
