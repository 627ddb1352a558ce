/*
 * Finds the module that holds this code from the address of its own function, leaving the
 * reference count unchanged.
 */
#include "platform/win32/module.h"

HMODULE QV_platform_module()
{
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&QV_platform_module), &module);
    return module;
}
