/*
 * Fills in one file dialog description at construction, then shows it for opening or saving with
 * the flags and owner window of that call.
 */
#include "qv/gfx/dlg/file.h"

#include "qv/gfx/win/win32.h"

QV_Dlg_File::QV_Dlg_File(QV_Win* ownerWindow, char* filterList)
    : QV_Dlg_File_Win32(ownerWindow, filterList)
{
}

QV_Dlg_File_Win32::QV_Dlg_File_Win32(QV_Win* ownerWindow, const char* filterList)
{
    owner = ownerWindow;
    // Only the pointer is kept, so the list must outlive this object.
    filter = filterList;
    description.lStructSize = sizeof(QV_File_Description);
    description.hInstance = QV_platform_program_module();
    description.lpstrFilter = filter;
    description.lpstrFile = name;
    description.nMaxFile = sizeof name;
    description.lpstrInitialDir = ".";
    description.lpstrTitle = "File preset";
    description.lpstrDefExt = "bin";
}

const char* QV_Dlg_File_Win32::run(uint32_t flags, bool saving)
{
    // A null owner or another window type casts to null, leaving the dialog unowned.
    const auto* window = dynamic_cast<QV_Win_Win32*>(owner);
    description.hwndOwner = window ? window->parent : nullptr;
    description.Flags = flags;
    // The result points into this object.
    return QV_platform_file_dialog(description, saving) ? name : nullptr;
}

const char* QV_Dlg_File_Win32::open()
{
    return run(QV_OFN_PATHMUSTEXIST | QV_OFN_FILEMUSTEXIST, false);
}

const char* QV_Dlg_File_Win32::save()
{
    return run(QV_OFN_OVERWRITEPROMPT | QV_OFN_PATHMUSTEXIST, true);
}
