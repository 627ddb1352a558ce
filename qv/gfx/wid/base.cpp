/*
 * Supplies the default behaviour that widgets inherit, and the options that scripts of calls use
 * to read or change a widget. Each option handler except the deleting one stores a given argument
 * first and then returns the current state, so a call without an argument is a plain read. Changes
 * that must be seen go through the virtual update, which renders before it asks the window to
 * redraw.
 */
#include "qv/gfx/wid/base.h"

#include "qv/core/family.h"
#include "qv/gfx/win/win.h"

QV_Wid::~QV_Wid()
{
    // The derived part is already destroyed here, so virtual calls made during detach reach this
    // class's versions.
    if (window) window->detach(this);
}

void QV_Wid::draw(QV_Pic<QV_Pix_A32>*, int32_t, int32_t, const QV_rect&) {}

void QV_Wid::render() {}

void QV_Wid::update()
{
    render();
    if (window) window->redraw(QV_widget_rect(this));
}

void QV_Wid::mouseDown(int32_t, int32_t) {}

void QV_Wid::mouseMove(int32_t, int32_t) {}

bool QV_Wid::hitTest(int32_t, int32_t) { return true; }

void QV_Wid::mouseUp() {}

QV_value QV_Wid::m_l(QV_Wid* self, QV_value arg)
{
    // The geometry handlers only store the number; they neither redraw nor renew the cell
    // registration.
    if (arg.given()) self->left = arg.toInt();
    return QV_value::ofInt(self->left);
}

QV_value QV_Wid::m_t(QV_Wid* self, QV_value arg)
{
    if (arg.given()) self->top = arg.toInt();
    return QV_value::ofInt(self->top);
}

QV_value QV_Wid::m_w(QV_Wid* self, QV_value arg)
{
    if (arg.given()) self->width = arg.toInt();
    return QV_value::ofInt(self->width);
}

QV_value QV_Wid::m_h(QV_Wid* self, QV_value arg)
{
    if (arg.given()) self->height = arg.toInt();
    return QV_value::ofInt(self->height);
}

QV_value QV_Wid::m_win(QV_Wid* self, QV_value arg)
{
    // "-win 0" detaches; anything but a window or 0 is refused.
    QV_Win* const target = QV_Family<QV_Win>::of(arg);
    if (arg.given() && (target || !arg.value.p)) {
        if (target)
            target->attach(self);
        else if (self->window)
            self->window->detach(self);
    }
    // Returns the actual window, so a caller can tell whether a refused argument left it
    // unchanged.
    return QV_value::ofObject(self->window);
}

QV_value QV_Wid::m_vis(QV_Wid* self, QV_value arg)
{
    if (arg.given()) {
        self->visible = arg.toInt();
        // Runs the derived update, so on an attached knob showing a real frame this also calls the
        // callback.
        self->update();
    }
    return QV_value::ofInt(self->visible);
}

QV_value QV_Wid::m_enabled(QV_Wid* self, QV_value arg)
{
    if (arg.given()) {
        self->enabled = arg.toInt();
        self->update();
    }
    return QV_value::ofInt(self->enabled);
}

QV_value QV_Wid::m_delete(QV_Wid* self, QV_value)
{
    // The widget must come from new, and self is invalid afterwards, hence the empty result.
    delete self;
    return QV_EMPTY;
}

const QV_option QV_Wid_options[] = {
    QV_NO_FACTORY,
    QV_OPTION(QV_Wid, l),
    QV_OPTION(QV_Wid, t),
    QV_OPTION(QV_Wid, w),
    QV_OPTION(QV_Wid, h),
    QV_OPTION(QV_Wid, win),
    QV_OPTION(QV_Wid, vis),
    QV_OPTION(QV_Wid, enabled),
    QV_OPTION(QV_Wid, delete),
    QV_base_entry(QV_Object_options),
};
