/*
 * Hands the description to the Windows common dialogs by viewing it as an OPENFILENAMEA. The
 * assertions support that cast: the build stops if the size, a checked offset or a flag value
 * differs.
 */
#include "platform/dialog.h"

#include <windows.h>
#include <commdlg.h>

#include <cstddef>

static_assert(sizeof(QV_File_Description) == sizeof(OPENFILENAMEA), "OPENFILENAMEA layout");
static_assert(offsetof(QV_File_Description, Flags) == offsetof(OPENFILENAMEA, Flags),
              "OPENFILENAMEA layout");
static_assert(offsetof(QV_File_Description, lpstrDefExt) == offsetof(OPENFILENAMEA, lpstrDefExt),
              "OPENFILENAMEA layout");
static_assert(offsetof(QV_File_Description, FlagsEx) == offsetof(OPENFILENAMEA, FlagsEx),
              "OPENFILENAMEA layout");
static_assert(QV_OFN_OVERWRITEPROMPT == OFN_OVERWRITEPROMPT && QV_OFN_PATHMUSTEXIST == OFN_PATHMUSTEXIST &&
                  QV_OFN_FILEMUSTEXIST == OFN_FILEMUSTEXIST,
              "dialog flags");

void* QV_platform_program_module()
{
    // A null name yields the executable that started the process, even when called from a DLL.
    return GetModuleHandleA(nullptr);
}

bool QV_platform_file_dialog(QV_File_Description& description, bool save)
{
    auto* dialog = reinterpret_cast<OPENFILENAMEA*>(&description);
    // FALSE means cancelled or failed; the result doesn't tell which.
    return (save ? GetSaveFileNameA(dialog) : GetOpenFileNameA(dialog)) != FALSE;
}
