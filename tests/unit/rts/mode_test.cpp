#include <gtest/gtest.h>

#include <string>

#include "qv/rts/rts.h"

namespace {

struct Case {
    int rate, bits, block, channels;
    const char* text;
};

class ModeText : public testing::TestWithParam<Case> {};

TEST_P(ModeText, DescribesTheMode)
{
    const Case& c = GetParam();
    QV_Rts::Mode m(c.rate, c.bits, c.block, c.channels);
    EXPECT_STREQ(m.text, c.text);
    EXPECT_EQ(m.rate, c.rate);
    EXPECT_EQ(m.bits, c.bits);
    EXPECT_EQ(m.block, c.block);
    EXPECT_EQ(m.channels, c.channels);
    EXPECT_EQ(m.data, &m);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ModeText,
    testing::Values(
        // Rates below 100 kHz start with a blank: the rate field is five wide.
        Case{48000, 16, 480, 2, " 48.0 kHz, 16 bit, stereo"},
        Case{192000, 32, 1920, 8, "192.0 kHz, 32 bit, 8 ch"},
        Case{44100, 24, 441, 4, " 44.1 kHz, 24 bit, quadro"},
        Case{96000, 24, 960, 1, " 96.0 kHz, 24 bit, mono"},
        Case{44100, 32, 512, 3, " 44.1 kHz, 32 bit, trio"},
        Case{48000, 32, 256, 5, " 48.0 kHz, 32 bit, 5 ch"},
        Case{44100, 32, 512, 16, " 44.1 kHz, 32 bit, 16 ch"},
        Case{22050, 16, 220, 2, " 22.1 kHz, 16 bit, stereo"},
        // Parts whose value is zero are left out with their separator.
        Case{0, 0, 0, 2, "stereo"},
        Case{0, 16, 0, 6, "16 bit, 6 ch"},
        Case{48000, 0, 480, 1, " 48.0 kHz, mono"},
        // The word for no channels is empty; its separator stays.
        Case{48000, 16, 480, 0, " 48.0 kHz, 16 bit, "}));

}  // namespace
