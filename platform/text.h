#pragma once
// Seam: fonts and one line of text drawn into a device context's bitmap. Windows uses GDI;
// headless builds rasterise with FreeType, finding faces through fontconfig.
#include <cstdint>

struct HDC__;
struct HFONT__;

// A font of the named face whose characters are size pixels high (not the cell height),
// weight 700 when bold, else 400; null when it cannot be made.
HFONT__* QV_platform_font_create(const char* face, int32_t size, bool bold);
void QV_platform_font_delete(HFONT__* font);
void QV_platform_dc_select_font(HDC__* dc, HFONT__* font);

// Draws text on one line into the rectangle (0, 0, width, height) of the bitmap selected
// into dc, centred vertically; alignment 0 centres it, negative puts it at the left edge,
// positive at the right. Colours are 0x00BBGGRR; the background mode is opaque and the
// text is clipped to the rectangle. When it returns the pixels can be read.
void QV_platform_draw_text(HDC__* dc, const char* text, int32_t width, int32_t height,
                           int32_t alignment, uint32_t colour, uint32_t background);
