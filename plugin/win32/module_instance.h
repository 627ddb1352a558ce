#pragma once
#include <windows.h>

#include "qv/core/api.h"

// The module that holds the framework, exported for code built against it: the plug-in DLL
// or the executable, whichever file the process loaded the product from.
extern "C" QV_API HINSTANCE hInstance;
