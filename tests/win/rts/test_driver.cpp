/*
 * Finds the test ASIO driver through its COM registration, loads its DLL into the test process and
 * forwards settings and counters through three exported functions. Using the registered path means
 * that these controls act on the same module that COM loads for the host library.
 */
#include "tests/win/rts/test_driver.h"

#include <gtest/gtest.h>

#include <string>

TestDriverDll* TestDriverDll::get()
{
    static TestDriverDll dll;
    // statsFn doubles as the mark of a complete load. It is cleared again when an export is
    // missing, so a later call retries instead of returning an object with null functions.
    if (dll.statsFn) return &dll;
    char path[MAX_PATH] = "";
    LONG size = sizeof path;
    const std::string key = std::string("CLSID\\") + TEST_ASIO_CLSID_TEXT + "\\InprocServer32";
    if (RegQueryValueA(HKEY_CLASSES_ROOT, key.c_str(), path, &size) != ERROR_SUCCESS) {
        ADD_FAILURE() << "the test ASIO driver is not registered (HKCR\\" << key << ")";
        return nullptr;
    }
    HMODULE module = LoadLibraryA(path);
    if (!module) {
        ADD_FAILURE() << "cannot load the test ASIO driver from " << path;
        return nullptr;
    }
    dll.defaultsFn = reinterpret_cast<TestAsioDefaults>(reinterpret_cast<void*>(GetProcAddress(module, "TestAsio_defaults")));
    dll.configureFn = reinterpret_cast<TestAsioConfigure>(reinterpret_cast<void*>(GetProcAddress(module, "TestAsio_configure")));
    dll.statsFn = reinterpret_cast<TestAsioReadStats>(reinterpret_cast<void*>(GetProcAddress(module, "TestAsio_stats")));
    if (!dll.defaultsFn || !dll.configureFn || !dll.statsFn) {
        ADD_FAILURE() << path << " lacks the test driver's controls";
        dll.statsFn = nullptr;
        return nullptr;
    }
    return &dll;
}

TestAsioConfig TestDriverDll::defaults() const
{
    TestAsioConfig c;
    defaultsFn(&c);
    return c;
}

void TestDriverDll::configure(const TestAsioConfig& config) const
{
    configureFn(&config);
}

TestAsioStats TestDriverDll::stats() const
{
    TestAsioStats s;
    statsFn(&s);
    return s;
}
