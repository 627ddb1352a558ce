#pragma once
// Level display: shows a level by recolouring the segments of a scale picture.
//
// The scale is a "QVIF" picture in index colours: one colour byte (the channel) of each
// pixel holds the number of the segment it belongs to, and the other colour bytes form a
// key naming the meter, so one picture can hold several meters. A QV_Wid_Pal_Line holds
// one meter's settings; the widget recolours its own copy of the scale for that line and
// draws the copy. Below the level segments take the foreground colour (the upper colour
// from the threshold on), above it the background colour, and the segment at the level a
// mix of the two.
#include <cstdint>

#include "qv/core/api.h"
#include "qv/core/options.h"
#include "qv/gfx/pic/pic.h"
#include "qv/gfx/wid/pic.h"

// One meter: colours (pixel words 0xAARRGGBB), the key and channel that pick its pixels,
// its segment range, and the boxes of its segments, found at the first level. Lines are a
// family (qv/core/family.h): the widget's -ln recognises them.
class QV_Wid_Pal_Line {
public:
    static constexpr int32_t SEGMENTS = 256;  // a segment number is one byte

    struct Box {
        int32_t minX, minY, maxX, maxY;  // inclusive; empty while minX > maxX
    };

    int32_t background = 0;
    int32_t key = 0;         // compared with a scale pixel whose channel and alpha bytes are 0
    int32_t foreground = 0;
    int32_t upper = 0;       // for segments at or above the threshold
    int32_t channel = 0;     // 0 blue, 1 green, 2 red
    float level = 0.0f;      // the level shown last
    float threshold = 0.0f;  // relative segment position from which upper is used
    int32_t lowest = 0;
    int32_t highest = 0;
    bool scanned = false;
    Box boxes[SEGMENTS];

    QV_API QV_Wid_Pal_Line();
    QV_Wid_Pal_Line(const QV_Wid_Pal_Line&) = delete;
    QV_Wid_Pal_Line& operator=(const QV_Wid_Pal_Line&) = delete;
    QV_API ~QV_Wid_Pal_Line();
};

class QV_Wid_Pal : public QV_Wid_Pic {
public:
    QV_Pic<QV_Pix_A32> scale;         // mapped onto the resource, read only
    QV_Wid_Pal_Line* line = nullptr;  // not owned
    // The inherited picture is the recoloured copy of the scale that draw blends.

    // Recolours the copy for a level from 0 (empty) to 1 (full) and, unless noUpdate is
    // set, shows it. Does nothing without a line, for a level outside 0 .. 1, or for a
    // line of no segments, of more than 256, or with a channel other than 0 .. 2.
    QV_API void level(float x, bool noUpdate);

    static QV_value m_res(QV_Wid_Pal* self, QV_value arg);
    static QV_value m_mn(QV_Wid_Pal* self, QV_value arg);
    static QV_value m_rl(QV_Wid_Pal* self, QV_value arg);
    static QV_value m_mx(QV_Wid_Pal* self, QV_value arg);
    static QV_value m_bg(QV_Wid_Pal* self, QV_value arg);
    static QV_value m_fg(QV_Wid_Pal* self, QV_value arg);
    static QV_value m_rg(QV_Wid_Pal* self, QV_value arg);
    static QV_value m_cg(QV_Wid_Pal* self, QV_value arg);
    static QV_value m_ch(QV_Wid_Pal* self, QV_value arg);
    QV_API static QV_value m_ln(QV_Wid_Pal* self, QV_value arg);
    static QV_value m_level(QV_Wid_Pal* self, QV_value arg);

private:
    // Finds the box of every segment of the line, then paints them all in the background.
    void scan();
    // Paints the pixels of segment i with colour, its alpha weighted by the scale's.
    void paintSegment(int32_t i, QV_Pix_A32 colour);
};

QV_API extern const QV_option QV_Wid_Pal_options[];
