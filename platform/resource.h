#pragma once
// Seam: named data resources of the module that holds the framework.
#include <cstdint>

enum QV_resource_result {
    QV_RESOURCE_FOUND,
    QV_RESOURCE_MISSING,
    QV_RESOURCE_CANNOT_LOAD,
    QV_RESOURCE_CANNOT_LOCK,
};

// Looks up the resource of type "DATA" with the given name; on success the bytes stay
// valid for the life of the process and must not be written.
QV_resource_result QV_platform_find_resource(const char* name, const void** bytes, uint32_t* size);

#if !defined(_WIN32)
// The headless store: a built-in table (generated from resources/) plus whatever tests add.
// Names are matched without regard to case.
struct QV_resource_entry {
    const char* name;
    const unsigned char* bytes;
    uint32_t size;
};
// Ended by an entry whose name is null.
extern const QV_resource_entry QV_builtin_resources[];
// Adds (or replaces) a named block; the bytes are kept by reference.
void QV_add_resource(const char* name, const void* bytes, uint32_t size);
#endif
