#pragma once
// The in-memory stand-ins for device contexts and bitmaps that the headless surface and
// text code share with every window side (headless pictures, X11 windows).
#include <cstdint>
#include <vector>

struct HFONT__;
struct HWND__;

struct HBITMAP__ {
    int32_t width;
    int32_t height;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB words, rows top to bottom
};

// A memory device context draws into its bitmap, a window's into the pixels its window
// side keeps for it.
struct HDC__ {
    HBITMAP__* bitmap = nullptr;
    HWND__* window = nullptr;
    HFONT__* font = nullptr;
};

// Where a device context's pixels are: the first pixel of its area, the row stride and the
// area's size (all zero when it has none).
struct QV_headless_area {
    uint32_t* origin;
    int32_t stride;
    int32_t width;
    int32_t height;
};
QV_headless_area QV_headless_dc_area(HDC__* dc);

// The pixels a window's device context draws into; the window side owns them.
QV_headless_area QV_platform_window_area(HWND__* window);

// Whether the process is one of ours (tests and tools, with headless windows) rather than a
// host's that loaded a plug-in (X11 windows): only our own may shut down process-wide
// libraries such as fontconfig at exit.
bool QV_platform_process_is_ours();
