#pragma once
#include <cstdint>

#include "qv/core/api.h"
#include "qv/core/chain.h"
#include "qv/core/object.h"
#include "qv/core/options.h"
#include "qv/gfx/pic/pic.h"

class QV_Win;

// One registration of a widget in one cell of its window's grid; data is the widget.
struct QV_Wid_Cell : QV_Chain_Item {
    QV_Chain* cell = nullptr;
};

// Base of everything a window (QV_Win) shows: a rectangle with a visible and an enabled
// flag, attached to at most one window, drawn into pictures and given mouse input.
//
// Deriving a widget: override draw to blend the widget's look (the given rectangle, in
// widget coordinates) into the destination at (dx, dy); the window clips and calls it only
// while the widget is visible. Override render to prepare the look (it runs before every
// redraw through update), and call update whenever a change is to be seen: it renders and
// has the window redraw the widget's rectangle at once. Mouse operations and hitTest take
// widget coordinates; only knobs and buttons become the window's hover widget.
// Geometry (-l, -t, -w, -h) is meant to be set before attaching: the cell registration is
// made at attach time.
class QV_Wid : public QV_Object {
public:
    QV_Win* window = nullptr;
    QV_Chain_Item windowEntry{this};  // place in the window's widget list
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t visible = 1;
    int32_t enabled = 1;
    QV_Wid_Cell* cellEntries = nullptr;
    int32_t cellEntryCount = 0;

    // Detaches the widget from its window.
    ~QV_Wid() override;

    virtual void draw(QV_Pic<QV_Pix_A32>* destination, int32_t dx, int32_t dy, const QV_rect& rect);
    virtual void render();
    virtual void update();
    virtual void mouseDown(int32_t x, int32_t y);
    virtual void mouseMove(int32_t x, int32_t y);
    virtual bool hitTest(int32_t x, int32_t y);
    virtual void mouseUp();

    static QV_value m_l(QV_Wid* self, QV_value arg);
    static QV_value m_t(QV_Wid* self, QV_value arg);
    static QV_value m_w(QV_Wid* self, QV_value arg);
    static QV_value m_h(QV_Wid* self, QV_value arg);
    static QV_value m_win(QV_Wid* self, QV_value arg);
    static QV_value m_vis(QV_Wid* self, QV_value arg);
    static QV_value m_enabled(QV_Wid* self, QV_value arg);
    static QV_value m_delete(QV_Wid* self, QV_value arg);
};

QV_API extern const QV_option QV_Wid_options[];
