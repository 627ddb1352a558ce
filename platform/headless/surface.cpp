/*
 * Keeps bitmaps as vectors of 32-bit words and copies rectangles between device contexts. A copy
 * first resolves both contexts to pixel areas, so memory and window contexts can be mixed. A
 * context only points to its selected bitmap: deleting the context leaves the bitmap alive.
 */
#include "platform/surface.h"

#include <cstddef>
#include <new>

#include "platform/headless/gdi.h"

QV_headless_area QV_headless_dc_area(HDC__* dc)
{
    // A selected bitmap takes precedence over a window when a context has both.
    if (dc && dc->bitmap)
        return {dc->bitmap->pixels.data(), dc->bitmap->width, dc->bitmap->width, dc->bitmap->height};
    if (!dc || !dc->window) return {nullptr, 0, 0, 0};
    return QV_platform_window_area(dc->window);
}

HBITMAP__* QV_platform_bitmap_create(const QV_Bitmap_Description& description, void** bits)
{
    *bits = nullptr;
    const int32_t w = description.biWidth;
    // In a Windows header the sign gives the row order; here 20 and -20 both make 20 rows stored
    // top down.
    const int32_t h = description.biHeight < 0 ? -description.biHeight : description.biHeight;
    if (w <= 0 || h <= 0 || description.biBitCount != 32) return nullptr;
    auto* bitmap = new (std::nothrow) HBITMAP__{w, h, {}};
    if (!bitmap) return nullptr;
    try {
        bitmap->pixels.assign(static_cast<size_t>(w) * h, 0);
    } catch (const std::exception&) {  // more pixels than memory (or than a vector holds)
        delete bitmap;
        return nullptr;
    }
    *bits = bitmap->pixels.data();
    return bitmap;
}

void QV_platform_bitmap_delete(HBITMAP__* bitmap)
{
    delete bitmap;
}

HDC__* QV_platform_dc_create(HDC__*)
{
    return new HDC__;
}

void QV_platform_dc_delete(HDC__* dc)
{
    delete dc;
}

void QV_platform_dc_select_bitmap(HDC__* dc, HBITMAP__* bitmap)
{
    if (dc) dc->bitmap = bitmap;
}

void QV_platform_blit(HDC__* target, int32_t x, int32_t y, int32_t width, int32_t height,
                      HDC__* source, int32_t sx, int32_t sy)
{
    const QV_headless_area to = QV_headless_dc_area(target);
    const QV_headless_area from = QV_headless_dc_area(source);
    if (!to.origin || !from.origin) return;
    for (int32_t row = 0; row < height; ++row) {
        const int32_t ty = y + row, fy = sy + row;
        if (ty < 0 || fy < 0 || ty >= to.height || fy >= from.height) continue;
        for (int32_t column = 0; column < width; ++column) {
            const int32_t tx = x + column, fx = sx + column;
            // Clipping is per pixel against both areas: with x = -2 and sx = 0, the first pixel
            // written is source column 2 into target column 0.
            if (tx < 0 || fx < 0 || tx >= to.width || fx >= from.width) continue;
            to.origin[static_cast<size_t>(ty) * to.stride + tx] =
                from.origin[static_cast<size_t>(fy) * from.stride + fx];
        }
    }
}
