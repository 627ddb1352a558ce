/*
 * Searches the import table of the running executable for the slot that holds a function's
 * address, and swaps that pointer for the life of an ImportPatch. The destructor writes back the
 * pointer the constructor found, so nested patches of one function must end in reverse order.
 */
#include "tests/win/rts/import_patch.h"

#include <gtest/gtest.h>

namespace {

void** findImport(const char* dll, const char* function)
{
    auto* base = reinterpret_cast<uint8_t*>(GetModuleHandleA(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), dll) != 0) continue;
        // The two arrays run in parallel: names keeps the function names and slots the addresses
        // the loader filled in, so a match in one gives the slot in the other.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (lstrcmpA(reinterpret_cast<const char*>(byName->Name), function) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

void exchange(void** slot, void* value)
{
    DWORD was;
    // Import slots can lie in read-only memory, so the page is made writable for the exchange and
    // then gets its old protection back.
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &was);
    InterlockedExchangePointer(slot, value);
    VirtualProtect(slot, sizeof *slot, was, &was);
}

}  // namespace

ImportPatch::ImportPatch(const char* dll, const char* function, void* replacement)
    : slot(findImport(dll, function)), saved(nullptr)
{
    EXPECT_NE(slot, nullptr) << "the program does not import " << dll << "!" << function;
    if (!slot) return;
    saved = *slot;
    exchange(slot, replacement);
}

ImportPatch::~ImportPatch()
{
    if (slot) exchange(slot, saved);
}
