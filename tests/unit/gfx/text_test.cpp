// The text widget: fonts, alignment, transparency and when it renders.
#include <gtest/gtest.h>

#include <cstring>

#include "qv/gfx/wid/text.h"
#include "tests/unit/gfx/window_fixture.h"

using namespace qvtest;

namespace {

// The box around the opaque pixels of a text widget's picture, and their number.
struct Ink {
    // The box starts inside out, so the first ink pixel sets all four sides through min and max. A
    // picture without ink keeps left at 1 << 30 and right at -1, so check the pixel count before
    // using the sides.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int pixels = 0;
};

// Scans every pixel of the widget's own picture, not the window, so other widgets lying over it
// don't disturb the measurement. Any alpha above 0 counts as ink.
Ink inkOf(const QV_Wid_Text* text)
{
    Ink ink;
    const QV_Pic<QV_Pix_A32>& p = text->picture;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const QV_Pix_A32 px = p.row(y)[x];
            if (px.alpha == 0) continue;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
            ++ink.pixels;
        }
    return ink;
}

class TextTest : public WindowTest {
protected:
    // The window must exist before a test calls adopt, which attaches the widget to it; a text
    // widget renders nothing while it is unattached.
    void SetUp() override { open(210, 236); }
};

TEST_F(TextTest, AlignmentPutsTheLineLeftCentredOrRightAndAlwaysCentredVertically)
{
    for (int horz : {-1, 0, 1}) {
        QV_Wid_Text* t = nullptr;
        // The command stores the new widget through the first argument, &t; the values for the %
        // fields follow in the order of the text.
        QV_command("QV_Wid_Text -font Tahoma -size 12 -horz %i -text Cutoff -w 96 -h 18", &t, horz);
        adopt(t)->render();
        const Ink ink = inkOf(t);
        // Stops here when nothing was drawn, because the sides of an empty box would make the
        // checks below meaningless.
        ASSERT_GT(ink.pixels, 0);
        if (horz < 0) {
            EXPECT_LE(ink.left, 2);
        } else if (horz == 0) {
            // The middle of a width of 96 is 48. Ink from column 30 to 65, for example, has its
            // middle at 47.5 and passes.
            EXPECT_NEAR((ink.left + ink.right) / 2.0, 48.0, 2.0);
        } else {
            // The last column is 95, so at most two empty columns may remain on the right.
            EXPECT_GE(ink.right, 93);
        }
        // Half of the height 18 is 9, and this is checked for all three values of horz, since none
        // of them may move the line up or down.
        EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 9.0, 2.5);
    }
}

TEST_F(TextTest, DrawnPixelsAreOpaqueInTheTextColourAndTheRestIsTransparent)
{
    QV_Wid_Text* t = nullptr;
    QV_command("QV_Wid_Text -font Tahoma -size 12 -color 0x0000FF -text Filter -w 80 -h 16", &t);
    adopt(t)->render();
    int opaque = 0;
    // Reads the picture as one run of 1280 pixels, which relies on it being exactly 80 by 16 with
    // no gap between rows.
    for (int i = 0; i < 80 * 16; ++i) {
        const QV_Pix_A32 p = t->picture.pixels[i];
        if (p.alpha == 0) {
            // The colour bytes of an untouched pixel must be zero too, not only its alpha.
            ASSERT_EQ(word(p), 0u);
            continue;
        }
        ASSERT_EQ(p.alpha, 255);
        ASSERT_GT(p.red, 0);  // COLORREF 0x00BBGGRR: pure red
        ASSERT_EQ(p.green, 0);
        ASSERT_EQ(p.blue, 0);
        ++opaque;
    }
    // Without a minimum count, an empty picture would pass every check in the loop.
    EXPECT_GT(opaque, 20);
    // Composed over the window, the untouched pixels show what lies below.
    EXPECT_EQ(word(t->picture.pixels[0]), 0u);
}

