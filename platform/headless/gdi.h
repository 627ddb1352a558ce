#pragma once
// The in-memory stand-ins for device contexts, bitmaps and windows that the headless
// surface, text and window code share.
#include <cstdint>
#include <vector>

class QV_Window_Events;
struct HFONT__;

struct HBITMAP__ {
    int32_t width;
    int32_t height;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB words, rows top to bottom
};

struct HWND__ {
    HWND__* parent = nullptr;
    int32_t x = 0;  // position inside the parent
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> surface;  // the screen of a top-level window
    QV_Window_Events* events = nullptr;  // what a child shows
    int leaveRequests = 0;
    uint32_t tickPeriod = 0;  // milliseconds; 0 while no tick was asked for
    std::vector<HWND__*> children;
};

// A memory device context draws into its bitmap, a window's into the window's part of the
// top-level surface.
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
