/*
 * Maps a named resource into the picture and later blends that picture wherever the widget is
 * drawn.
 */
#include "qv/gfx/wid/pic.h"

#include "qv/core/cfuncs.h"

void QV_Wid_Pic::draw(QV_Pic<QV_Pix_A32>* destination, int32_t dx, int32_t dy, const QV_rect& rect)
{
    picture.blend(*destination, dx, dy, rect);
}

QV_value QV_Wid_Pic::m_res(QV_Wid_Pic* self, QV_value arg)
{
    if (arg.kind == QV_KIND_TEXT) {
        self->resourceName = arg.value.s;
        uint32_t size = 0;
        if (const void* bytes = QV_resource(self->resourceName, &size))
            self->picture.map(bytes, size);
        // Each side is filled in on its own, so a width set earlier stays while a height of 0
        // takes the picture's.
        if (self->width == 0) self->width = self->picture.width;
        if (self->height == 0) self->height = self->picture.height;
    }
    return QV_value::ofText(self->resourceName);
}

const QV_option QV_Wid_Pic_options[] = {
    QV_FACTORY(QV_Wid_Pic),
    QV_OPTION(QV_Wid_Pic, res),
    QV_base_entry(QV_Wid_options),
};