TEST_F(TextTest, BlackTextIsInvisible)
{
    QV_Wid_Text* t = nullptr;
    QV_command("QV_Wid_Text -font Tahoma -size 12 -color 0 -text Filter -w 80 -h 16", &t);
    adopt(t)->render();
    // Drawn pixels are told from empty ones by not being black, so text in colour 0 leaves every
    // alpha at 0.
    EXPECT_EQ(inkOf(t).pixels, 0);
}

TEST_F(TextTest, WithoutFaceAndSizeTheDefaultFontDraws)
{
    QV_Wid_Text* t = nullptr;
    QV_command("QV_Wid_Text -w 80 -h 16 -color 0x00A57BBD -horz -1 -text Filter", &t);
    // With neither face nor size given the widget holds no font of its own, yet the render below
    // still has to draw the line.
    EXPECT_EQ(t->font, nullptr);
    adopt(t)->render();
    const Ink ink = inkOf(t);
    EXPECT_GT(ink.pixels, 20);
    EXPECT_LE(ink.left, 2);
}

TEST_F(TextTest, FaceHeightAndWeightAreHonoured)
{
    // Each call makes its own widget and measures that widget's picture, so the four can share one
    // place in the window. The faces are passed as literals because the widget keeps the pointer
    // it is given.
    const auto render = [this](const char* face, int size, int bold) {
        QV_Wid_Text* t = nullptr;
        QV_command("QV_Wid_Text -font %s -size %i -bold %i -horz -1 -text iiiiWWWW -w 200 -h 40", &t, face, size, bold);
        adopt(t)->render();
        return inkOf(t);
    };
    const Ink tahoma = render("Tahoma", 12, 0);
    const Ink mono = render("Liberation Mono", 12, 0);
    const Ink tall = render("Tahoma", 24, 0);
    const Ink bold = render("Tahoma", 12, 1);
    // Narrow and wide letters are mixed in the text, so a proportional face and a fixed-width one
    // give different line widths.
    EXPECT_NE(tahoma.right - tahoma.left, mono.right - mono.left);
    // Twice the size should give about twice the ink height; 1.6 leaves room for rounding. A
    // difference of 8 rows at size 12 needs at least 13 at size 24.
    EXPECT_GT(tall.bottom - tall.top, 1.6 * (tahoma.bottom - tahoma.top));
    EXPECT_GT(bold.right - bold.left, tahoma.right - tahoma.left);  // bold strokes and advances are wider
}

TEST_F(TextTest, FontsAreMadeOnlyWhenFaceSizeOrWeightReallyChange)
{
    QV_Wid_Text* t = nullptr;
    QV_command("QV_Wid_Text -font Tahoma", &t);
    EXPECT_EQ(t->font, nullptr);  // no size yet
    QV_command("QV_Wid_Text %o -size 12", t);
    HFONT__* first = t->font;
    ASSERT_NE(first, nullptr);
    QV_command("QV_Wid_Text %o -size 12", t);
    EXPECT_EQ(t->font, first);
    QV_command("QV_Wid_Text %o -bold 1", t);
    HFONT__* boldFont = t->font;
    EXPECT_NE(boldFont, first);
    QV_command("QV_Wid_Text %o -bold 1", t);
    EXPECT_EQ(t->font, boldFont);
    QV_command("QV_Wid_Text %o -bold 2", t);  // 2 differs from 1: the same font made again
    EXPECT_NE(t->font, boldFont);
    EXPECT_TRUE(t->bold);
    const char* face = t->face;
    QV_command("QV_Wid_Text %o -font %s", t, face);  // the same pointer
    // Taken after the first command with this pointer, so the next check concerns only the
    // repeated command.
    HFONT__* same = t->font;
    QV_command("QV_Wid_Text %o -font %s", t, face);
    EXPECT_EQ(t->font, same);
    // The same letters at another address count as a new face, since faces are compared by
    // pointer. It is static because the widget goes on pointing to it.
    static const char otherCopy[] = "Tahoma";
    QV_command("QV_Wid_Text %o -font %s", t, otherCopy);
    EXPECT_NE(t->font, same);
    // horz starts at 5 so that the 0 expected below proves the command wrote it.
    int32_t size = 0, bold = 0, horz = 5, colour = 0;
    const char* reportedFace = nullptr;
    const char* reportedText = nullptr;
    QV_command("QV_Wid_Text %o -size -bold -horz -color -font -text", t, &size, &bold, &horz, &colour, &reportedFace, &reportedText);
    EXPECT_EQ(size, 12);
    // The 2 given earlier is reported as 1: it was compared as a number but is kept as a flag.
    EXPECT_EQ(bold, 1);
    EXPECT_EQ(horz, 0);
    EXPECT_EQ(colour, 0x00FFFFFF);
    EXPECT_EQ(reportedFace, otherCopy);
    EXPECT_STREQ(reportedText, "test string");
    QV_command("%o -delete", t);
}

