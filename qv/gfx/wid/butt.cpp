/*
 * Implements a two-state picture button and the helpers it shares with the knob. A press either
 * toggles the value through setValue, or writes the wanted value into the bound variable and
 * leaves the button unchanged until its owner answers. update turns the value into the frame that
 * draw and hitTest use, so a changed value has to pass through it to be seen.
 */
#include "qv/gfx/wid/butt.h"

#include "qv/core/cfuncs.h"
#include "qv/core/family.h"
#include "qv/gfx/wid/pal.h"
#include "qv/gfx/win/win.h"

void QV_map_frames(QV_Vid& picture, const char* name)
{
    uint32_t size = 0;
    // picture keeps pointers into these bytes, so the resource has to stay in memory as long as
    // the picture is used.
    if (const void* bytes = QV_resource(name, &size)) picture.map(bytes, size);
}

bool QV_frame_hit(const QV_Vid& picture, int32_t frame, int32_t x, int32_t y)
{
    const QV_Pix_A32* p = picture.pixel(frame, x, y);
    return p && p->alpha >= 128;
}

void* QV_object_argument(const QV_value& arg)
{
    return arg.kind == QV_KIND_OBJECT ? arg.value.p : nullptr;
}

void* QV_foreign_argument(const QV_value& arg, void* current)
{
    void* const p = arg.value.p;
    // Null is accepted before the kind is looked at, so the number 0 clears the pointer instead of
    // being refused as a non-object.
    if (!p) return nullptr;
    const bool ours = QV_Family<QV_Object>::at(p) || QV_Family<QV_Win>::at(p) || QV_Family<QV_Wid_Pal_Line>::at(p);
    return arg.kind == QV_KIND_OBJECT && !ours ? p : current;
}

QV_widget_callback QV_callback_argument(const QV_value& arg, QV_widget_callback current)
{
    return reinterpret_cast<QV_widget_callback>(QV_foreign_argument(arg, reinterpret_cast<void*>(current)));
}

void QV_Wid_Butt::draw(QV_Pic<QV_Pix_A32>* destination, int32_t dx, int32_t dy, const QV_rect& rect)
{
    picture.drawFrame(shownFrame, *destination, dx, dy, rect);
}

void QV_Wid_Butt::update()
{
    // This replaces the base update, and the frame must be chosen before the redraw, which would
    // otherwise show the old state.
    shownFrame = value ? 1 : 0;
    render();
    if (window) window->redraw(QV_widget_rect(this));
}

void QV_Wid_Butt::setValue(bool newValue)
{
    // Ends the exchange when a callback or a variable's owner sends back the value already set;
    // without this test the two could call each other endlessly.
    if (newValue == value) return;
    // Stored before the callback runs, so a callback that reads -val gets the new state.
    value = newValue;
    update();
    if (callback) callback(data);
}

void QV_Wid_Butt::mouseDown(int32_t, int32_t)
{
    if (variable) {
        // The owner of the variable answers with -val, which redraws the button.
        variable->value.i = value ? 0 : 1;
        variable->kind = QV_KIND_INT;
        variable->changed(data);
        return;
    }
    setValue(!value);
}

bool QV_Wid_Butt::hitTest(int32_t x, int32_t y)
{
    // Transparent parts of the shown frame do not count as hit, nor does anything while no picture
    // is mapped.
    return QV_frame_hit(picture, shownFrame, x, y);
}

QV_value QV_Wid_Butt::m_res(QV_Wid_Butt* self, QV_value arg)
{
    if (arg.kind == QV_KIND_TEXT) {
        self->resourceName = arg.value.s;
        QV_map_frames(self->picture, self->resourceName);
    }
    return QV_value::ofText(self->resourceName);
}

QV_value QV_Wid_Butt::m_com(QV_Wid_Butt* self, QV_value arg)
{
    if (arg.given()) self->callback = QV_callback_argument(arg, self->callback);
    return QV_value::ofObject(reinterpret_cast<void*>(self->callback));
}

QV_value QV_Wid_Butt::m_var(QV_Wid_Butt* self, QV_value arg)
{
    if (arg.given()) self->variable = static_cast<QV_value*>(QV_foreign_argument(arg, self->variable));
    return QV_value::ofObject(self->variable);
}

QV_value QV_Wid_Butt::m_val(QV_Wid_Butt* self, QV_value arg)
{
    // A real is compared as a real, so 0.25 means on; other kinds are tested through the integer
    // member. The answer is 1.0 or 0.0 either way.
    if (arg.given()) self->setValue(arg.kind == QV_KIND_REAL ? arg.value.f != 0.0f : arg.value.i != 0);
    return QV_value::ofReal(self->value ? 1.0f : 0.0f);
}

QV_value QV_Wid_Butt::m_dat(QV_Wid_Butt* self, QV_value arg)
{
    if (arg.given()) self->data = QV_object_argument(arg);
    return QV_value::ofObject(self->data);
}

const QV_option QV_Wid_Butt_options[] = {
    QV_FACTORY(QV_Wid_Butt),
    QV_OPTION(QV_Wid_Butt, res),
    QV_OPTION(QV_Wid_Butt, com),
    QV_OPTION(QV_Wid_Butt, var),
    QV_OPTION(QV_Wid_Butt, val),
    QV_OPTION(QV_Wid_Butt, dat),
    QV_base_entry(QV_Wid_options),
};
