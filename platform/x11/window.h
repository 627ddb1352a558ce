#pragma once
// What only the X11 side offers: the X window of a child, for hosts that ask for it
// (an LV2 user interface hands it over as its widget).
#include <cstdint>

struct HWND__;

uint32_t QV_x11_window_id(HWND__* window);
