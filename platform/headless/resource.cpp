/*
 * Searches a list filled at run time before the built-in table, so an added entry hides a built-in
 * one of the same name. One mutex guards the list for both adding and finding.
 */
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

#include "platform/resource.h"

namespace {

std::mutex storeLock;

// Built on first use, so static initialisers in other files can already add entries.
std::vector<QV_resource_entry>& addedResources()
{
    static std::vector<QV_resource_entry> added;
    return added;
}

}  // namespace

void QV_add_resource(const char* name, const void* bytes, uint32_t size)
{
    std::lock_guard<std::mutex> hold(storeLock);
    auto& added = addedResources();
    // The name is kept by pointer as well, so it has to outlive the entry just as the bytes do.
    const QV_resource_entry entry{name, static_cast<const unsigned char*>(bytes), size};
    for (auto& e : added)
        if (strcasecmp(e.name, name) == 0) {
            e = entry;
            return;
        }
    added.push_back(entry);
}

QV_resource_result QV_platform_find_resource(const char* name, const void** bytes, uint32_t* size)
{
    if (!name) return QV_RESOURCE_MISSING;
    std::lock_guard<std::mutex> hold(storeLock);
    for (const auto& e : addedResources())
        if (strcasecmp(e.name, name) == 0) {
            *bytes = e.bytes;
            *size = e.size;
            return QV_RESOURCE_FOUND;
        }
    for (const QV_resource_entry* e = QV_builtin_resources; e->name; ++e)
        if (strcasecmp(e->name, name) == 0) {
            *bytes = e->bytes;
            *size = e->size;
            return QV_RESOURCE_FOUND;
        }
    return QV_RESOURCE_MISSING;
}
