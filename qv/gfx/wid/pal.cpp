/*
 * Draws a level meter by recolouring numbered segments of a picture. scale stays as loaded and
 * acts as a map: one colour byte of a pixel holds its segment number, and the other two must equal
 * the line's key. picture is the widget's own copy and receives the colours. The first level call
 * scans the map for the box around each segment, and later calls repaint just the segments between
 * the old and the new level. Ranges, colours, boxes and the last level live in the current line,
 * without which nothing is painted.
 */
#include "qv/gfx/wid/pal.h"

#include <cstring>
#include <limits>

#include "qv/core/cfuncs.h"
#include "qv/core/family.h"

namespace {

// A pixel read as its little-endian word 0xAARRGGBB, and back.
uint32_t wordOf(const QV_Pix_A32& p)
{
    // The casts come before the shifts because a byte promoted to int and shifted by 24 could
    // overflow the sign bit.
    return p.blue | static_cast<uint32_t>(p.green) << 8 | static_cast<uint32_t>(p.red) << 16 |
           static_cast<uint32_t>(p.alpha) << 24;
}

QV_Pix_A32 pixelOf(uint32_t w)
{
    return QV_Pix_A32{static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
                      static_cast<uint8_t>(w >> 16), static_cast<uint8_t>(w >> 24)};
}

// The segment number a scale pixel carries in the channel byte.
int32_t segmentOf(uint32_t w, int32_t channel) { return (w >> (8 * channel)) & 0xFFu; }

// What is left of a word for comparing with a key: the channel byte and alpha cleared.
uint32_t keyPart(uint32_t w, int32_t channel) { return w & ~(0xFFu << (8 * channel)) & 0x00FFFFFFu; }

// x rounded to a 32-bit real. The i686 build keeps float arithmetic in wider x87
// registers, where which segment a level reaches would differ from 32-bit reals.
inline float real32(float x)
{
    // volatile forces the value through a 32-bit memory slot, which drops the extra register
    // precision.
    volatile float rounded = x;
    return rounded;
}

// A real truncated toward zero into 32 bits, held at the range.
int32_t truncated(float x)
{
    // Written as a negated comparison so that NaN enters this branch too, where x != x turns it
    // into 0.
    if (!(x > -2147483648.0f)) return x != x ? 0 : std::numeric_limits<int32_t>::min();
    if (!(x < 2147483648.0f)) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(x);
}

// (1 - fraction) * from + fraction * to, byte by byte, truncated toward zero.
QV_Pix_A32 mix(QV_Pix_A32 from, QV_Pix_A32 to, float fraction)
{
    // The two weights add up to about 1, so mixing 0 and 200 at 0.25 gives 0.75 * 0 + 0.25 * 200 =
    // 50. Rounding after each step keeps the result the same across builds.
    const float rest = real32(1.0f - fraction);
    auto byte = [rest, fraction](uint8_t a, uint8_t b) {
        return static_cast<uint8_t>(real32(real32(rest * a) + real32(fraction * b)));
    };
    return QV_Pix_A32{byte(from.blue, to.blue), byte(from.green, to.green), byte(from.red, to.red),
                      byte(from.alpha, to.alpha)};
}

// One handler body for the integer fields of the line, chosen by member pointer. It repaints
// nothing: a new colour appears on the segments that later level calls paint.
QV_value lineWord(QV_Wid_Pal* self, QV_value arg, int32_t QV_Wid_Pal_Line::*field)
{
    if (!self->line) return QV_EMPTY;
    if (arg.given()) self->line->*field = arg.toInt();
    return QV_value::ofInt(self->line->*field);
}

}  // namespace

QV_Wid_Pal_Line::QV_Wid_Pal_Line()
{
    // An inverted box marks a segment without pixels: its minimum lies beyond its maximum, so
    // paintSegment's loops do not run. The first pixel found replaces both minimums.
    for (Box& b : boxes) b = Box{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(), 0, 0};
    // Joining the family lets QV_foreign_argument recognise a line and refuse it as a callback or
    // bound value.
    QV_Family<QV_Wid_Pal_Line>::join(this);
}

QV_Wid_Pal_Line::~QV_Wid_Pal_Line() { QV_Family<QV_Wid_Pal_Line>::leave(this); }

// Needs a line whose range and channel level has already checked, since the segment number indexes
// boxes and the channel sets a shift.
void QV_Wid_Pal::scan()
{
    QV_Wid_Pal_Line& l = *line;
    const uint32_t key = static_cast<uint32_t>(l.key);
    for (int32_t y = scale.hasPixels() ? scale.height - 1 : -1; y >= 0; --y) {
        const QV_Pix_A32* row = scale.row(y);
        for (int32_t x = 0; x < scale.width; ++x) {
            const uint32_t w = wordOf(row[x]);
            const int32_t n = segmentOf(w, l.channel);
            if (n < l.lowest || n > l.highest || keyPart(w, l.channel) != key) continue;
            QV_Wid_Pal_Line::Box& b = l.boxes[n];
            if (x < b.minX) b.minX = x;
            if (y < b.minY) b.minY = y;
            if (x > b.maxX) b.maxX = x;
            if (y > b.maxY) b.maxY = y;
        }
    }
    // Must be set before level is called, which would otherwise call scan again without end.
    l.scanned = true;
    // Pretending the meter was full makes level(0) walk down the whole range and paint it in the
    // background colour. With segments 0 to 9 it runs from 10 to 0, and paintSegment ignores 10.
    l.level = 1.0f;
    level(0.0f, false);
}

