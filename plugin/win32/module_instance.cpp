#include "plugin/win32/module_instance.h"

#include "platform/win32/module.h"

HINSTANCE hInstance = QV_platform_module();
