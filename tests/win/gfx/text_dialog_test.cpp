// GDI text in a real window, and the common file dialog's description.
#include <gtest/gtest.h>
#include <windows.h>
#include <commdlg.h>

#include <cstring>
#include <memory>

#include "qv/core/command.h"
#include "qv/gfx/dlg/file.h"
#include "qv/gfx/wid/pic.h"
#include "qv/gfx/wid/text.h"
#include "qv/gfx/win/win32.h"
#include "tests/unit/gfx/pictures.h"
#include "tests/win/gfx/host.h"

using namespace qvtest;
using namespace qvwin;

namespace {

// Checks where GDI text lands on the screen and what the file dialog's description holds. The
// fixture puts a black picture behind the text; a test creates text widgets by command, passes
// them to attach, redraws the window and then measures the painted area with inked. The dialog
// test needs no window: it constructs the dialog object and compares its description field by
// field with the Windows structure.
const int W = 210, H = 80;

class TextWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::make_unique<Host>(W, H);
        win = std::make_unique<QV_Win_Win32>(W, H);
        win->hwnd(host->window);
        QV_command("QV_Wid_Pic -w %i -h %i", &ground, W, H);
        // The ground gets its picture from memory instead of a resource. The bytes are a member of
        // the fixture, so they are still there when TearDown deletes the widget.
        ground->picture.map(groundBytes.data(), static_cast<uint32_t>(groundBytes.size()));
        QV_command("QV_Wid %o -win %o", ground, win.get());
    }
    void TearDown() override
    {
        // The text widgets go before the ground, and both before the window they are attached to.
        for (QV_Wid* w : widgets) QV_command("%o -delete", w);
        QV_command("%o -delete", ground);
        win->hwnd(nullptr);
        win.reset();
        host.reset();
    }
    // Registers the widget for deletion in TearDown and attaches it. It does not redraw, so a test
    // calls win->redraw before it measures.
    QV_Wid_Text* attach(QV_Wid_Text* t)
    {
        widgets.push_back(t);
        QV_command("QV_Wid %o -win %o", t, win.get());
        return t;
    }
    // The columns and rows where the window shows something other than the ground.
    RECT inked(int left, int top, int right, int bottom)
    {
        // A fresh capture per call, so the result shows what is painted now. The range excludes
        // right and bottom and must lie inside the client area, as Screen::at does not check its
        // arguments.
        const Screen screen(reinterpret_cast<HWND>(win->child));
        // Starts inside out, so the first inked pixel sets all four sides. The sides are
        // inclusive; with no ink the box stays at left 1048576 and right -1, which puts its middle
        // far from the positions the tests expect.
        RECT box{1 << 20, 1 << 20, -1, -1};
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (screen.at(x, y) != 0x000000u) {
                    box.left = std::min<LONG>(box.left, x);
                    box.right = std::max<LONG>(box.right, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.bottom = std::max<LONG>(box.bottom, y);
                }
        return box;
    }

    // Black because inked counts every other colour as text.
    const Bytes groundBytes = qvif(W, H, pix(0, 0, 0, 255));
    std::unique_ptr<Host> host;
    std::unique_ptr<QV_Win_Win32> win;
    QV_Wid_Pic* ground = nullptr;
    std::vector<QV_Wid*> widgets;
};

TEST_F(TextWindow, TahomaTextIsDrawnWhereItsWidgetIs)
{
    QV_Wid_Text* t = nullptr;
    QV_command("QV_Wid_Text -font Tahoma -size 12 -color %i -text %s -l 55 -t 20 -w 96 -h 18", &t, 0xE0C0C0,
               "Cutoff frequency");
    attach(t);
    win->redraw(QV_rect{0, 0, W, H});
    char face[LF_FACESIZE] = {};
    // GDI quietly substitutes another font when the requested one is missing, so the test asks the
    // device context which face it really uses.
    GetTextFaceA(reinterpret_cast<HDC>(t->picture.dc), sizeof face, face);
    EXPECT_STREQ(face, "Tahoma");
    const RECT everywhere = inked(0, 0, W, H);
    EXPECT_GE(everywhere.left, 55);
    EXPECT_LT(everywhere.right, 55 + 96);
    EXPECT_GE(everywhere.top, 20);
    EXPECT_LT(everywhere.bottom, 20 + 18);
    // No -horz is given, so this also checks that centring is the default: the widget's middle is
    // 55 + 48 = 103 across and 20 + 9 = 29 down.
    EXPECT_NEAR((everywhere.left + everywhere.right) / 2.0, 55 + 48, 3);
    EXPECT_NEAR((everywhere.top + everywhere.bottom) / 2.0, 20 + 9, 3);
    // Pixels of the text are opaque in its colour; the rest of its picture is see-through.
    int opaque = 0;
    for (int i = 0; i < t->picture.width * t->picture.height; ++i) {
        const QV_Pix_A32 p = t->picture.pixels[i];
        if (p.alpha == 0) {
            // A see-through pixel must be zero in its colour bytes too, and the other branch
            // accepts full opacity alone, so half-transparent edges fail.
            ASSERT_EQ(word(p), 0u);
        } else {
            ASSERT_EQ(p.alpha, 255);
            ++opaque;
        }
    }
    // An entirely empty picture would pass the loop above; this count rules it out.
    EXPECT_GT(opaque, 30);
}

