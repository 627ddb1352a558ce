#pragma once
// Headless windows for tests: a top-level window is a picture (its "screen"); framework
// windows open as children in it, and tests send them the messages Windows would.
#include <cstdint>

struct HWND__;

// A top-level window of the given size whose surface starts as fill (0xAARRGGBB).
HWND__* QV_headless_window_create(int32_t width, int32_t height, uint32_t fill = 0);
// Deletes a top-level window; its children must be gone already.
void QV_headless_window_delete(HWND__* window);
// Pixel (x, y) of a top-level window's surface as 0xAARRGGBB.
uint32_t QV_headless_window_pixel(HWND__* window, int32_t x, int32_t y);
// The last child made in window, or null.
HWND__* QV_headless_window_child(HWND__* window);

enum QV_headless_message {
    QV_HEADLESS_PAINT,        // the whole window needs painting
    QV_HEADLESS_MOUSEMOVE,
    QV_HEADLESS_LBUTTONDOWN,
    QV_HEADLESS_LBUTTONUP,
    QV_HEADLESS_MOUSELEAVE,
    QV_HEADLESS_TICK,         // one period of the window's tick passed
};
// Delivers a message to a framework window's child window, as its window procedure does.
void QV_headless_send(HWND__* window, QV_headless_message message, int32_t x = 0, int32_t y = 0);

// The window that has the mouse captured on the calling thread, or null.
HWND__* QV_headless_capture();
// How often the window asked to be told when the mouse leaves it.
int QV_headless_leave_requests(HWND__* window);
// The period of the tick the window asked for in milliseconds, 0 when none.
uint32_t QV_headless_tick_period(HWND__* window);
