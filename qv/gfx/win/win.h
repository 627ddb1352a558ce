#pragma once
#include <cstdint>

#include "qv/core/api.h"
#include "qv/core/chain.h"
#include "qv/gfx/pic/pic.h"

class QV_Wid;

// The surface on which widgets are composed. A grid of 64×64 cells says which widgets
// overlap which part of it; any rectangle is composed cell by cell into one small buffer,
// so the off-screen memory stays two 16 KB pictures whatever the size. Windows are a family
// (qv/core/family.h): a widget's -win recognises them.
class QV_Win {
public:
    int32_t width;
    int32_t height;
    QV_Chain widgets;            // attached widgets, in attach order
    QV_Wid* captured = nullptr;  // has the left button, gets the moves and the release
    QV_Wid* hover = nullptr;     // the knob or button under the mouse
    QV_Chain* cells;             // cols × rows chains, row by row
    int32_t cols;
    int32_t rows;
    int32_t cellSize = 64;
    QV_Pic<QV_Pix_A32> cellBuffer;  // one cell at a time; its dc slot holds the window's
    QV_Pic<QV_Pix_A32> scratch;     // one highlighted or dimmed widget

    QV_Win(int32_t width, int32_t height);
    QV_Win(const QV_Win&) = delete;
    QV_Win& operator=(const QV_Win&) = delete;
    // Detaches every widget still attached (each is left with no window).
    QV_API virtual ~QV_Win();

    // Makes the rectangle of the surface visible now; the base form has nowhere to show it.
    virtual void redraw(const QV_rect& rect);

    // Registers the widget in the widget list and in the cells its rectangle covers (as it
    // is now) inside the grid, first taking it off any window it is on.
    void attach(QV_Wid* widget);
    // Undoes attach; a widget that is not on this window is left alone.
    void detach(QV_Wid* widget);

    // The topmost visible widget at surface point (x, y) that accepts it, or null.
    QV_Wid* hitTest(int32_t x, int32_t y) const;

    // Receives one composed piece: the surface rectangle part, to be copied from the cell
    // buffer at (sx, sy).
    typedef void (*QV_piece_sink)(void* context, const QV_rect& part, int32_t sx, int32_t sy);
    // Composes the part of area inside the surface cell by cell, bottom cell row first,
    // handing each cell's piece to sink while it is in the cell buffer.
    void compose(const QV_rect& area, QV_piece_sink sink, void* context);

    // Mouse input in surface coordinates. A move goes to the captured widget, or else
    // decides the hover widget and redraws what changed; a press captures an enabled hover
    // widget; the release lets it go.
    void mouseMoved(int32_t x, int32_t y);
    void buttonPressed(int32_t x, int32_t y);
    void buttonReleased();

private:
    void composeCell(int32_t column, int32_t row, const QV_rect& piece);
    void composeAdjusted(QV_Wid* widget, const QV_rect& source, int32_t dx, int32_t dy);
};

// The widget's rectangle in surface coordinates (saturated at the 32-bit range).
QV_rect QV_widget_rect(const QV_Wid* widget);
