/*
 * Draws one line of text into a box at the origin of a device context, in the font selected there
 * beforehand. Colours go to GDI as they are, with red in the low byte.
 */
#include "platform/text.h"

#include <windows.h>

HFONT__* QV_platform_font_create(const char* face, int32_t size, bool bold)
{
    // A negative height asks for the character height without internal leading: size 12 gives 12
    // pixels in MM_TEXT.
    return CreateFontA(-size, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                       ANSI_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, face);
}

void QV_platform_font_delete(HFONT__* font)
{
    DeleteObject(font);
}

void QV_platform_dc_select_font(HDC__* dc, HFONT__* font)
{
    SelectObject(dc, font);
}

void QV_platform_draw_text(HDC__* dc, const char* text, int32_t width, int32_t height,
                           int32_t alignment, uint32_t colour, uint32_t background)
{
    SetBkColor(dc, background);
    SetTextColor(dc, colour);
    RECT box{0, 0, width, height};
    // Zero centres, negative values align left and positive ones right.
    const UINT horizontal = alignment == 0 ? DT_CENTER : alignment < 0 ? DT_LEFT : DT_RIGHT;
    DrawTextA(dc, text, -1, &box, DT_SINGLELINE | DT_VCENTER | horizontal);
    // The caller reads the DIB's pixels next: finish GDI's batched drawing first.
    GdiFlush();
}