void QV_Wid_Pal::paintSegment(int32_t i, QV_Pix_A32 colour)
{
    const QV_Wid_Pal_Line& l = *line;
    // A full level gives the number one past highest, so an out-of-range segment is normal and is
    // skipped.
    if (i < 0 || i >= QV_Wid_Pal_Line::SEGMENTS || i < l.lowest || i > l.highest) return;
    // The copy must be this widget's own pixels, the size of the scale the boxes came from.
    if (!picture.writable() || !scale.hasPixels() || picture.width != scale.width ||
        picture.height != scale.height)
        return;
    const QV_Wid_Pal_Line::Box& b = l.boxes[i];
    const int32_t x0 = b.minX > 0 ? b.minX : 0;
    const int32_t y0 = b.minY > 0 ? b.minY : 0;
    const int32_t x1 = b.maxX < scale.width - 1 ? b.maxX : scale.width - 1;
    const int32_t y1 = b.maxY < scale.height - 1 ? b.maxY : scale.height - 1;
    const uint32_t key = static_cast<uint32_t>(l.key);
    for (int32_t y = y0; y <= y1; ++y) {
        const QV_Pix_A32* from = scale.row(y);
        QV_Pix_A32* to = picture.row(y);
        for (int32_t x = x0; x <= x1; ++x) {
            const uint32_t w = wordOf(from[x]);
            // Boxes are only bounds and can contain pixels of other segments, so each pixel is
            // tested again. The test reads scale because the copy has lost its numbers to earlier
            // painting.
            if (segmentOf(w, l.channel) != i || keyPart(w, l.channel) != key) continue;
            QV_Pix_A32 p = colour;
            // Scales the colour's alpha by the map's, which keeps soft edges: 255 over a map alpha
            // of 128 gives 128.
            p.alpha = static_cast<uint8_t>(colour.alpha * from[x].alpha / 255);
            to[x] = p;
        }
    }
}

void QV_Wid_Pal::level(float x, bool noUpdate)
{
    QV_Wid_Pal_Line* l = line;
    // NaN passes through the clamp below unchanged, so it is refused here and the last reading
    // stays.
    if (!l || x != x) return;
    // An overload shows full and a negative level empty, rather than the last reading.
    x = x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x;
    const int64_t span = static_cast<int64_t>(l->highest) - l->lowest;
    if (span < 0 || span >= QV_Wid_Pal_Line::SEGMENTS || l->channel < 0 || l->channel > 2) return;
    // Must come before current is computed, because scan ends with the stored level at 0.
    if (!l->scanned) scan();

    const float n = static_cast<float>(span + 1);
    const float lowest = static_cast<float>(l->lowest);
    const int32_t current = truncated(real32(real32(n * l->level) + lowest));
    // Segments 10 to 19 at level 0.25 give 10 * 0.25 + 10 = 12.5: segments 10 and 11 are fully lit
    // and 12 is half mixed.
    const float target = real32(real32(n * x) + lowest);
    const int32_t t = truncated(target);
    const float fraction = real32(target - static_cast<float>(t));
    const bool rising = t > current;
    l->level = x;

    const QV_Pix_A32 background = pixelOf(static_cast<uint32_t>(l->background));
    const QV_Pix_A32 foreground = pixelOf(static_cast<uint32_t>(l->foreground));
    const QV_Pix_A32 upper = pixelOf(static_cast<uint32_t>(l->upper));
    // Starts at the old position because that segment may be partly mixed and needs its final
    // colour. Rising paints passed segments lit, falling paints them as background, and the one at
    // t gets the mix. If t equals current, that segment alone is repainted.
    for (int32_t i = current;; i += rising ? 1 : -1) {
        // A one-segment line divides 0 by 0: no position reaches the threshold.
        const float r = span ? real32(static_cast<float>(static_cast<int64_t>(i) - l->lowest) / static_cast<float>(span))
                             : std::numeric_limits<float>::quiet_NaN();
        // r runs from 0 at lowest to 1 at highest. With ten segments and a threshold of 0.8, the
        // eighth (7 / 9) keeps the foreground colour and the ninth (8 / 9) takes the upper one.
        const QV_Pix_A32 on = r >= l->threshold ? upper : foreground;
        paintSegment(i, i == t ? mix(background, on, fraction) : rising ? on : background);
        if (i == t) break;
    }
    if (!noUpdate && window) update();
}

