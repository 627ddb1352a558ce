/*
 * Checks the scanner that splits command text into typed tokens, and the comparison of leading
 * words. A table of texts runs through one parameterised test, which compares the kind, the value
 * and the position where scanning stopped. Further tests cover wide addresses, a start in the
 * middle of a text and whole-word matching.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "qv/core/token.h"

namespace {

struct TokenCase {
    const char* text;
    int kind;
    long long integer;  // for kind 2 (and kind 5 as an address)
    float real;         // for kind 3
    int end;            // index of the end byte
};

class TokenTable : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenTable, ScansKindValueAndEnd)
{
    const TokenCase& c = GetParam();
    // Goes in as the start index and comes back as the index of the byte that ended the token.
    int position = 0;
    const QV_value v = QV_token(c.text, &position, " ");
    EXPECT_EQ(v.kind, c.kind) << c.text;
    EXPECT_EQ(v.length, -1);
    EXPECT_EQ(position, c.end) << c.text;
    // Chosen by the scanned kind, so just the field that kind fills is read; the table holds 0 in
    // the others.
    switch (v.kind) {
    case QV_KIND_INT: EXPECT_EQ(v.value.i, c.integer) << c.text; break;
    case QV_KIND_REAL: EXPECT_FLOAT_EQ(v.value.f, c.real) << c.text; break;
    case QV_KIND_OBJECT:
        EXPECT_EQ(reinterpret_cast<uintptr_t>(v.value.p), static_cast<uintptr_t>(c.integer)) << c.text;
        break;
    // The word is not copied or cut off, so the returned position is what tells where it ends.
    case QV_KIND_TEXT: EXPECT_EQ(v.value.s, c.text) << "a word points into the text"; break;
    }
}

// An unfinished number such as 1e or 0x falls back to a word, and a tab does not end a token.
// Unsigned digits stop at 2^32 - 1, which reads as -1 in 32 bits, so 99999999999 gives -1 too;
// with a sign they stop at the int32 limits instead.
INSTANTIATE_TEST_SUITE_P(
    Tokens, TokenTable,
    ::testing::Values(
        TokenCase{"512", 2, 512, 0, 3}, TokenCase{"007", 2, 7, 0, 3}, TokenCase{"0", 2, 0, 0, 1},
        TokenCase{"-3", 2, -3, 0, 2}, TokenCase{"+7", 2, 7, 0, 2},
        TokenCase{".618", 3, 0, 0.618f, 4}, TokenCase{"-.5", 3, 0, -0.5f, 3},
        TokenCase{"1.", 3, 0, 1.0f, 2}, TokenCase{"1e3", 3, 0, 1000.0f, 3},
        TokenCase{"1E+3", 3, 0, 1000.0f, 4}, TokenCase{"0e5", 3, 0, 0.0f, 3},
        TokenCase{"-1.5e-2", 3, 0, -0.015f, 7}, TokenCase{".", 3, 0, 0.0f, 1},
        TokenCase{"1e", 4, 0, 0, 2}, TokenCase{"1e+", 4, 0, 0, 3}, TokenCase{"0x", 4, 0, 0, 2},
        TokenCase{"12ab", 4, 0, 0, 4}, TokenCase{"1.2.3", 4, 0, 0, 5}, TokenCase{"0xg", 4, 0, 0, 3},
        TokenCase{"0x1A", 5, 0x1A, 0, 4}, TokenCase{"0X1a", 5, 0x1A, 0, 4},
        TokenCase{"-l", 4, 0, 0, 2}, TokenCase{"-e", 4, 0, 0, 2}, TokenCase{"-x", 4, 0, 0, 2},
        TokenCase{"-", 4, 0, 0, 1}, TokenCase{"", 4, 0, 0, 0}, TokenCase{" rest", 4, 0, 0, 0},
        TokenCase{"a\tb c", 4, 0, 0, 3}, TokenCase{"256 -l", 2, 256, 0, 3},
        TokenCase{"4294967295", 2, -1, 0, 10}, TokenCase{"99999999999", 2, -1, 0, 11},
        TokenCase{"-99999999999", 2, INT32_MIN, 0, 12}, TokenCase{"+99999999999", 2, INT32_MAX, 0, 12}));

TEST(Token, HexTokensReadPointerWideAddresses)
{
    if (sizeof(void*) < 8) GTEST_SKIP() << "32-bit addresses";
    const QV_value v = QV_token("0x7fff12345678");
    EXPECT_EQ(v.kind, QV_KIND_OBJECT);
    // The address needs 47 bits, so passing it through a 32-bit int would lose its top.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(v.value.p), static_cast<uintptr_t>(0x7fff12345678ULL));
}

TEST(Token, StartsAtTheGivenPositionAndNeverWritesTheText)
{
    static const char text[] = "QV_Buffer -l 256";  // read-only storage
    // Index 13 is the 2 of 256; three digits later the scan stops at 16, the terminating zero.
    int position = 13;
    const QV_value v = QV_token(text, &position);
    EXPECT_EQ(v.kind, QV_KIND_INT);
    EXPECT_EQ(v.value.i, 256);
    EXPECT_EQ(position, 16);
    EXPECT_STREQ(text, "QV_Buffer -l 256");
}

TEST(Wordeq, ComparesWholeWordsCaseSensitively)
{
    // A shared prefix is no match: both words must end together, at a space or at the end of the
    // text. What follows the space is ignored.
    EXPECT_FALSE(QV_wordeq("QV_Effect", "QV_Effect_Hipass"));
    EXPECT_FALSE(QV_wordeq("QV_Effect_Hipass", "QV_Effect"));
    EXPECT_TRUE(QV_wordeq("QV_Effect", "QV_Effect %o -on %i"));
    EXPECT_TRUE(QV_wordeq("QV_Effect %o", "QV_Effect"));
    EXPECT_FALSE(QV_wordeq("text", "tex"));
    EXPECT_FALSE(QV_wordeq("tex", "text"));
    EXPECT_FALSE(QV_wordeq("Text", "text"));
    EXPECT_TRUE(QV_wordeq("", " anything"));
}

}  // namespace
