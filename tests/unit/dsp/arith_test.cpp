/*
 * Checks the sample arithmetic of the Zero, Copy, Oper and Koef effects, and how many samples an
 * effect handles when its buffers differ in length. Effects and buffers are created by commands; a
 * test then writes input samples, runs one block with pipe->process() and reads the output buffer.
 * Expected values are exact integers, since saturation, wrapping and rounding are part of what is
 * fixed here. Settings may change between blocks, so one effect often serves a whole table of
 * cases.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qv/core/command.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/copy.h"
#include "qv/dsp/oper.h"
#include "qv/dsp/soundpipe.h"

namespace {

constexpr int32_t MAX = INT32_MAX;
constexpr int32_t MIN = INT32_MIN;

// Gives each test a pipe with blocks of 512 samples and three buffers, used by the tests as a full
// block each. Effects made through effect() are listed for deletion at the end.
class ArithTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QV_command("QV_Soundpipe -bl %i", &pipe, 512);
        QV_command("QV_Buffer", &a);
        QV_command("QV_Buffer", &b);
        QV_command("QV_Buffer", &out);
    }
    void TearDown() override
    {
        // Effects go before the buffers they refer to, and the pipe goes last.
        for (QV_Effect* e : effects) QV_command("%o -delete", e);
        for (QV_Buffer* x : {a, b, out}) QV_command("%o -delete", x);
        QV_command("%o -delete", pipe);
    }
    // Creates an effect with the command and its placeholders' arguments.
    template <class... Args>
    QV_Effect* effect(const char* command, Args... args)
    {
        // The first pointer after the command receives the new object; the remaining arguments
        // fill the placeholders in order. A test that deletes the effect itself must also take it
        // off the list, or TearDown would delete it twice.
        QV_Effect* e = nullptr;
        QV_command(command, &e, args...);
        effects.push_back(e);
        return e;
    }
    static void fill(QV_Buffer* x, std::vector<int32_t> values)
    {
        for (size_t j = 0; j < values.size(); ++j) x->main[j] = values[j];
    }
    static std::vector<int32_t> head(QV_Buffer* x, size_t n) { return std::vector<int32_t>(x->main, x->main + n); }

    QV_Soundpipe* pipe = nullptr;
    QV_Buffer *a = nullptr, *b = nullptr, *out = nullptr;
    std::vector<QV_Effect*> effects;
};

TEST_F(ArithTest, ZeroClearsWhateverTheMode)
{
    // In add mode, adding zero would leave 5, -5 and 7 standing, so zeros prove that the mode is
    // ignored.
    effect("QV_Effect_Zero -o %o -mode add", out);
    fill(out, {5, -5, 7});
    pipe->process();
    EXPECT_EQ(head(out, 3), (std::vector<int32_t>{0, 0, 0}));
}

TEST_F(ArithTest, CopyOntoItself)
{
    // Followed literally, these strides would write sample 2 over sample 3 and give 1, 2, 3, 3. In
    // set mode a copy onto the same buffer must leave it alone.
    QV_Effect* copy = effect("QV_Effect_Copy -i %o -o %o -is 2 -os 3", a, a);
    fill(a, {1, 2, 3, 4});
    pipe->process();
    EXPECT_EQ(head(a, 4), (std::vector<int32_t>{1, 2, 3, 4}));
    QV_command("%o -mode add -is 1 -os 1", copy);
    pipe->process();
    EXPECT_EQ(head(a, 4), (std::vector<int32_t>{2, 4, 6, 8}));
}

TEST_F(ArithTest, CopyWithStrides)
{
    effect("QV_Effect_Copy -i %o -o %o -is 2 -os 1", a, out);
    for (int32_t j = 0; j < 512; ++j) {
        a->main[j] = j * 10;
        out->main[j] = -1;
    }
    pipe->process();
    // Output j takes input 2j, whose value is 20j. The input runs out after 256 samples, and the
    // rest of the output is not touched.
    for (int32_t j = 0; j < 256; ++j) ASSERT_EQ(out->main[j], 20 * j);
    for (int32_t j = 256; j < 512; ++j) ASSERT_EQ(out->main[j], -1);
}

TEST_F(ArithTest, CopyRefusesStridesBelowOne)
{
    QV_Effect_Copy* copy = static_cast<QV_Effect_Copy*>(effect("QV_Effect_Copy -i %o -o %o -is 3 -os 2", a, out));
    int32_t is = 0, os = 0;
    // An option followed by no value reads its setting back into the next pointer, so the last -is
    // and -os report what survived the refused 0 and -4.
    QV_command("%o -is 0 -os -4 -is -os", copy, &is, &os);
    EXPECT_EQ(is, 3);
    EXPECT_EQ(os, 2);
}

TEST_F(ArithTest, CopyNeverWritesPastTheOutput)
{
    // Counts for an output too short for the strides; the count stops at the output.
    EXPECT_EQ(QV_Effect_Copy::count(512, 1, 512, 1), 512);
    // Arguments are input length, input stride, output length and output stride. The input side
    // rounds down, 512 / 2 = 256, and the output side rounds up, because sample 0 fits whatever
    // the stride: a length of 10 with stride MAX still takes one.
    EXPECT_EQ(QV_Effect_Copy::count(512, 2, 512, 1), 256);
    EXPECT_EQ(QV_Effect_Copy::count(512, 1, 512, 3), 171);   // 170 * 3 = 510 is the last
    EXPECT_EQ(QV_Effect_Copy::count(512, 1, 10, MAX), 1);
    EXPECT_EQ(QV_Effect_Copy::count(512, MAX, 512, 1), 0);
    EXPECT_EQ(QV_Effect_Copy::count(0, 1, 512, 1), 0);

    QV_Buffer* small = nullptr;
    QV_command("QV_Buffer -l 8", &small);
    // The null slot added to the list receives the effect directly. Stride 3 in 8 samples reaches
    // indices 0, 3 and 6.
    QV_command("QV_Effect_Copy -i %o -o %o -os 3", &effects.emplace_back(), a, small);
    for (int32_t j = 0; j < 512; ++j) a->main[j] = j + 1;
    pipe->process();  // the sanitizers see any write past the 8 samples
    EXPECT_EQ(std::vector<int32_t>(small->main, small->main + 8), (std::vector<int32_t>{1, 0, 0, 2, 0, 0, 3, 0}));
    // This effect must go while its output still exists, since TearDown knows nothing of the small
    // buffer.
    QV_command("%o -delete", effects.back());
    effects.pop_back();
    QV_command("%o -delete", small);
}

// Each effect counts by the shortest buffer it touches: with every buffer shorter in turn,
// the output beyond the shortest length keeps its samples, and so does the work half behind
// a shorter output (where a write past its main samples would land unseen).
TEST(RunLength, EveryBufferShorterInTurnBoundsTheCount)
{
    struct Case {
        const char* command;  // buffers as %o, the output last
        int32_t buffers;
    };
    const Case cases[] = {
        {"QV_Effect_Copy -i %o -o %o", 2},
        {"QV_Effect_Oper -oper add -i1 %o -i2 %o -o %o", 3},
        {"QV_Effect_Koef -oper add -k 7 -i %o -o %o", 2},
        {"QV_Effect_Hipass -clock 48000 -f 1000 -i %o -o %o", 2},
        {"QV_Effect_Lopass -clock 48000 -f 1000 -i %o -o %o", 2},
    };
    constexpr int32_t FULL = 8, SHORT = 5, UNTOUCHED = 0x5A5A5A5A;
    for (const Case& c : cases) {
        for (int32_t shorter = 0; shorter < c.buffers; ++shorter) {
            SCOPED_TRACE(std::string(c.command) + ", buffer " + std::to_string(shorter) + " shorter");
            QV_Soundpipe* pipe = nullptr;
            QV_command("QV_Soundpipe -bl %i", &pipe, FULL);
            // Three slots even for commands with two buffers; the third then stays null and is
            // passed as a surplus argument that no placeholder reads.
            std::vector<QV_Buffer*> b(3, nullptr);
            for (int32_t i = 0; i < c.buffers; ++i) {
                QV_command("QV_Buffer -l %i", &b[i], i == shorter ? SHORT : FULL);
                // The output, last in the list, is filled with the marker and the inputs with a
                // rising non-zero ramp, so a processed sample can be told from one left alone.
                for (int32_t j = 0; j < 2 * b[i]->capacity; ++j) b[i]->main[j] = i == c.buffers - 1 ? UNTOUCHED : (1 << 20) * (j + 1);
            }
            QV_Effect* e = nullptr;
            QV_command(c.command, &e, b[0], b[1], b[2]);
            pipe->process();
            QV_Buffer* out = b[c.buffers - 1];
            for (int32_t j = 0; j < 2 * out->capacity; ++j) {
                // The first five samples must have changed, which shows that the effect ran at
                // all; from the sixth on the marker must remain.
                if (j < SHORT)
                    EXPECT_NE(out->main[j], UNTOUCHED) << "sample " << j;
                else
                    EXPECT_EQ(out->main[j], UNTOUCHED) << "sample " << j;
            }
            QV_command("%o -delete", e);
            for (int32_t i = 0; i < c.buffers; ++i) QV_command("%o -delete", b[i]);
            QV_command("%o -delete", pipe);
        }
    }
}

// Operands and expected result for one sample. In the Koef table b is the argument given to -k,
// not a sample.
struct OperCase {
    const char* oper;
    int32_t a, b, y;
};

TEST_F(ArithTest, OperOperators)
{
    // Division works on magnitudes plus one, (|a| + 1) * 2^24 / (|b| + 1), and then applies the
    // sign, so a zero divisor is harmless: 3 and 1 give 4 * 2^24 / 2. Addition, multiplication and
    // division saturate, while subtraction wraps.
    const OperCase cases[] = {
        {"add", 1 << 30, 1 << 30, MAX},          // saturates
        {"add", MIN, -1, MIN},
        {"add", 5, -7, -2},
        {"sub", 1 << 30, -(1 << 30) - 1, MIN + 1},  // 2^31 + 1 wraps
        {"sub", 9, 4, 5},
        {"mul", 1 << 30, 1 << 24, 1 << 30},      // b is Q24
        {"mul", 1 << 30, 1 << 26, MAX},          // saturates
        {"mul", -3, 1 << 23, -2},                // floor
        {"div", 0, 0, 1 << 24},                  // zero counts as non-negative
        {"div", -1, 0, -(1 << 25)},              // (1 + 1) * 2^24 / (0 + 1), negative
        {"div", 3, 1, 2 << 24},
        {"div", -3, 1, -(2 << 24)},
        {"div", MAX, 0, MAX},                    // saturates
        {"div", MIN, 0, MIN},                    // |a| is 2^31 in 64 bits
        {"div", 5, MIN, 0},
        {"div", MIN, MIN, 1 << 24},
    };
    QV_Effect* op = effect("QV_Effect_Oper -i1 %o -i2 %o -o %o", a, b, out);
    for (const OperCase& c : cases) {
        QV_command("%o -oper %s", op, c.oper);
        a->main[0] = c.a;
        b->main[0] = c.b;
        pipe->process();
        EXPECT_EQ(out->main[0], c.y) << c.oper << " " << c.a << " " << c.b;
    }
}

TEST_F(ArithTest, KoefOperators)
{
    // The argument of -k is scaled by 2^31 / 127 and truncated, so 1 becomes 16909320. Unlike
    // Oper, add wraps here, and in a division zero counts as negative on both sides.
    const OperCase cases[] = {
        // k given as the argument of -k; y for a sample a.
        {"add", 1 << 30, 1, (1 << 30) + 16909320},
        {"add", MAX, 1, MIN + 16909319},          // wraps
        {"sub", 0, 1, -16909320},
        {"div", 0, 0, 1 << 24},                   // two negatives make a positive
        {"div", 5, 0, -(6 << 24)},                // k = 0 counts as negative
    };
    QV_Effect_Koef* koef = static_cast<QV_Effect_Koef*>(effect("QV_Effect_Koef -i %o -o %o", a, out));
    for (const OperCase& c : cases) {
        QV_command("%o -oper %s -k %i", koef, c.oper, c.b);
        a->main[0] = c.a;
        pipe->process();
        EXPECT_EQ(out->main[0], c.y) << c.oper << " " << c.a << " k " << c.b;
    }
}

TEST_F(ArithTest, KoefConstant)
{
    QV_Effect_Koef* koef = static_cast<QV_Effect_Koef*>(effect("QV_Effect_Koef -i %o -o %o -oper mul", a, out));
    int32_t k = 0;
    // Sets k, then reads the scaled value back in the same command.
    QV_command("%o -k 1 -k", koef, &k);
    EXPECT_EQ(k, 16909320);
    a->main[0] = 127 << 10;
    pipe->process();
    EXPECT_EQ(out->main[0], (128 << 10) - 1);  // 128/127 of it, but k is truncated

    QV_command("%o -oper div -k 0.001 -k", koef, &k);
    EXPECT_EQ(k, 16909);
    a->main[0] = 0;
    pipe->process();
    EXPECT_EQ(out->main[0], -((1 << 24) / (16909 + 1)));  // a zero sample counts as negative
    // Puts k back to 16909320, the value each refused command below must leave in place.
    QV_command("%o -k 1", koef);

    // The range is open at both ends: 127 would scale to 2^31, one more than an int32 holds, and
    // -127 is refused as well.
    for (const char* refused : {"%o -k 127 -k", "%o -k -127 -k", "%o -k 1e30 -k", "%o -k -200 -k"}) {
        QV_command(refused, koef, &k);
        EXPECT_EQ(k, 16909320) << refused;
    }
    QV_command("%o -k -126.5 -k", koef, &k);
    // 126.5 * 2^31 / 127 is about 2139028987.97; the fraction is dropped toward zero.
    EXPECT_EQ(k, -2139028987);
}

TEST_F(ArithTest, OperatorOptionTakesOnlyTheFourNames)
{
    // Wrong case, a number and a longer word that begins with a valid name must each leave div in
    // force.
    QV_Effect* op = effect("QV_Effect_Oper -i1 %o -i2 %o -o %o -oper div", a, b, out);
    const char* name = nullptr;
    for (const char* bad : {"%o -oper Mul -oper", "%o -oper 2 -oper", "%o -oper mult -oper"}) {
        QV_command(bad, op, &name);
        EXPECT_STREQ(name, "div") << bad;
    }
}

// Copy, Oper and Koef combine their result with the output sample by the mode, in
// wrapping 32-bit arithmetic.
TEST_F(ArithTest, ResultsCombineByTheMode)
{
    // With 100 in the output and a result of 7, set stores 7, add 100 + 7 and sub 100 - 7. The
    // other three store the negatives of these.
    const struct {
        const char* mode;
        int32_t y;
    } modes[] = {{"set", 7}, {"add", 107}, {"sub", 93}, {"stn", -7}, {"adn", -107}, {"sbn", -93}};
    // Each makes 7: a copy of 7, 9 - 2, and 7 times 1 (k of 127/128 is 2^24).
    const char* commands[] = {"QV_Effect_Copy -i %o -o %o", "QV_Effect_Oper -i1 %o -i2 %o -o %o -oper sub",
                              "QV_Effect_Koef -i %o -o %o -oper mul -k 0.9921875"};
    for (int e = 0; e < 3; ++e) {
        // The local variable hides the fixture's method of the same name, hence this->.
        QV_Effect* effect = e == 1 ? this->effect(commands[e], a, b, out) : this->effect(commands[e], a, out);
        for (const auto& m : modes) {
            QV_command("QV_Effect %o -mode %s", effect, m.mode);
            a->main[0] = e == 1 ? 9 : 7;
            b->main[0] = 2;
            // Rewritten for each mode, because the previous run left its own result in the output.
            out->main[0] = 100;
            pipe->process();
            EXPECT_EQ(out->main[0], m.y) << commands[e] << " " << m.mode;
        }
        // Wrapping, checked in add mode. For Oper, MAX - (-1) wraps to MIN, and MIN + MAX is -1;
        // for the others, 7 + MAX wraps to MIN + 6.
        QV_command("QV_Effect %o -mode add", effect);
        a->main[0] = e == 1 ? MAX : 7;
        b->main[0] = e == 1 ? -1 : 0;
        out->main[0] = MAX;
        pipe->process();
        EXPECT_EQ(out->main[0], e == 1 ? -1 : MIN + 6) << commands[e];
        // Removed before the next effect is made, so that two effects never write the same output
        // in one block.
        QV_command("%o -delete", effect);
        effects.pop_back();
    }
}

}  // namespace
