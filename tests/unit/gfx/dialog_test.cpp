// The file dialog's description, and what open and save return.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/headless/dialog.h"
#include "platform/headless/window.h"
#include "qv/gfx/dlg/file.h"
#include "qv/gfx/win/win32.h"

namespace {

// The list holds pairs of label and pattern, each ended by a zero, and closes with an empty
// string. The written zero at the end finishes the pattern and the literal's own terminator closes
// the list, so both are needed.
char presetFilter[] = "Preset file (*.vorn)\0*.vorn\0";

struct Asked {
    int calls = 0;
    bool save = false;
    uint32_t flags = 0;
    HWND__* owner = nullptr;
    std::string initialName;
};
Asked asked;
const char* answer = nullptr;

// Takes the place of a real dialog: it records the request and returns answer, where null means
// cancelled. The name is copied into a std::string because lpstrFile points at the dialog's own
// buffer, which a confirmed choice overwrites.
const char* chooser(const QV_File_Description& d, bool save)
{
    ++asked.calls;
    asked.save = save;
    asked.flags = d.Flags;
    asked.owner = d.hwndOwner;
    asked.initialName = d.lpstrFile;
    return answer;
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        asked = Asked{};
        answer = nullptr;
        // The chooser is global state, so the earlier one is kept here and put back in TearDown.
        previous = QV_set_file_chooser(chooser);
    }
    void TearDown() override { QV_set_file_chooser(previous); }
    QV_file_chooser previous = nullptr;
};

TEST_F(DialogTest, ConstructionFillsTheDescription)
{
    QV_Dlg_File dialog(nullptr, presetFilter);
    const QV_File_Description& d = dialog.description;
    EXPECT_EQ(d.lStructSize, sizeof(QV_File_Description));
    EXPECT_EQ(d.hwndOwner, nullptr);
    EXPECT_EQ(d.lpstrFilter, presetFilter);
    EXPECT_EQ(d.lpstrCustomFilter, nullptr);
    EXPECT_EQ(d.nMaxCustFilter, 0u);
    EXPECT_EQ(d.nFilterIndex, 0u);
    // The description points into the dialog's own name buffer, whose 4096 bytes include the
    // terminating zero.
    EXPECT_EQ(d.lpstrFile, dialog.name);
    EXPECT_EQ(d.nMaxFile, 4096u);
    EXPECT_EQ(d.lpstrFileTitle, nullptr);
    EXPECT_STREQ(d.lpstrInitialDir, ".");
    EXPECT_STREQ(d.lpstrTitle, "File preset");
    EXPECT_EQ(d.Flags, 0u);
    EXPECT_STREQ(d.lpstrDefExt, "bin");
    EXPECT_EQ(d.lCustData, 0);
    EXPECT_EQ(d.lpfnHook, nullptr);
    EXPECT_EQ(d.lpTemplateName, nullptr);
    EXPECT_EQ(d.pvReserved, nullptr);
    EXPECT_EQ(d.dwReserved, 0u);
    EXPECT_EQ(d.FlagsEx, 0u);
    EXPECT_STREQ(dialog.name, "");
    EXPECT_EQ(dialog.owner, nullptr);
    EXPECT_EQ(dialog.filter, presetFilter);
}

TEST_F(DialogTest, OpenAndSaveUseTheirFlagsAndTheOwnersParent)
{
    HWND__* host = QV_headless_window_create(210, 236);
    QV_Win_Win32 editor(210, 236);
    QV_Dlg_File dialog(nullptr, presetFilter);
    EXPECT_EQ(dialog.open(), nullptr);  // cancelled
    // Construction left Flags at 0; open and save each put in their own set, so one dialog object
    // serves for both.
    EXPECT_EQ(asked.flags, 0x1800u);
    EXPECT_FALSE(asked.save);
    EXPECT_EQ(asked.owner, nullptr);
    dialog.owner = &editor;  // a window without a parent owns nothing yet
    dialog.save();
    EXPECT_EQ(asked.flags, 0x802u);
    EXPECT_TRUE(asked.save);
    EXPECT_EQ(asked.owner, nullptr);
    // The parent is looked up when a dialog opens: the same object now passes on host, although
    // nothing but the editor has changed.
    editor.hwnd(host);
    dialog.open();
    EXPECT_EQ(asked.owner, host);
    // Detaching comes before deleting the host, so the editor doesn't keep a handle to a window
    // that is gone.
    editor.hwnd(nullptr);
    QV_headless_window_delete(host);
}

TEST_F(DialogTest, AConfirmedNameIsReturnedAndStartsTheNextDialog)
{
    QV_Dlg_File dialog(nullptr, presetFilter);
    answer = "/presets/warm.vorn";
    const char* chosen = dialog.save();
    ASSERT_EQ(chosen, dialog.name);
    EXPECT_STREQ(chosen, "/presets/warm.vorn");
    EXPECT_EQ(asked.initialName, "");
    answer = nullptr;
    EXPECT_EQ(dialog.open(), nullptr);
    EXPECT_EQ(asked.initialName, "/presets/warm.vorn");  // the name chosen last, for either kind
    EXPECT_STREQ(dialog.name, "/presets/warm.vorn");
}

TEST_F(DialogTest, ANameTooLongForTheBufferIsRefused)
{
    QV_Dlg_File dialog(nullptr, presetFilter);
    // 4096 characters and the zero need 4097 bytes, one more than the buffer has; 4095 characters
    // fill it exactly.
    const std::string tooLong(4096, 'a');
    answer = tooLong.c_str();
    EXPECT_EQ(dialog.open(), nullptr);
    const std::string fits(4095, 'b');
    answer = fits.c_str();
    EXPECT_EQ(dialog.open(), dialog.name);
    EXPECT_EQ(std::strlen(dialog.name), 4095u);
}

TEST_F(DialogTest, WithoutAChooserEveryDialogIsCancelled)
{
    QV_set_file_chooser(nullptr);
    QV_Dlg_File dialog(nullptr, presetFilter);
    EXPECT_EQ(dialog.open(), nullptr);
    EXPECT_EQ(dialog.save(), nullptr);
}

}  // namespace
