/*
 * Reads the installed drivers from the registry into a fixed table once, in the constructor, and
 * answers from that table afterwards, so a driver installed later shows only in a new list. The
 * constructor also starts COM and publishes the object through latest, where loadAsioDriver finds
 * it to call create. Teardown depends on its order: the current driver, a COM object, is released
 * before COM ends.
 */
#include "qv/asio/drivers.h"

#include <cstring>

#include "qv/asio/host.h"

QV_AsioDriverList* QV_AsioDriverList::latest = nullptr;

// Display names are compared as the driver menu shows them: as 31 characters at most.
static const int kShownName = 31;

static bool readString(HKEY key, const char* value, char* text, DWORD size)
{
    // One byte is held back because a registry string may be stored without its terminator: a
    // 128-byte buffer takes up to 127 bytes of data, and a longer value fails.
    DWORD type = 0, bytes = size - 1;
    if (RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    text[bytes] = '\0';
    return true;
}

static bool parseClsid(const char* text, CLSID* clsid)
{
    wchar_t wide[64];
    if (!MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 64)) return false;
    return SUCCEEDED(CLSIDFromString(wide, clsid));
}

QV_AsioDriverList::QV_AsioDriverList() : entries(0), comStarted(false)
{
    HRESULT hr = CoInitialize(nullptr);
    comStarted = SUCCEEDED(hr);  // S_FALSE (already started here) must be balanced too
    latest = this;

    HKEY root;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ASIO", 0, KEY_READ, &root) != ERROR_SUCCESS)
        return;
    char keyName[128];
    for (DWORD i = 0; entries < kMaxDrivers; ++i) {
        DWORD length = sizeof keyName;
        LONG rc = RegEnumKeyExA(root, i, keyName, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) continue;
        Entry& e = table[entries++];
        // The key name stands until a non-empty Description replaces it. An entry whose key cannot
        // be opened stays in the table without a class id, so count() includes it.
        std::strcpy(e.name, keyName);
        e.hasClsid = false;
        HKEY key;
        if (RegOpenKeyExA(root, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        char text[128];
        if (readString(key, "Description", text, sizeof text) && text[0]) std::strcpy(e.name, text);
        e.hasClsid = readString(key, "CLSID", text, sizeof text) && parseClsid(text, &e.clsid);
        RegCloseKey(key);
    }
    RegCloseKey(root);
}

QV_AsioDriverList::~QV_AsioDriverList()
{
    ASIOExit();
    if (latest == this) latest = nullptr;
    if (comStarted) CoUninitialize();
}

bool QV_AsioDriverList::driverName(int index, char* name, int size) const
{
    if (size < 1) return false;
    name[0] = '\0';
    if (index < 0 || index >= entries || !table[index].hasClsid) return false;
    std::strncpy(name, table[index].name, size - 1);
    name[size - 1] = '\0';
    return true;
}

QV_IAsio* QV_AsioDriverList::create(const char* name) const
{
    for (int i = 0; i < entries; ++i) {
        const Entry& e = table[i];
        // Entries without a class id are passed over, so a later one of the same name can still
        // match; after a match, a failed creation ends the search.
        if (!e.hasClsid || std::strncmp(e.name, name, kShownName) != 0) continue;
        void* object = nullptr;
        if (FAILED(CoCreateInstance(e.clsid, nullptr, CLSCTX_INPROC_SERVER, e.clsid, &object)))
            return nullptr;
        return static_cast<QV_IAsio*>(object);
    }
    return nullptr;
}
