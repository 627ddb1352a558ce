/*
 * Runs the qvrun program on script files and checks its exit status, its two output streams and
 * the sound and text files it writes. Helpers put scripts, noise files and results into a folder
 * of the running test. One test holds the program's output against the same graph run in this
 * process, sample for sample. The others cover query answers, lengths and rates, and the messages
 * for scripts and arguments that are refused.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "product_graph.h"
#include "vorn_version.h"
#include "tests/unit/qvrun_runner.h"

namespace {

// Each test case has a folder of its own: ctest runs them side by side.
std::string folder()
{
    // Works only inside a running test, since there is no current test otherwise. The suite's name
    // is not part of the path, so test names in this file must differ.
    const std::string dir = std::string(QV_TEST_BINARY_DIR) + "/qvrun_" +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(dir);
    return dir;
}

QvrunResult qvrun(const std::string& args) { return runQvrun(folder() + "/qvrun", args); }

std::string script(const std::string& name, const std::string& text)
{
    const std::string path = folder() + "/" + name;
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before the program reads it.
    std::ofstream(path) << text;
    return path;
}

// A mono 16-bit file of noise; its samples as the plug-in converts them into Q30.
std::vector<int32_t> writeNoise(const std::string& path, int32_t rate, int frames)
{
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // A fixed seed keeps the samples the same from run to run.
    std::mt19937 random(3);
    std::uniform_int_distribution<int> d(-30000, 30000);
    std::vector<short> pcm(frames);
    std::vector<int32_t> q30(frames);
    for (int j = 0; j < frames; ++j) {
        pcm[j] = static_cast<short>(d(random));
        // Dividing a 16-bit value by 32768 is exact in float, so no rounding enters: 16384 becomes
        // 0.5 and then 536870912.
        q30[j] = static_cast<int32_t>(pcm[j] / 32768.0f * 1073741824.0);
    }
    sf_write_short(f, pcm.data(), frames);
    sf_close(f);
    return q30;
}


TEST(Qvrun, RunsTheProductGraphFromItsExampleScript)
{
    const std::string dir = folder();
    // The 100 extra frames keep the length from being a multiple of 512: the comparison graph runs
    // 93 full blocks and a last one of 484.
    const std::vector<int32_t> x = writeNoise(dir + "/noise.wav", 48000, 48000 + 100);
    const QvrunResult r = qvrun(std::string(QV_SOURCE_DIR) + "/tools/qvrun/examples/vorn.qv --in " + dir +
                           "/noise.wav:in --out out:" + dir + "/filtered.wav --dump out:" + dir + "/filtered.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "") << "the answers of -b and -e only with -v";

    ProductGraph graph(48000);
    // Replaces the constructor's 1500 Hz with the cutoff that belongs to the knob value 1500,
    // about 239.5 Hz.
    graph.setCutoff(knobCutoff(1500.0f));
    const std::vector<int32_t> expected = graph.run(x);
    // The dump holds the integer samples, so this comparison is exact and needs no tolerance.
    EXPECT_EQ(readDump(dir + "/filtered.txt"), expected);

    SF_INFO info = {};
    SNDFILE* f = sf_open((dir + "/filtered.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
    // Has room for one sample more than expected, so that a file that is too long fails the count
    // below.
    std::vector<float> y(expected.size() + 1);
    ASSERT_EQ(sf_read_float(f, y.data(), y.size()), static_cast<sf_count_t>(expected.size()));
    sf_close(f);
    // The factor is 2 to the power of -30, which turns Q30 integers into floats with full scale at
    // 1.
    for (size_t j = 0; j < expected.size(); ++j)
        ASSERT_EQ(y[j], static_cast<float>(expected[j]) * 9.313225746154785e-10f) << j;
}

TEST(Qvrun, AnswersQueriesAndRunsGeneratorsForAGivenTime)
{
    const std::string dir = folder();
    // The effect reads and writes the same buffer, so its constant adds up from run to run. The
    // queries in the script are what -v prints, in script order.
    const std::string path = script("ramp.qv",
                                    "pipe = QV_Soundpipe -bl 100 -b  # current already: 0\n"
                                    "b = QV_Buffer -l\n"
                                    "\n"
                                    "k = QV_Effect_Koef -i $b -o $b -k 0.001 -k\n"
                                    "$k -oper -mode\n"
                                    "QV_Effect $k -clock\n");
    // At a rate of 1000, 0.25 seconds are 250 samples, which a block of 50 splits into five runs.
    // The pipe's own block length of 100 is what the length query still answers, as the script is
    // read first.
    const QvrunResult r = qvrun(path + " --rate 1000 --seconds 0.25 --block 50 -v --dump b:" + dir + "/ramp.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0\n100\n16909\nset\n0\n");
    const std::vector<int32_t> ramp = readDump(dir + "/ramp.txt");
    ASSERT_EQ(ramp.size(), 250u);
    // Each run adds k to the 50 samples the buffer holds.
    EXPECT_EQ(ramp[0], 16909);
    // The last sample comes from the fifth run and so holds five times the constant, 84545.
    EXPECT_EQ(ramp[249], 5 * 16909);
}

TEST(Qvrun, ABufferNameIsATextNeverANumber)
{
    // A number given as the name is refused, so the name query still answers a text.
    const std::string path = script("name.qv",
                                    "p = QV_Soundpipe -bl 4\n"
                                    "b = QV_Buffer -l 4\n"
                                    "$b -t 5\n"
                                    "$b -t\n"
                                    "$b -t lpf\n"
                                    "$b -t\n");
    const QvrunResult r = qvrun(path + " -v --rate 8000 --seconds 0.01");
    ASSERT_EQ(r.status, 0) << r.err;
    // The first query follows the refused number and prints 0, the second prints the name that was
    // taken. The refusal does not stop the script or change the exit status.
    EXPECT_EQ(r.out, "0\nlpf\n");
}

TEST(Qvrun, WritesABufferOfItsOwnLengthInFullAtItsOwnRate)
{
    const std::string dir = folder();
    // The 1000 frames at 8000 Hz must come out as 8000 frames at 64000 Hz, which keeps the
    // duration the same.
    writeNoise(dir + "/noise.wav", 8000, 1000);
    const QvrunResult r = qvrun(std::string(QV_SOURCE_DIR) + "/tools/qvrun/examples/oversample8.qv --in " + dir +
                           "/noise.wav:in --dump up:" + dir + "/up.txt --out up:" + dir + "/up.wav");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readDump(dir + "/up.txt").size(), 8000u) << "eight samples for every input sample";
    SF_INFO info = {};
    SNDFILE* f = sf_open((dir + "/up.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.samplerate, 64000);
    EXPECT_EQ(info.frames, 8000);
    sf_close(f);
}

// Each script fails at a known line, counted from 1, and the message must start with the file name
// and that number. The cases cover unknown commands, options and names, names used twice, and
// objects of the wrong type.
TEST(Qvrun, NamesTheFailingLine)
{
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"p = QV_Soundpipe -bl 8\nb = QV_Buffer -zz 3\n", "bad.qv:2: Param not found"},
        {"QV_Nothing\n", "bad.qv:1: Command not found"},
        {"p = QV_Soundpipe\nQV_Buffer -t $q\n", "bad.qv:2: unknown name $q"},
        {"b = QV_Buffer\nQV_Soundpipe $b -bl 4\n", "bad.qv:2: $b is not a QV_Soundpipe"},
        {"b = QV_Buffer\n$b -delete\n", "bad.qv:2: -delete is not available"},
        {"QV_Effect_Zero -o 0x10\n", "bad.qv:1: objects are written as $NAME"},
        {"QV_Buffer -t %s\n", "bad.qv:1: placeholders are not available"},
        {"b = QV_Buffer\nb = QV_Buffer\n", "bad.qv:2: b is kept already"},
        {"b = QV_Buffer\nx = QV_Buffer $b -l 3\n", "bad.qv:2: x = ... creates nothing"},
        {"p = QV_Soundpipe -bl 8\ng = QV_Fourier_Noisegate -s $p\n", "bad.qv:2: $p is not what its option takes"},
        {"p = QV_Soundpipe\nb = QV_Buffer\nf = QV_Fourier_Transform\n$f -i $b -i $f\n",
         "bad.qv:4: $f is not what its option takes"},
        {"b = QV_Buffer\nk = QV_Wid_Knob -com $b\n", "bad.qv:2: $b is not what its option takes"},
    };
    for (const Case& c : cases) {
        // Every case overwrites the same file. Rate and duration are given so that their absence
        // cannot be the error that is reported.
        const QvrunResult r = qvrun(script("bad.qv", c.text) + " --rate 8000 --seconds 1");
        EXPECT_EQ(r.status, 1) << c.text;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.text << r.err;
        EXPECT_EQ(r.out, "") << "the interpreter's diagnostics go to standard error: " << c.text;
    }
}

// Status 2 stands for arguments that are refused, as opposed to 1 for a failing script. Help is
// answered with status 0 even after a script and without a rate.
TEST(Qvrun, AnswersHelpAndVersionAndNamesWhatItRefuses)
{
    const std::string ok = script("ok.qv", "p = QV_Soundpipe -bl 8\nb = QV_Buffer\n");
    struct Case {
        std::string args;
        int status;
        std::string out, err;  // texts the output holds ("" for none at all)
    } cases[] = {
        {"--help", 0, "usage: qvrun [OPTION]... SCRIPT", ""},
        {"-h", 0, "--in FILE:NAME", ""},
        {ok + " --help", 0, "Example", ""},
        {"--version", 0, std::string("qvrun ") + VORN_VERSION + "\n", ""},  // the whole of it
        {"", 2, "", "qvrun: no script"},
        {ok + " --frobnicate", 2, "", "unknown option --frobnicate"},
        {"-x " + ok, 2, "", "unknown option -x"},
        {ok + " " + ok, 2, "", "is a second one"},
        {ok + " --rate 8000 --seconds 1 -v", 0, "", ""},
    };
    for (const Case& c : cases) {
        const QvrunResult r = qvrun(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        // An empty text demands an empty stream, so the last case also shows that a run without
        // queries prints nothing, even with -v.
        if (c.out.empty()) EXPECT_EQ(r.out, "") << c.args;
        else if (c.args == "--version") EXPECT_EQ(r.out, c.out);
        else EXPECT_NE(r.out.find(c.out), std::string::npos) << c.args << "\n" << r.out;
        if (c.err.empty()) EXPECT_EQ(r.err, "") << c.args;
        else EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\n" << r.err;
    }
}

TEST(Qvrun, RefusesRunsItCannotDo)
{
    const std::string dir = folder();
    // The pipe and b have 8 samples to a block but c holds only 4, which makes c too short to be
    // dumped while b is not.
    const std::string ok = script("ok.qv", "p = QV_Soundpipe -bl 8\nb = QV_Buffer\nc = QV_Buffer -l 4\n");
    // A file that exists but holds no audio, to tell a failed decoding from a missing file.
    std::ofstream(dir + "/garbage.wav") << "not audio";
    struct Case {
        std::string args;
        const char* message;
    } cases[] = {
        {"", "no rate"},
        {"--rate 8000", "nothing to run"},
        {"--in " + dir + "/missing.wav:b", "missing.wav"},
        {"--in " + dir + "/garbage.wav:b", "garbage.wav"},
        {"--rate 8000 --seconds 1 --dump p:" + dir + "/x.txt", "p is not a buffer"},
        {"--rate 8000 --seconds 1 --block 9", "block 9 is longer"},
        {"--rate 8000 --seconds 1 --dump c:" + dir + "/x.txt", "block 8 is longer than a dumped buffer"},
        {"--rate 8000 --seconds 1 --pipe b", "b is not a pipe"},
        {"--rate 8000 --seconds 1 --out b:" + dir + "/no/such/dir.wav", "dir.wav"},
        {"--rate -3", "--rate wants"},
        {"--in nocolon", "--in wants FILE:NAME"},
    };
    for (const Case& c : cases) {
        // The script itself is valid in every case, so the refusal must come from the arguments
        // after it.
        const QvrunResult r = qvrun(ok + " " + c.args);
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
    }
    // The one case where the script is missing, so it cannot go through the loop, which puts the
    // valid script first.
    EXPECT_NE(qvrun(dir + "/missing.qv --rate 8000").err.find("Cannot open file"), std::string::npos);
}

}  // namespace
