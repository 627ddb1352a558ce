#include <windows.h>

#include "plugin/preset.h"

void QV_show_preset_error(const char* message)
{
    MessageBoxA(nullptr, message, "Error", MB_OK | MB_ICONERROR);
}
