#pragma once
// A framework window shown in a headless host window, with widgets made by command.
#include <memory>
#include <vector>

#include "platform/headless/window.h"
#include "qv/core/command.h"
#include "qv/gfx/wid/base.h"
#include "qv/gfx/win/win32.h"
#include "tests/unit/gfx/fixture.h"

namespace qvtest {

// The host's surface starts in this colour, so unpainted pixels show.
const uint32_t kUnpainted = 0x12345678;

// Remembers every redraw request before painting it.
class CountingWin : public QV_Win_Win32 {
public:
    using QV_Win_Win32::QV_Win_Win32;
    std::vector<QV_rect> redraws;
    void redraw(const QV_rect& rect) override
    {
        redraws.push_back(rect);
        QV_Win_Win32::redraw(rect);
    }
};

// Puts a fixed pixel everywhere it is asked to draw (a copy, not a blend, so composed
// pixels can be predicted exactly), and remembers each request.
class SolidWidget : public QV_Wid {
public:
    struct Call {
        QV_Pic<QV_Pix_A32>* destination;
        int32_t dx, dy;
        QV_rect rect;
    };
    QV_Pix_A32 colour;
    std::vector<Call> calls;

    SolidWidget(QV_rect r, QV_Pix_A32 c) : colour(c)
    {
        left = r.left;
        top = r.top;
        width = r.right - r.left;
        height = r.bottom - r.top;
    }
    void draw(QV_Pic<QV_Pix_A32>* destination, int32_t dx, int32_t dy, const QV_rect& rect) override
    {
        calls.push_back(Call{destination, dx, dy, rect});
        for (int32_t y = 0; y < rect.bottom - rect.top; ++y)
            for (int32_t x = 0; x < rect.right - rect.left; ++x)
                destination->row(dy + y)[dx + x] = colour;
    }
};

// Opaque pixels blended with the divisor 256 keep a trace of what the cell buffer held
// before: composed pixels match an expected one within 1 in every byte.
inline ::testing::AssertionResult nearPixel(uint32_t actual, uint32_t expected)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
        if (a - e > 1 || e - a > 1)
            return ::testing::AssertionFailure() << std::hex << actual << " is not near " << expected;
    }
    return ::testing::AssertionSuccess();
}

class WindowTest : public ::testing::Test {
protected:
    void open(int w, int h)
    {
        host = QV_headless_window_create(w, h, kUnpainted);
        win = std::make_unique<CountingWin>(w, h);
        win->hwnd(host);
        child = QV_headless_window_child(host);
    }
    void TearDown() override
    {
        for (QV_Wid* w : owned) delete w;
        owned.clear();
        win.reset();
        if (host) QV_headless_window_delete(host);
        host = nullptr;
    }
    SolidWidget* solid(QV_rect r, QV_Pix_A32 c)
    {
        auto* w = new SolidWidget(r, c);
        owned.push_back(w);
        win->attach(w);
        return w;
    }
    // Takes a widget made by command: attaches it and deletes it at the end.
    template <class T>
    T* adopt(T* widget)
    {
        owned.push_back(widget);
        win->attach(widget);
        return widget;
    }
    uint32_t at(int x, int y) const { return QV_headless_window_pixel(host, x, y); }

    HWND__* host = nullptr;
    HWND__* child = nullptr;
    std::unique_ptr<CountingWin> win;
    std::vector<QV_Wid*> owned;
};

}  // namespace qvtest
