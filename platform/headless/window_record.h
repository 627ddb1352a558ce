#pragma once
// What a headless window is: a picture for a top-level window, a place in it for a child.
#include <cstdint>
#include <vector>

class QV_Window_Events;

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
