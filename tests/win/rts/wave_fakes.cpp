/*
 * Routes seven winmm calls through fakes that consult one shared set of rules. An open is first
 * reported and judged: a refused one fails, an accepted probe gets a dummy handle, and streaming
 * goes on to the system or to the player. The later calls tell these cases apart by comparing the
 * handle, and pass real handles through. The rules and the system pointers are globals, so one
 * filter at a time can be active.
 */
#include "tests/win/rts/wave_fakes.h"

namespace {

WaveDeviceRules rules;

// The system's functions: calls by name from here would come back through the patches.
template <class F>
F systemCall(const char* function)
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("winmm.dll"), function)));
}
decltype(&waveInOpen) realInOpen;
decltype(&waveOutOpen) realOutOpen;
decltype(&waveInClose) realInClose;
decltype(&waveOutClose) realOutClose;
decltype(&waveOutPrepareHeader) realOutPrepare;
decltype(&waveOutWrite) realOutWrite;
decltype(&waveOutReset) realOutReset;

// Stand-ins: probed devices are only closed; the player takes output buffers.
int probed, player;
// The addresses of two static ints serve as handles: distinct from each other, and compared but
// not dereferenced here.
template <class H> H probedHandle() { return reinterpret_cast<H>(&probed); }
HWAVEOUT playerHandle() { return reinterpret_cast<HWAVEOUT>(&player); }

bool allowed(bool input, UINT device, const WAVEFORMATEX* format, DWORD flags)
{
    WaveOpenRequest r{input, device, flags, *format};
    if (rules.seen) rules.seen(r);
    // accept has to be set: calling an empty std::function throws.
    return rules.accept(r);
}

bool probing(DWORD flags)
{
    // CALLBACK_NULL is zero, so the type bits are masked out and compared; a plain bit test could
    // not find it.
    return (flags & CALLBACK_TYPEMASK) == CALLBACK_NULL;
}

MMRESULT WINAPI inOpen(HWAVEIN* h, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR instance,
                       DWORD flags)
{
    if (!allowed(true, device, format, flags)) return WAVERR_BADFORMAT;
    if (probing(flags)) {
        *h = probedHandle<HWAVEIN>();
        return MMSYSERR_NOERROR;
    }
    return realInOpen(h, device, format, callback, instance, flags);
}

MMRESULT WINAPI outOpen(HWAVEOUT* h, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR instance,
                        DWORD flags)
{
    if (!allowed(false, device, format, flags)) return WAVERR_BADFORMAT;
    if (probing(flags)) {
        *h = probedHandle<HWAVEOUT>();
        return MMSYSERR_NOERROR;
    }
    // The callback is dropped here, so the player sends no completion messages; WHDR_DONE alone
    // shows that a buffer is finished.
    if (rules.play) {
        *h = playerHandle();
        return MMSYSERR_NOERROR;
    }
    return realOutOpen(h, device, format, callback, instance, flags);
}

MMRESULT WINAPI inClose(HWAVEIN h)
{
    return h == probedHandle<HWAVEIN>() ? MMSYSERR_NOERROR : realInClose(h);
}

MMRESULT WINAPI outClose(HWAVEOUT h)
{
    return h == probedHandle<HWAVEOUT>() || h == playerHandle() ? MMSYSERR_NOERROR : realOutClose(h);
}

MMRESULT WINAPI outPrepare(HWAVEOUT h, WAVEHDR* header, UINT size)
{
    if (h != playerHandle()) return realOutPrepare(h, header, size);
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI outWrite(HWAVEOUT h, WAVEHDR* header, UINT size)
{
    if (h != playerHandle()) return realOutWrite(h, header, size);
    // play runs on the caller's thread and sees the data before the buffer is marked done and may
    // be refilled.
    rules.play(*header);
    header->dwFlags |= WHDR_DONE;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI outReset(HWAVEOUT h)
{
    return h == playerHandle() ? MMSYSERR_NOERROR : realOutReset(h);
}

}  // namespace

WaveDeviceFilter::WaveDeviceFilter(WaveDeviceRules r)
{
    rules = std::move(r);
    realInOpen = systemCall<decltype(&waveInOpen)>("waveInOpen");
    realOutOpen = systemCall<decltype(&waveOutOpen)>("waveOutOpen");
    realInClose = systemCall<decltype(&waveInClose)>("waveInClose");
    realOutClose = systemCall<decltype(&waveOutClose)>("waveOutClose");
    realOutPrepare = systemCall<decltype(&waveOutPrepareHeader)>("waveOutPrepareHeader");
    realOutWrite = systemCall<decltype(&waveOutWrite)>("waveOutWrite");
    realOutReset = systemCall<decltype(&waveOutReset)>("waveOutReset");
    const struct {
        const char* name;
        void* fake;
    } fakes[] = {
        {"waveInOpen", reinterpret_cast<void*>(&inOpen)},
        {"waveOutOpen", reinterpret_cast<void*>(&outOpen)},
        {"waveInClose", reinterpret_cast<void*>(&inClose)},
        {"waveOutClose", reinterpret_cast<void*>(&outClose)},
        {"waveOutPrepareHeader", reinterpret_cast<void*>(&outPrepare)},
        {"waveOutWrite", reinterpret_cast<void*>(&outWrite)},
        {"waveOutReset", reinterpret_cast<void*>(&outReset)},
    };
    // The patches go in last: a fake can be called as soon as it is installed, and needs the rules
    // and the real pointers.
    for (const auto& f : fakes) patches.emplace_back(new ImportPatch("winmm.dll", f.name, f.fake));
}

WaveDeviceFilter::~WaveDeviceFilter()
{
    // Unpatching comes first: a fake called with cleared rules would run an empty accept.
    patches.clear();
    rules = WaveDeviceRules();
}