QV_value QV_Wid_Pal::m_res(QV_Wid_Pal* self, QV_value arg)
{
    if (arg.kind == QV_KIND_TEXT) {
        self->resourceName = arg.value.s;
        uint32_t size = 0;
        if (const void* bytes = QV_resource(self->resourceName, &size)) self->scale.map(bytes, size);
        QV_Pic<QV_Pix_A32>& copy = self->picture;
        if (copy.width != self->scale.width || copy.height != self->scale.height)
            copy.resize(self->scale.width, self->scale.height);
        // Tested again after resize, so that the copy runs only when both pictures have pixels and
        // equal sizes; otherwise memcpy could run past a buffer.
        if (copy.writable() && self->scale.hasPixels() && copy.width == self->scale.width &&
            copy.height == self->scale.height)
            std::memcpy(copy.pixels, self->scale.pixels,
                        sizeof(QV_Pix_A32) * static_cast<size_t>(copy.width) * static_cast<size_t>(copy.height));
    }
    return QV_value::ofText(self->resourceName);
}

QV_value QV_Wid_Pal::m_mn(QV_Wid_Pal* self, QV_value arg) { return lineWord(self, arg, &QV_Wid_Pal_Line::lowest); }

QV_value QV_Wid_Pal::m_rl(QV_Wid_Pal* self, QV_value arg)
{
    if (!self->line) return QV_EMPTY;
    if (arg.given()) self->line->threshold = arg.toReal();
    return QV_value::ofReal(self->line->threshold);
}

QV_value QV_Wid_Pal::m_mx(QV_Wid_Pal* self, QV_value arg) { return lineWord(self, arg, &QV_Wid_Pal_Line::highest); }

QV_value QV_Wid_Pal::m_bg(QV_Wid_Pal* self, QV_value arg) { return lineWord(self, arg, &QV_Wid_Pal_Line::background); }

QV_value QV_Wid_Pal::m_fg(QV_Wid_Pal* self, QV_value arg) { return lineWord(self, arg, &QV_Wid_Pal_Line::foreground); }

QV_value QV_Wid_Pal::m_rg(QV_Wid_Pal* self, QV_value arg) { return lineWord(self, arg, &QV_Wid_Pal_Line::upper); }

// The key is stored as given. keyPart clears alpha and the channel byte of each pixel, so a key
// with bits there matches nothing; giving -cg before -ch lets m_ch clear them.
QV_value QV_Wid_Pal::m_cg(QV_Wid_Pal* self, QV_value arg) { return lineWord(self, arg, &QV_Wid_Pal_Line::key); }

QV_value QV_Wid_Pal::m_ch(QV_Wid_Pal* self, QV_value arg)
{
    static const char* const letters[] = {"b", "g", "r"};
    QV_Wid_Pal_Line* l = self->line;
    if (!l) return QV_EMPTY;
    if (arg.kind == QV_KIND_TEXT && arg.value.s) {
        // The position in letters is the byte number in the pixel word. Only the first character
        // counts, so "green" selects 1, and an unknown letter keeps the channel.
        for (int32_t c = 0; c < 3; ++c)
            if (arg.value.s[0] == letters[c][0]) l->channel = c;
        // With red chosen, a key of 0x00120034 becomes 0x00000034, because that byte now holds the
        // segment number.
        l->key = static_cast<int32_t>(keyPart(static_cast<uint32_t>(l->key), l->channel));
    }
    return QV_value::ofText(letters[l->channel >= 0 && l->channel < 3 ? l->channel : 0]);
}

QV_value QV_Wid_Pal::m_ln(QV_Wid_Pal* self, QV_value arg)
{
    // Boxes and level belong to the line, so switching lines keeps what each has scanned and last
    // shown.
    return QV_Family<QV_Wid_Pal_Line>::option(self->line, arg);
}

QV_value QV_Wid_Pal::m_level(QV_Wid_Pal* self, QV_value arg)
{
    // Passing false redraws at once if the widget has a window. The level is not reported back.
    if (arg.given()) self->level(arg.toReal(), false);
    return QV_EMPTY;
}

const QV_option QV_Wid_Pal_options[] = {
    QV_FACTORY(QV_Wid_Pal),
    QV_OPTION(QV_Wid_Pal, res),
    QV_OPTION(QV_Wid_Pal, mn),
    QV_OPTION(QV_Wid_Pal, rl),
    QV_OPTION(QV_Wid_Pal, mx),
    QV_OPTION(QV_Wid_Pal, bg),
    QV_OPTION(QV_Wid_Pal, fg),
    QV_OPTION(QV_Wid_Pal, rg),
    QV_OPTION(QV_Wid_Pal, cg),
    QV_OPTION(QV_Wid_Pal, ch),
    QV_OPTION(QV_Wid_Pal, ln),
    QV_OPTION(QV_Wid_Pal, level),
    QV_base_entry(QV_Wid_options),
};
