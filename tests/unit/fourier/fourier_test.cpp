/*
 * Checks a fixed-point Fourier transform against a plain reference and against results worked out
 * by hand. Most tests create buffers and transforms by command in a fixture, call process()
 * directly and read the spectrum as pairs of real and imaginary words. Size s means N = 2^(s + 1)
 * points; forward runs take real samples through a sliding history and scale by 1/N, backward runs
 * take 2N words and do not scale. Because the history outlives a run, a repeated process() builds
 * on the earlier input. The last tests cover a run inside a pipe, the twiddle table and the bit
 * reversal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <string>
#include <random>
#include <vector>

#include "qv/core/command.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/fourier.h"
#include "qv/dsp/soundpipe.h"
#include "tests/unit/fourier/reference.h"

using namespace qvtest;

namespace {

// A transform and its input buffer, made by commands outside any pipe and run by calling
// process() directly.
class Transform : public ::testing::Test {
protected:
    // Transforms go first because they point at the buffers as their input. Spectra are not listed
    // here, as they belong to their transforms.
    void TearDown() override
    {
        for (QV_Fourier_Transform* t : transforms) QV_command("%o -delete", t);
        for (QV_Buffer* b : buffers) QV_command("%o -delete", b);
    }

    QV_Buffer* buffer(int32_t length)
    {
        QV_Buffer* b = nullptr;
        EXPECT_EQ(QV_command("QV_Buffer -l %i", &b, length), QV_OK);
        buffers.push_back(b);
        return b;
    }

    // The buffer takes its length from the samples, so the copy fills it exactly.
    QV_Buffer* buffer(const std::vector<int32_t>& samples)
    {
        QV_Buffer* b = buffer(static_cast<int32_t>(samples.size()));
        std::memcpy(b->main, samples.data(), samples.size() * sizeof(int32_t));
        return b;
    }

    // The added text may hold options only with their values written out: the command passes on
    // just the input and s, so a further placeholder would have no argument. The input may be
    // null.
    QV_Fourier_Transform* transform(QV_Buffer* input, int32_t s, const char* more = "")
    {
        QV_Fourier_Transform* t = nullptr;
        const std::string command = std::string("QV_Fourier_Transform -i %o -s %i") + more;
        EXPECT_EQ(QV_command(command.c_str(), &t, input, s), QV_OK);
        transforms.push_back(t);
        return t;
    }

    static void fill(QV_Buffer* b, const std::vector<int32_t>& samples)
    {
        // Stops before the copy could run past the buffer. A failed ASSERT leaves just this
        // function, and the calling test goes on.
        ASSERT_EQ(b->length(), static_cast<int32_t>(samples.size()));
        std::memcpy(b->main, samples.data(), samples.size() * sizeof(int32_t));
    }

    // Returns a copy, so a later process() does not change a result already taken.
    static std::vector<int32_t> spectrum(QV_Fourier_Transform* t)
    {
        QV_Buffer* w = nullptr;
        EXPECT_EQ(QV_command("%o -w", t, &w), QV_OK);
        return std::vector<int32_t>(w->main, w->main + w->length());
    }

    std::vector<QV_Fourier_Transform*> transforms;
    std::vector<QV_Buffer*> buffers;
};

// Stays within half of full scale. A fixed seed gives the same samples on every run.
std::vector<int32_t> randomSamples(int32_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> q30(-(1 << 30), 1 << 30);
    std::vector<int32_t> x(n);
    for (int32_t& v : x) v = q30(random);
    return x;
}

TEST_F(Transform, EverySizeMatchesTheStatedArithmeticBitForBit)
{
    for (int32_t s = 0; s <= 11; ++s) {
        // 2 points at s = 0 up to 4096 at s = 11. Backward input is complex, hence the doubled
        // sample count below.
        const int32_t n = 1 << (s + 1);
        for (const char* options : {"", " -win sin", " -d backward"}) {
            SCOPED_TRACE("s " + std::to_string(s) + options);
            const bool backward = std::string(options) == " -d backward";
            const std::vector<int32_t> x = fullRangeSamples(backward ? 2 * n : n, 11 + s);
            QV_Fourier_Transform* t = transform(buffer(x), s, options);
            t->process();
            const std::vector<int32_t> expected = referenceTransform(x, s, backward, std::string(options) == " -win sin");
            const std::vector<int32_t> got = spectrum(t);
            // Has to stop the test here, since the loop below indexes both vectors by the size of
            // one.
            ASSERT_EQ(got.size(), expected.size());
            size_t differ = 0;
            // Counts the differing words instead of checking each, as a single fault could
            // otherwise report up to 8192 failures.
            for (size_t i = 0; i < got.size(); ++i) differ += got[i] != expected[i];
            EXPECT_EQ(differ, 0u) << "first at " << (std::mismatch(got.begin(), got.end(), expected.begin()).first - got.begin());
        }
    }
}

TEST_F(Transform, TwoPointsGiveHalfSumAndHalfDifference)
{
    // The products are taken with 2^31 - 1 and a is halved by a shift: both round down.
    struct Case { int32_t x0, x1; };
    const Case cases[] = {
        {1000, 200}, {200, 1000}, {-5, -7}, {3, 0}, {0, 3},
        {1 << 30, 1 << 30}, {-(1 << 30), 1 << 30}, {INT32_MAX, INT32_MAX},
    };
    for (const Case& c : cases) {
        QV_Fourier_Transform* t = transform(buffer({c.x0, c.x1}), 0);
        t->process();
        const std::vector<int32_t> v = spectrum(t);
        // Widened to double first, since INT32_MAX + INT32_MAX does not fit into 32 bits.
        const double sum = (static_cast<double>(c.x0) + c.x1) / 2;
        const double difference = (static_cast<double>(c.x0) - c.x1) / 2;
        SCOPED_TRACE(testing::Message() << c.x0 << ", " << c.x1);
        EXPECT_LE(v[0], sum);
        EXPECT_GT(v[0], sum - 2);
        // The difference may also come out too high, because the value subtracted was itself
        // rounded down. For {3, 0} the exact result is 1.5, so 1 and 2 both pass.
        EXPECT_LE(v[2], difference + 1);
        EXPECT_GE(v[2], difference - 1);
        EXPECT_EQ(v[1], 0);
        EXPECT_EQ(v[3], 0);
    }
}

TEST_F(Transform, BackwardTwoPointsAreNotScaled)
{
    // Two complex values, 1000 - 40i and 600 + 80i. Their sum is 1600 + 40i and their difference
    // 400 - 120i, neither of them halved.
    QV_Buffer* in = buffer({1000, -40, 600, 80});
    QV_Fourier_Transform* t = transform(in, 0, " -d backward");
    t->process();
    const std::vector<int32_t> v = spectrum(t);
    EXPECT_NEAR(v[0], 1600, 2);
    EXPECT_NEAR(v[1], 40, 2);
    EXPECT_NEAR(v[2], 400, 2);
    EXPECT_NEAR(v[3], -120, 2);
}

TEST_F(Transform, ConstantInputHasOnlyTheZeroFrequency)
{
    const int32_t c = 123456789;
    QV_Fourier_Transform* t = transform(buffer(std::vector<int32_t>(16, c)), 3);
    t->process();
    const std::vector<int32_t> v = spectrum(t);
    // The sum of 16 equal samples divided by 16 is the constant itself. Four stages may each lose
    // a little to rounding, which the tolerance covers.
    EXPECT_NEAR(v[0], c, 4);
    EXPECT_NEAR(v[1], 0, 4);
    for (size_t i = 2; i < v.size(); ++i) EXPECT_NEAR(v[i], 0, 4) << "integer " << i;
}

TEST_F(Transform, SineSquaredWindowSilencesTheOldestSample)
{
    std::vector<int32_t> x(16, 0);
    x[0] = 1 << 30;
    QV_Fourier_Transform* t = transform(buffer(x), 3, " -win sin");
    t->process();
    for (int32_t v : spectrum(t)) EXPECT_EQ(v, 0);

    // The middle sample is weighted by 1: its spectrum alternates in sign.
    x[0] = 0;
    x[8] = 1 << 30;
    // As long as the frame, so it replaces the whole history and nothing of the first input
    // remains.
    fill(t->input, x);
    t->process();
    const std::vector<int32_t> v = spectrum(t);
    for (int32_t k = 0; k < 16; ++k) {
        // 2^30 / 16 = 2^26. A pulse in the middle of the frame turns by half a circle per
        // frequency step, which flips the sign for every odd k.
        EXPECT_NEAR(v[2 * k], (k % 2 ? -1 : 1) * (1 << 26), 8) << "value " << k;
        EXPECT_NEAR(v[2 * k + 1], 0, 8) << "value " << k;
    }
}

TEST_F(Transform, ForwardThenBackwardReversesTheFrameInTime)
{
    const int32_t s = 5, n = 64;
    const std::vector<int32_t> x = randomSamples(n, 7);
    QV_Fourier_Transform* f = transform(buffer(x), s);
    QV_Buffer* w = nullptr;
    QV_command("%o -w", f, &w);
    // Reads the forward transform's own spectrum buffer, which holds the 2N words a backward run
    // needs. So f has to be processed before b.
    QV_Fourier_Transform* b = transform(w, s, " -d backward");
    f->process();
    b->process();
    const std::vector<int32_t> y = spectrum(b);
    for (int32_t i = 0; i < n; ++i) {
        // Each forward stage drops one bit, which the backward sum multiplies by N.
        EXPECT_NEAR(y[2 * i], x[(n - i) % n], 4 * n) << "sample " << i;
        EXPECT_NEAR(y[2 * i + 1], 0, 4 * n) << "sample " << i;
    }
}

TEST_F(Transform, HistorySlidesAcrossBlocks)
{
    // Blocks of 4 into a frame of 8: the frame is always the last 8 samples, oldest first.
    const std::vector<int32_t> x = randomSamples(12, 3);
    QV_Buffer* block = buffer(4);
    QV_Fourier_Transform* sliding = transform(block, 2);
    for (int32_t start = 0; start < 12; start += 4) {
        fill(block, std::vector<int32_t>(x.begin() + start, x.begin() + start + 4));
        sliding->process();
    }
    // After three blocks of four, samples 4 to 11 are left in the frame. A new transform that gets
    // them in one piece must agree exactly.
    QV_Fourier_Transform* whole = transform(buffer(std::vector<int32_t>(x.begin() + 4, x.end())), 2);
    whole->process();
    EXPECT_EQ(spectrum(sliding), spectrum(whole));

    // A block longer than the frame leaves only its last 8 samples.
    QV_Fourier_Transform* longer = transform(buffer(randomSamples(4, 5)), 2);
    // Swapped before the first process(), so the four samples given at creation never enter the
    // history.
    longer->input = buffer(std::vector<int32_t>(x.begin(), x.end()));
    longer->process();
    EXPECT_EQ(spectrum(longer), spectrum(whole));
}

TEST_F(Transform, DirectionAndWindowTexts)
{
    QV_Fourier_Transform* t = transform(nullptr, 1);
    struct Step { const char* option; const char* given; const char* reported; };
    // The steps run on one transform and depend on their order. An unknown text such as "sideways"
    // is accepted with QV_OK but leaves the earlier setting in place.
    const Step steps[] = {
        {"-d", nullptr, "forward"},   {"-d", "backward", "backward"},
        {"-d", "sideways", "backward"}, {"-d", "forward", "forward"},
        {"-win", nullptr, "none"},    {"-win", "sin", "sin"},
        {"-win", "cos", "sin"},       {"-win", "none", "none"},
    };
    for (const Step& step : steps) {
        if (step.given) {
            const std::string command = std::string("%o ") + step.option + " %s";
            EXPECT_EQ(QV_command(command.c_str(), t, step.given), QV_OK);
        }
        const char* reported = nullptr;
        const std::string query = std::string("%o ") + step.option;
        EXPECT_EQ(QV_command(query.c_str(), t, &reported), QV_OK);
        EXPECT_STREQ(reported, step.reported) << step.option << " " << (step.given ? step.given : "");
    }
}

TEST_F(Transform, SizeCreatesAndResizesTheOwnedBuffers)
{
    QV_Fourier_Transform* t = nullptr;
    // Not null on purpose: the check below then proves that the query wrote a null pointer and did
    // not just leave the variable alone.
    QV_Buffer* w = reinterpret_cast<QV_Buffer*>(1);
    int32_t s = -7;
    ASSERT_EQ(QV_command("QV_Fourier_Transform -w %", &t), QV_OK);
    transforms.push_back(t);
    EXPECT_EQ(QV_command("%o -w", t, &w), QV_OK);
    EXPECT_EQ(w, nullptr);
    // Before the first size the exponent has no value: the query writes nothing.
    EXPECT_EQ(QV_command("%o -s", t, &s), QV_OK);
    EXPECT_EQ(s, -7);

    EXPECT_EQ(QV_command("%o -s 3 -s", t, &s), QV_OK);
    EXPECT_EQ(s, 3);
    EXPECT_EQ(t->spectrum->length(), 32);
    EXPECT_EQ(t->history->length(), 16);
    // Set by hand so that it lies outside the smaller history to come. Shrinking to 4 has to bring
    // it back inside: 13 mod 4 = 1.
    t->history->position = 13;
    QV_Buffer* first = t->spectrum;

    EXPECT_EQ(QV_command("%o -s 1 -s", t, &s), QV_OK);
    EXPECT_EQ(s, 1);
    // The same buffer object is resized, so pointers obtained earlier through -w, such as another
    // transform's input, stay usable.
    EXPECT_EQ(t->spectrum, first);
    EXPECT_EQ(t->spectrum->length(), 8);
    EXPECT_EQ(t->history->length(), 4);
    EXPECT_EQ(t->history->position, 1);

    // The owned buffers answer buffer commands.
    int32_t length = 0;
    EXPECT_EQ(QV_command("%o -l", t->spectrum, &length), QV_OK);
    EXPECT_EQ(length, 8);
}

TEST_F(Transform, RefusesSizesTheKernelCannotHold)
{
    QV_Fourier_Transform* t = transform(buffer(8), 2);
    int32_t s = 0;
    // 12 and more exceed the twiddle table; a real's bit pattern is taken as it is.
    for (const char* bad : {"-s 12", "-s -1", "-s 65536", "-s 3.0"}) {
        const std::string command = std::string("%o ") + bad + " -s";
        // A refused size still returns QV_OK. Only the size read back and the unchanged length of
        // 16 words show that it was ignored.
        EXPECT_EQ(QV_command(command.c_str(), t, &s), QV_OK);
        EXPECT_EQ(s, 2) << bad;
        EXPECT_EQ(t->spectrum->length(), 16) << bad;
    }
    // The largest size accepted: 4096 points, thus 8192 words. The input is still eight samples,
    // so the run works on a mostly empty history.
    EXPECT_EQ(QV_command("%o -s 11 -s", t, &s), QV_OK);
    EXPECT_EQ(s, 11);
    EXPECT_EQ(t->spectrum->length(), 8192);
    t->process();
}

TEST_F(Transform, DoesNothingWithoutBuffersOrWithShortInput)
{
    QV_Fourier_Transform* unsized = nullptr;
    ASSERT_EQ(QV_command("QV_Fourier_Transform -i %o", &unsized, buffer(8)), QV_OK);
    transforms.push_back(unsized);
    // No size was given, so there is neither a spectrum nor a history, and the run has to return
    // without touching either.
    unsized->process();

    QV_Fourier_Transform* noInput = transform(nullptr, 2);
    noInput->process();
    for (int32_t v : spectrum(noInput)) EXPECT_EQ(v, 0);

    // Backward needs 2N input samples: 15 of 16 leave the spectrum as it was.
    QV_Fourier_Transform* backward = transform(buffer(std::vector<int32_t>(15, 1000)), 2, " -d backward");
    backward->process();
    for (int32_t v : spectrum(backward)) EXPECT_EQ(v, 0);

    // Owned buffers shortened from outside are not written past their end.
    QV_Fourier_Transform* shortened = transform(buffer(std::vector<int32_t>(8, 1000)), 2);
    // Cuts the spectrum from 16 words to 3 behind the transform's back.
    EXPECT_EQ(QV_command("%o -l 3", shortened->spectrum), QV_OK);
    shortened->process();
    // Setting the same size again restores the length, so it must not be skipped as no change. The
    // next run then gives the mean of the constant input.
    EXPECT_EQ(QV_command("%o -s 2", shortened), QV_OK);
    shortened->process();
    EXPECT_NEAR(spectrum(shortened)[0], 1000, 4);
}

TEST(TransformInPipe, RunsOncePerBlockThroughItsPipe)
{
    QV_Soundpipe* pipe = nullptr;
    QV_Buffer* in = nullptr;
    QV_Fourier_Transform* t = nullptr;
    ASSERT_EQ(QV_command("QV_Soundpipe -bl 4", &pipe), QV_OK);
    ASSERT_EQ(QV_command("QV_Buffer", &in), QV_OK);
    ASSERT_EQ(QV_command("QV_Fourier_Transform -i %o -s 2", &t, in), QV_OK);
    int32_t wasCurrent = 0;
    QV_command("%o -e", pipe, &wasCurrent);
    EXPECT_EQ(wasCurrent, 1);

    for (int32_t block = 0; block < 3; ++block) {
        // The input is written anew before each block, not just once.
        for (int32_t j = 0; j < 4; ++j) in->main[j] = 400;
        pipe->process();
    }
    // Two blocks of four filled the frame of eight with the constant (each of the three
    // stages rounds down).
    EXPECT_NEAR(t->spectrum->main[0], 400, 4);
    // Three blocks of four are 12 samples, and 12 mod 8 = 4.
    EXPECT_EQ(t->history->position, 4);

    QV_command("%o -delete", t);
    QV_command("%o -delete", in);
    QV_command("%o -delete", pipe);
}

TEST(TwiddleTable, HoldsTruncatedQ31CosinesAndSines)
{
    const QV_Fourier_Twiddle* w = QV_fourier_twiddles();
    EXPECT_EQ(w[0].c, 2147483647);
    EXPECT_EQ(w[0].s, 0);
    EXPECT_EQ(w[1024].s, 2147483647);
    // The cosine of the rounded angle is not exactly zero but about 6e-17, which truncates to 0
    // after scaling. Taking the same expression avoids relying on that.
    EXPECT_EQ(w[1024].c, static_cast<int32_t>(std::cos(1024 * M_PI / 2048) * 2147483647.0));
    EXPECT_EQ(w[512].c, static_cast<int32_t>(std::cos(512 * M_PI / 2048) * 2147483647.0));
    EXPECT_EQ(w[2047].c, static_cast<int32_t>(std::cos(2047 * M_PI / 2048) * 2147483647.0));
    EXPECT_EQ(w[2047].s, static_cast<int32_t>(std::sin(2047 * M_PI / 2048) * 2147483647.0));
    // A second call returns the same table, so the pointer may be kept.
    EXPECT_EQ(QV_fourier_twiddles(), w);
}

TEST(BitReversal, ReversesTheLowestBits)
{
    // In three bits 001 becomes 100, which is 4, and 110 becomes 011, which is 3. The width
    // matters: the same 1 gives 2048 in twelve bits.
    EXPECT_EQ(QV_fourier_reversed(1, 3), 4);
    EXPECT_EQ(QV_fourier_reversed(6, 3), 3);
    EXPECT_EQ(QV_fourier_reversed(1, 1), 1);
    EXPECT_EQ(QV_fourier_reversed(1, 12), 2048);
}

}  // namespace