TEST_F(TextTest, NewCharactersInTheSameBufferShowOnlyAfterRenderAndUpdate)
{
    char buffer[32] = "239 Hz";
    QV_Wid_Text* t = nullptr;
    QV_command("QV_Wid_Text -font Tahoma -size 12 -color 0xB0B0B0 -w 64 -h 18 -text %s", &t, buffer);
    adopt(t);
    // Nothing has called render yet; this first draw makes the picture.
    win->redraw({0, 0, 210, 236});
    const Ink before = inkOf(t);
    ASSERT_GT(before.pixels, 0);
    std::strcpy(buffer, "10000 Hz");
    QV_command("QV_Wid_Text %o -text %s", t, buffer);
    win->redraw({0, 0, 210, 236});
    EXPECT_EQ(inkOf(t).pixels, before.pixels);  // the same pointer: not rendered again
    t->render();
    t->update();
    EXPECT_GT(inkOf(t).right - inkOf(t).left, before.right - before.left);
    // A different buffer is rendered at the next draw.
    static const char other[] = "20 Hz";
    QV_command("QV_Wid_Text %o -text %s", t, other);
    win->redraw({0, 0, 64, 64});
    // lastText holds the pointer rendered last, which is why a new address is noticed while new
    // characters at the old one are not.
    EXPECT_EQ(t->lastText, other);
}

TEST_F(TextTest, RendersOnlyWhileAttached)
{
    QV_Wid_Text* t = nullptr;
    QV_command("QV_Wid_Text -font Tahoma -size 12 -w 64 -h 18 -text Filter", &t);
    // Called before adopt on purpose: it must leave the widget without a picture, a device context
    // or a remembered text.
    t->render();
    EXPECT_EQ(t->lastText, nullptr);
    EXPECT_FALSE(t->picture.hasPixels());
    EXPECT_EQ(t->picture.dc, nullptr);
    adopt(t)->render();
    EXPECT_STREQ(t->lastText, "Filter");
    EXPECT_NE(t->picture.dc, nullptr);
    EXPECT_EQ(t->picture.width, 64);
}

TEST_F(TextTest, TextIsCutAtTheRectangleAndOddSizesAreHarmless)
{
    QV_Wid_Text* narrow = nullptr;
    QV_command("QV_Wid_Text -font Tahoma -size 40 -w 30 -h 10 -text %s", &narrow,
               "a line far too long for its little rectangle");
    adopt(narrow)->render();
    EXPECT_EQ(narrow->picture.width, 30);
    EXPECT_GT(inkOf(narrow).pixels, 0);
    // Empty, negative and upside-down sizes have no expected picture; the calls and the redraw
    // after the loop only have to return.
    for (const char* command : {"QV_Wid_Text -w 0 -h 0 -text x", "QV_Wid_Text -w -5 -h 10 -text x",
                                "QV_Wid_Text -font Tahoma -size -12 -w 40 -h 10 -text x"}) {
        QV_Wid_Text* t = nullptr;
        QV_command(command, &t);
        adopt(t)->render();
    }
    win->redraw({0, 0, 210, 236});
    // Resizing after the first rendering gives a picture of the new size.
    narrow->width = 50;
    // The width was set directly, without a command, so render itself has to notice that the
    // picture no longer fits.
    narrow->render();
    EXPECT_EQ(narrow->picture.width, 50);
    EXPECT_GT(inkOf(narrow).pixels, 0);
}

}  // namespace
