#pragma once
// Seam: asking the user for a file name. Windows runs the common open and save dialogs;
// headless builds ask a chooser that tests install.
#include <cstdint>

struct HWND__;

// The layout of a Windows OPENFILENAMEA with its three trailing reserved fields (88 bytes
// on 32-bit Windows).
struct QV_File_Description {
    uint32_t lStructSize;
    HWND__* hwndOwner;
    void* hInstance;
    const char* lpstrFilter;
    char* lpstrCustomFilter;
    uint32_t nMaxCustFilter;
    uint32_t nFilterIndex;
    char* lpstrFile;
    uint32_t nMaxFile;
    char* lpstrFileTitle;
    uint32_t nMaxFileTitle;
    const char* lpstrInitialDir;
    const char* lpstrTitle;
    uint32_t Flags;
    uint16_t nFileOffset;
    uint16_t nFileExtension;
    const char* lpstrDefExt;
    intptr_t lCustData;
    void* lpfnHook;
    const char* lpTemplateName;
    void* pvReserved;
    uint32_t dwReserved;
    uint32_t FlagsEx;
};

enum : uint32_t {
    QV_OFN_OVERWRITEPROMPT = 0x2,
    QV_OFN_PATHMUSTEXIST = 0x800,
    QV_OFN_FILEMUSTEXIST = 0x1000,
};

// The module handle of the process's executable.
void* QV_platform_program_module();

// Runs the modal open (save false) or save dialog; true when the user confirmed a name,
// which is then in lpstrFile. Cancel and failure both give false.
bool QV_platform_file_dialog(QV_File_Description& description, bool save);
