#pragma once
// The test ASIO driver as the tests see it: its DLL, loaded from the path registered for
// its class (the module COM loads as well), and the controls the DLL exports.
#include <windows.h>

#include "tests/win/asio_driver/test_asio.h"
#include "tests/win/rts/wait.h"

class TestDriverDll {
public:
    // Loads the DLL on first use; fails the test (fatally) when the driver is not registered.
    static TestDriverDll* get();

    TestAsioConfig defaults() const;
    void configure(const TestAsioConfig& config) const;
    TestAsioStats stats() const;

private:
    TestAsioDefaults defaultsFn = nullptr;
    TestAsioConfigure configureFn = nullptr;
    TestAsioReadStats statsFn = nullptr;
};