TEST_F(TextWindow, AlignmentAndTheDefaultFont)
{
    QV_Wid_Text* left = nullptr;
    QV_Wid_Text* right = nullptr;
    // This text names no font or size and so covers the defaults, while the second one sets both.
    QV_command("QV_Wid_Text -l 0 -t 0 -w 210 -h 40 -color 0x00A57BBD -horz -1 -text Filter", &left);
    QV_command("QV_Wid_Text -font Tahoma -size 12 -l 0 -t 40 -w 210 -h 40 -horz 1 -text Filter", &right);
    attach(left);
    attach(right);
    win->redraw(QV_rect{0, 0, W, H});
    // Each text has its own 40-row band, with middles at rows 20 and 60. Column 105 is half the
    // width, so neither text may cross it.
    const RECT l = inked(0, 0, W, 40), r = inked(0, 40, W, 80);
    EXPECT_LE(l.left, 3);
    EXPECT_LT(l.right, 105);
    EXPECT_GE(r.right, 205);
    EXPECT_GT(r.left, 105);
    EXPECT_NEAR((l.top + l.bottom) / 2.0, 20, 3);
    EXPECT_NEAR((r.top + r.bottom) / 2.0, 60, 3);
}

TEST(FileDialog, DescriptionIsTheCommonDialogsStructure)
{
    // A filter is a list of name and pattern pairs closed by an empty string: the written \0 ends
    // the pattern and the literal's own terminator ends the list.
    static char filter[] = "Preset file (*.vorn)\0*.vorn\0";
    QV_Dlg_File dialog(nullptr, filter);
    const unsigned published = sizeof(void*) == 8 ? 152 : 88;  // bytes on 64- and 32-bit Windows
    // Fatal on a mismatch, because the copy below reads sizeof d bytes from the description.
    ASSERT_EQ(sizeof dialog.description, published);
    OPENFILENAMEA d;
    // Copying the bytes lets the checks use the Windows field names on the framework's own type.
    std::memcpy(&d, &dialog.description, sizeof d);
    EXPECT_EQ(d.lStructSize, published);
    EXPECT_EQ(d.hwndOwner, nullptr);
    EXPECT_EQ(d.hInstance, GetModuleHandleA(nullptr));
    // Compares addresses, not text: the description points at the caller's filter, which therefore
    // has to outlive the dialog.
    EXPECT_EQ(d.lpstrFilter, filter);
    EXPECT_EQ(d.lpstrCustomFilter, nullptr);
    EXPECT_EQ(d.nMaxCustFilter, 0u);
    EXPECT_EQ(d.nFilterIndex, 0u);
    // The path buffer is part of the dialog object, so the description is tied to that object's
    // address.
    EXPECT_EQ(d.lpstrFile, dialog.name);
    EXPECT_EQ(d.nMaxFile, 4096u);
    EXPECT_EQ(d.lpstrFileTitle, nullptr);
    EXPECT_EQ(d.nMaxFileTitle, 0u);
    EXPECT_STREQ(d.lpstrInitialDir, ".");
    EXPECT_STREQ(d.lpstrTitle, "File preset");
    EXPECT_EQ(d.nFileOffset, 0);
    EXPECT_EQ(d.nFileExtension, 0);
    EXPECT_STREQ(d.lpstrDefExt, "bin");
    EXPECT_EQ(d.lCustData, 0);
    EXPECT_EQ(d.lpfnHook, nullptr);
    EXPECT_EQ(d.lpTemplateName, nullptr);
    EXPECT_EQ(d.pvReserved, nullptr);
    EXPECT_EQ(d.dwReserved, 0u);
    EXPECT_EQ(d.FlagsEx, 0u);
    // The common dialog takes its initial file name from this buffer, so an empty string means
    // that none is suggested.
    EXPECT_EQ(dialog.name[0], '\0');
}

}  // namespace
