#pragma once
// Doubles for the wave calls of the multimedia driver, put into the test program's import
// table for the length of a scope (ImportPatch).
#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "tests/win/rts/import_patch.h"

// Makes the first `failures` calls of one winmm function fail with MMSYSERR_ERROR, passes
// the later ones to the system, and counts all of them. Tag tells apart functions of the
// same signature.
template <int Tag, class... Args>
class FailingWaveCall {
public:
    FailingWaveCall(const char* function, int failures)
        : patch(install(function, failures), function, reinterpret_cast<void*>(&call))
    {
    }
    int calls() const { return count.load(); }

private:
    static const char* install(const char* function, int failures)
    {
        original = reinterpret_cast<MMRESULT(WINAPI*)(Args...)>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("winmm.dll"), function)));
        left.store(failures);
        count.store(0);
        return "winmm.dll";
    }
    static MMRESULT WINAPI call(Args... args)
    {
        count.fetch_add(1);
        if (left.load() > 0) {
            left.fetch_sub(1);
            return MMSYSERR_ERROR;
        }
        return original(args...);
    }

    static inline MMRESULT(WINAPI* original)(Args...) = nullptr;
    static inline std::atomic<int> left{0};
    static inline std::atomic<int> count{0};
    ImportPatch patch;
};

// The one wave format of an open request and how it was asked for.
struct WaveOpenRequest {
    bool input;
    UINT device;
    DWORD flags;
    WAVEFORMATEX format;
};

struct WaveDeviceRules {
    // Decides each open; refused ones fail with WAVERR_BADFORMAT.
    std::function<bool(const WaveOpenRequest&)> accept;
    // Sees every open request first, when set.
    std::function<void(const WaveOpenRequest&)> seen;
    // When set, accepted streaming output goes to a stand-in device that hands every
    // written buffer to this function and is done with it at once.
    std::function<void(const WAVEHDR&)> play;
};

// Answers the driver's device opens by the rules: an accepted probe (no callback) gets a
// stand-in handle that only closes, an accepted streaming open the real device (or, for
// output, the stand-in player).
class WaveDeviceFilter {
public:
    explicit WaveDeviceFilter(WaveDeviceRules rules);
    ~WaveDeviceFilter();

private:
    std::vector<std::unique_ptr<ImportPatch>> patches;
};
