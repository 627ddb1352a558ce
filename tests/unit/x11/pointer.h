#pragma once
// The pointer as the X11 tests move it: XTest's fake events and the pauses between them
// that give an editor's event thread its turn.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

inline void settle(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// A press at (x, y) on the screen, ten steps of 4 pixels down with a pause after each,
// and the release: a knob turned down.
inline void dragDown(Display* display, int x, int y, int pauseMilliseconds)
{
    XTestFakeMotionEvent(display, 0, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    for (int step = 1; step <= 10; ++step) {
        XTestFakeMotionEvent(display, 0, x, y + 4 * step, CurrentTime);
        XSync(display, False);
        settle(pauseMilliseconds);
    }
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
}
