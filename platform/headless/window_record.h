#pragma once
// What a headless window is: a picture for a top-level window, a place in it for a child.
#include <cstdint>
#include <vector>

class QV_Win_Win32;

struct HWND__ {
    HWND__* parent = nullptr;
    int32_t x = 0;  // position inside the parent
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> surface;  // the screen of a top-level window
    QV_Win_Win32* owner = nullptr;  // the framework window of a child
    int leaveRequests = 0;
    std::vector<HWND__*> children;
};
