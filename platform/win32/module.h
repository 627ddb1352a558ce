#pragma once
#include <windows.h>

// The module that holds the framework's code: the plug-in DLL, or the executable, whichever
// file the process loaded it from. Never GetModuleHandle(NULL): a plug-in runs inside a
// foreign host process.
HMODULE QV_platform_module();
