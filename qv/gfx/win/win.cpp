/*
 * Composes widgets on a surface and routes the mouse to them, with the grid of cells as the index
 * for both. attach enters a widget in the cells it covers and detach takes it out. compose draws
 * the widgets of one cell into cellBuffer and hands the piece to the sink before the next cell
 * overwrites it. A move sets hover and a press turns hover into captured. A widget moved or
 * resized after attach keeps its old cells until it is attached again.
 */
#include "qv/gfx/win/win.h"

#include <cstddef>
#include <typeinfo>

#include "qv/core/family.h"
#include "qv/gfx/wid/base.h"
#include "qv/gfx/wid/butt.h"
#include "qv/gfx/wid/knob.h"

namespace {

// Clamps instead of wrapping: a left of 2147483000 plus a width of 1000 would turn negative in 32
// bits and becomes 2147483647.
int32_t saturate(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// Division rounding towards minus infinity, so points left of or above the surface fall
// into no cell rather than into the first.
int64_t floorDiv(int64_t a, int64_t b)
{
    // C++ division truncates towards zero: -1 / 64 gives 0 with remainder -1, so the quotient
    // drops to -1. For -64 the remainder is 0 and -1 stands.
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int32_t cellsAlong(int32_t length, int32_t cellSize)
{
    return length > 0 ? (length - 1) / cellSize + 1 : 0;
}

// Hover brightens (1.5) and disabled widgets fade (0.4): a pixel takes the factor in its
// alpha while that stays within 255, otherwise in its colour.
void adjustPixel(QV_Pix_A32& p, double k)
{
    // With k 1.5 an alpha of 100 becomes 150 and the colour stays. An alpha of 200 would give 300,
    // so it stays 200 and a red of 120 becomes 180. With k 0.4 the product is at most 102, so
    // fading changes the alpha only.
    const double a = p.alpha * k;
    if (a <= 255.0) {
        p.alpha = static_cast<uint8_t>(a);
        return;
    }
    const auto scaled = [k](uint8_t c) {
        const double v = c * k;
        return static_cast<uint8_t>(v < 255.0 ? v : 255.0);
    };
    p.blue = scaled(p.blue);
    p.green = scaled(p.green);
    p.red = scaled(p.red);
}

}  // namespace

QV_rect QV_widget_rect(const QV_Wid* widget)
{
    return QV_rect{widget->left, widget->top,
                   saturate(static_cast<int64_t>(widget->left) + widget->width),
                   saturate(static_cast<int64_t>(widget->top) + widget->height)};
}

// cellSize is declared after cols and rows and has no value yet when they are computed, hence the
// literal 64, which must match it.
QV_Win::QV_Win(int32_t w, int32_t h)
    : width(w > 0 ? w : 0),
      height(h > 0 ? h : 0),
      cols(cellsAlong(width, 64)),
      rows(cellsAlong(height, 64))
{
    cells = new QV_Chain[static_cast<size_t>(cols) * rows];
    cellBuffer.resize(cellSize, cellSize);
    scratch.resize(cellSize, cellSize);
    QV_Family<QV_Win>::join(this);
}

QV_Win::~QV_Win()
{
    QV_Family<QV_Win>::leave(this);
    while (widgets.count > 0) detach(static_cast<QV_Wid*>(widgets.first()->data));
    // Freed after the loop, since detach still unlinks entries from these chains.
    delete[] cells;
}

void QV_Win::redraw(const QV_rect&) {}

void QV_Win::attach(QV_Wid* widget)
{
    if (widget->window) widget->window->detach(widget);
    widgets.insert(&widget->windowEntry);
    widget->window = this;
    // An empty widget stays in the widget list but gets no cell entries, so it is neither composed
    // nor hit.
    if (widget->width <= 0 || widget->height <= 0) return;
    const QV_rect r = QV_widget_rect(widget);
    // The right edge is exclusive, so the last column comes from right - 1: left 60 and width 4
    // end at pixel 63 in column 0, width 8 ends at 67 in column 1.
    int64_t c0 = floorDiv(r.left, cellSize), c1 = floorDiv(static_cast<int64_t>(r.right) - 1, cellSize);
    int64_t r0 = floorDiv(r.top, cellSize), r1 = floorDiv(static_cast<int64_t>(r.bottom) - 1, cellSize);
    if (c0 < 0) c0 = 0;
    if (r0 < 0) r0 = 0;
    if (c1 > cols - 1) c1 = cols - 1;
    if (r1 > rows - 1) r1 = rows - 1;
    if (c0 > c1 || r0 > r1) return;
    widget->cellEntryCount = static_cast<int32_t>((c1 - c0 + 1) * (r1 - r0 + 1));
    widget->cellEntries = new QV_Wid_Cell[widget->cellEntryCount];
    QV_Wid_Cell* entry = widget->cellEntries;
    for (int64_t row = r0; row <= r1; ++row)
        for (int64_t column = c0; column <= c1; ++column, ++entry) {
            entry->data = widget;
            entry->cell = &cells[row * cols + column];
            entry->cell->insert(entry);
        }
}

void QV_Win::detach(QV_Wid* widget)
{
    if (widget->window != this) return;
    widget->window = nullptr;
    widgets.remove(&widget->windowEntry);
    // The chains point into this array, so each entry is unlinked before the array is freed.
    for (int32_t i = 0; i < widget->cellEntryCount; ++i)
        widget->cellEntries[i].cell->remove(&widget->cellEntries[i]);
    delete[] widget->cellEntries;
    widget->cellEntries = nullptr;
    widget->cellEntryCount = 0;
    if (hover == widget) hover = nullptr;
    if (captured == widget) captured = nullptr;
}

QV_Wid* QV_Win::hitTest(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height) return nullptr;
    const QV_Chain& cell = cells[(y / cellSize) * cols + x / cellSize];
    // Composing runs from head to tail, so going backwards meets the widget drawn last, on top,
    // first.
    for (const QV_Chain_Item* i = cell.tail.prev; i != &cell.head; i = i->prev) {
        auto* widget = static_cast<QV_Wid*>(i->data);
        const QV_rect r = QV_widget_rect(widget);
        if (widget->visible && x >= r.left && x < r.right && y >= r.top && y < r.bottom &&
            widget->hitTest(x - widget->left, y - widget->top))
            return widget;
    }
    return nullptr;
}

void QV_Win::compose(const QV_rect& area, QV_piece_sink sink, void* context)
{
    // Clipping also makes the coordinates non-negative, so plain division finds the cells below.
    const QV_rect r = QV_intersect(area, QV_rect{0, 0, width, height});
    if (r.empty()) return;
    const int32_t firstRow = r.top / cellSize, lastRow = (r.bottom - 1) / cellSize;
    const int32_t firstColumn = r.left / cellSize, lastColumn = (r.right - 1) / cellSize;
    for (int32_t row = lastRow; row >= firstRow; --row)
        for (int32_t column = firstColumn; column <= lastColumn; ++column) {
            const QV_rect cell{column * cellSize, row * cellSize, (column + 1) * cellSize,
                               (row + 1) * cellSize};
            const QV_rect piece = QV_intersect(cell, r);
            composeCell(column, row, piece);
            // For an area starting at x 70 the cell starts at 64, so the piece is read from x 6 of
            // the buffer.
            sink(context, piece, piece.left - cell.left, piece.top - cell.top);
        }
}

void QV_Win::composeCell(int32_t column, int32_t row, const QV_rect& piece)
{
    QV_Chain& cell = cells[row * cols + column];
    for (QV_Chain_Item* i = cell.first(); i != cell.end(); i = i->next) {
        auto* widget = static_cast<QV_Wid*>(i->data);
        const QV_rect p = QV_intersect(QV_widget_rect(widget), piece);
        if (p.empty()) continue;
        const QV_rect source{p.left - widget->left, p.top - widget->top, p.right - widget->left,
                             p.bottom - widget->top};
        const int32_t dx = p.left - column * cellSize, dy = p.top - row * cellSize;
        if (widget != hover && widget->enabled) {
            if (widget->visible) widget->draw(&cellBuffer, dx, dy, source);
        } else {
            composeAdjusted(widget, source, dx, dy);
        }
    }
}

// Draws into scratch first, because the factor must change this widget's pixels only and not those
// already in cellBuffer beneath it.
void QV_Win::composeAdjusted(QV_Wid* widget, const QV_rect& source, int32_t dx, int32_t dy)
{
    if (!scratch.writable()) return;
    const int32_t w = source.right - source.left, h = source.bottom - source.top;
    // scratch still holds the widget adjusted before, which would show through wherever draw
    // leaves a pixel alone.
    for (int32_t y = dy; y < dy + h; ++y)
        for (QV_Pix_A32* p = scratch.row(y) + dx; p != scratch.row(y) + dx + w; ++p) *p = QV_Pix_A32{};
    if (widget->visible) widget->draw(&scratch, dx, dy, source);
    const double k = widget->enabled ? 1.5 : 0.4;
    for (int32_t y = dy; y < dy + h; ++y)
        for (QV_Pix_A32* p = scratch.row(y) + dx; p != scratch.row(y) + dx + w; ++p) adjustPixel(*p, k);
    scratch.blend(cellBuffer, dx, dy, QV_rect{dx, dy, dx + w, dy + h});
}

void QV_Win::mouseMoved(int32_t x, int32_t y)
{
    if (captured) {
        captured->mouseMove(x - captured->left, y - captured->top);
        return;
    }
    x = x < 0 ? 0 : x >= width ? width - 1 : x;
    y = y < 0 ? 0 : y >= height ? height - 1 : y;
    QV_Wid* found = hitTest(x, y);
    // Exact types are compared, so a class derived from the knob or button never becomes hover
    // and, as a press captures only hover, is not pressed either.
    if (found && typeid(*found) != typeid(QV_Wid_Knob) && typeid(*found) != typeid(QV_Wid_Butt))
        found = nullptr;
    if (found == hover) return;
    if (QV_Wid* former = hover) {
        // hover changes before the redraw, because composing reads it to decide who is
        // highlighted.
        hover = found;
        redraw(QV_widget_rect(former));
    }
    hover = found;
    if (found) redraw(QV_widget_rect(found));
}

void QV_Win::buttonPressed(int32_t x, int32_t y)
{
    if (hover && hover->enabled) {
        captured = hover;
        captured->mouseDown(x - captured->left, y - captured->top);
    }
}

void QV_Win::buttonReleased()
{
    if (QV_Wid* former = captured) {
        // Cleared first, so the widget's mouseUp already finds the capture ended.
        captured = nullptr;
        former->mouseUp();
    }
}
