/*
 * Finds a "DATA" resource in the framework's own module and hands out a pointer to it without
 * making a copy. The bytes stay valid while that module is loaded, and the outputs are written
 * only on success.
 */
#include <windows.h>

#include "platform/resource.h"
#include "platform/win32/module.h"

QV_resource_result QV_platform_find_resource(const char* name, const void** bytes, uint32_t* size)
{
    const HMODULE module = QV_platform_module();
    HRSRC found = FindResourceA(module, name, "DATA");
    if (!found) return QV_RESOURCE_MISSING;
    HGLOBAL loaded = LoadResource(module, found);
    if (!loaded) return QV_RESOURCE_CANNOT_LOAD;
    const void* locked = LockResource(loaded);
    if (!locked) return QV_RESOURCE_CANNOT_LOCK;
    *bytes = locked;
    *size = SizeofResource(module, found);
    return QV_RESOURCE_FOUND;
}
