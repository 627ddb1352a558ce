/*
 * Renders one line of text into the widget's own picture and blends that picture on each draw. The
 * option methods store a setting and return the one in effect; those for face, height and weight
 * also call fontChanged, which makes a new font. The pixels already rendered stay as they are
 * until render runs again, so a new colour or font alone does not show at the next draw.
 */
#include "qv/gfx/wid/text.h"

#include "platform/surface.h"
#include "platform/text.h"
#include "qv/gfx/win/win.h"

void QV_Wid_Text_Base::fontChanged() {}

QV_value QV_Wid_Text_Base::m_text(QV_Wid_Text_Base* self, QV_value arg)
{
    if (arg.kind == QV_KIND_TEXT) self->text = arg.value.s;
    return QV_value::ofText(self->text);
}

QV_value QV_Wid_Text_Base::m_color(QV_Wid_Text_Base* self, QV_value arg)
{
    if (arg.given()) self->colour = arg.toInt();
    return QV_value::ofInt(self->colour);
}

QV_value QV_Wid_Text_Base::m_font(QV_Wid_Text_Base* self, QV_value arg)
{
    // Pointers are compared, not characters: the same name in another buffer makes the font again,
    // while new characters in the same buffer do not.
    if (arg.kind == QV_KIND_TEXT && arg.value.s != self->face) {
        self->face = arg.value.s;
        self->fontChanged();
    }
    return QV_value::ofText(self->face);
}

QV_value QV_Wid_Text_Base::m_size(QV_Wid_Text_Base* self, QV_value arg)
{
    if (arg.given() && arg.toInt() != self->size) {
        self->size = arg.toInt();
        self->fontChanged();
    }
    return QV_value::ofInt(self->size);
}

QV_value QV_Wid_Text_Base::m_horz(QV_Wid_Text_Base* self, QV_value arg)
{
    if (arg.given()) self->alignment = arg.toInt();
    return QV_value::ofInt(self->alignment);
}

QV_value QV_Wid_Text_Base::m_bold(QV_Wid_Text_Base* self, QV_value arg)
{
    if (arg.given() && arg.toInt() != (self->bold ? 1 : 0)) {
        self->bold = arg.toInt() != 0;
        self->fontChanged();
    }
    return QV_value::ofInt(self->bold ? 1 : 0);
}

QV_Wid_Text_Win32::~QV_Wid_Text_Win32()
{
    // The font is selected into the device context: that goes first.
    if (picture.dc) QV_platform_dc_delete(picture.dc);
    picture.dc = nullptr;
    if (font) QV_platform_font_delete(font);
}

void QV_Wid_Text_Win32::fontChanged()
{
    // Face and size may come in either order: the first one given returns here and the second
    // makes the font.
    if (!face || size == 0) return;
    HFONT__* made = QV_platform_font_create(face, size, bold);
    if (!made) return;
    // The old font may be selected into the device context: replace it there first.
    if (picture.dc) QV_platform_dc_select_font(picture.dc, made);
    if (font) QV_platform_font_delete(font);
    font = made;
}

void QV_Wid_Text_Win32::draw(QV_Pic<QV_Pix_A32>* destination, int32_t dx, int32_t dy,
                             const QV_rect& rect)
{
    if (text != lastText) render();
    picture.blend(*destination, dx, dy, rect);
}

void QV_Wid_Text_Win32::render()
{
    // Each early return leaves lastText as it was, so a later draw with a changed text tries
    // again.
    if (!window) return;
    if (picture.width != width || picture.height != height) picture.resize(width, height);
    if (!picture.writable()) return;
    if (!picture.dc) {
        picture.dc = QV_platform_dc_create(window->cellBuffer.dc);
        if (!picture.dc) return;
        QV_platform_dc_select_bitmap(picture.dc, picture.bitmap);
    }
    if (font) QV_platform_dc_select_font(picture.dc, font);
    const int32_t count = picture.width * picture.height;
    // All four bytes are zeroed, because the pass after the drawing knows a touched pixel by a
    // nonzero byte.
    for (int32_t i = 0; i < count; ++i) picture.pixels[i] = QV_Pix_A32{};
    QV_platform_draw_text(picture.dc, text ? text : "", picture.width, picture.height, alignment,
                          static_cast<uint32_t>(colour), static_cast<uint32_t>(background));
    // Whatever the text touched becomes opaque; the untouched black stays see-through.
    for (int32_t i = 0; i < count; ++i) {
        QV_Pix_A32& p = picture.pixels[i];
        if (p.blue | p.green | p.red | p.alpha) p.alpha = 255;
    }
    lastText = text;
}

// The base entry names the plain widget's table, not the picture widget's, so res is not listed on
// the way.
const QV_option QV_Wid_Text_options[] = {
    QV_FACTORY(QV_Wid_Text),
    QV_OPTION(QV_Wid_Text_Base, text),
    QV_OPTION(QV_Wid_Text_Base, color),
    QV_OPTION(QV_Wid_Text_Base, font),
    QV_OPTION(QV_Wid_Text_Base, size),
    QV_OPTION(QV_Wid_Text_Base, horz),
    QV_OPTION(QV_Wid_Text_Base, bold),
    QV_base_entry(QV_Wid_options),
};
