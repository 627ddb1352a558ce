/*
 * Rebuilds the editor window in memory from encoded resources. composeEditor decodes each picture
 * by name and passes it with a rectangle to composeWidget, which calls a drawing function either
 * on the editor itself or on a scratch layer that is adjusted and blended in afterwards. Layers
 * have the editor's full size, so one set of coordinates serves them all. Later widgets are
 * blended over earlier ones, which makes the order of the calls part of the result. sideBySide and
 * enlarged then arrange finished pictures for viewing.
 */
#include "tools/artgen/mockup.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace artgen {

namespace {

constexpr int kEditorWidth = 210;
constexpr int kEditorHeight = 236;

// There is no bounds check: x and y must lie inside the picture. In a picture 210 wide, x 3 and y
// 2 give byte (2 * 210 + 3) * 4 = 1692.
uint8_t* pixelAt(Picture& p, int x, int y) { return &p.bgra[(static_cast<size_t>(y) * p.width + x) * 4]; }
const uint8_t* pixelAt(const Picture& p, int x, int y) { return &p.bgra[(static_cast<size_t>(y) * p.width + x) * 4]; }

// The framework's blend of one pixel: straight alpha, divisor 256, shift rounding down.
void blendPixel(uint8_t* d, const uint8_t* s)
{
    const int a = s[3];
    // Full alpha does not quite copy the source: white over black gives 255 * 255 >> 8 = 254. A
    // falling value rounds the other way, so black over white does reach 0.
    for (int i = 0; i < 3; ++i) d[i] = static_cast<uint8_t>(d[i] + (((s[i] - d[i]) * a) >> 8));
    // Alpha is blended towards itself, so a source alpha of 128 on a cleared layer is stored as
    // 64. Content that passes through an extra layer therefore comes out fainter than content
    // drawn directly.
    d[3] = static_cast<uint8_t>(d[3] + (((a - d[3]) * a) >> 8));
}

// The hover highlight (k 1.5) and the disabled dim (k 0.4) of one pixel.
void adjustPixel(uint8_t* p, double k)
{
    // Scaling alpha is tried first and leaves the colours alone: 100 becomes 150 at k 1.5. With k
    // 0.4 the product is at most 102, so dimming never goes past this branch.
    const double a = p[3] * k;
    if (a <= 255.0) {
        p[3] = static_cast<uint8_t>(a);
        return;
    }
    // A nearly opaque pixel has no alpha left to gain, so its colours are raised instead and its
    // alpha stays: 100 becomes 150, and 200 is capped at 255.
    for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>(std::min(p[i] * k, 255.0));
}

// Measured in pixels from the editor's top left corner; left + width and top + height are just
// outside.
struct Rect {
    int left, top, width, height;
};

// A picture of the editor's size that a widget draws into at its own rectangle.
using Layer = Picture;

Layer emptyLayer() { return {kEditorWidth, kEditorHeight, std::vector<uint8_t>(kEditorWidth * kEditorHeight * 4, 0)}; }

// Picture widget: the picture repeated over the rectangle.
void drawRepeated(Layer& layer, const Picture& pic, const Rect& r)
{
    // The pattern starts at the rectangle's own corner. Nothing is clipped to the layer, so the
    // rectangle must fit inside it, and the picture must not be empty because its size is a
    // divisor.
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) blendPixel(pixelAt(layer, r.left + x, r.top + y), pixelAt(pic, x % pic.width, y % pic.height));
}

void drawFrame(Layer& layer, const Frames& frames, int frame, const Rect& r)
{
    // A frame number out of range draws nothing. Unlike drawRepeated, a picture smaller than its
    // rectangle is drawn once, and a larger one is cut off.
    if (frame < 0 || frame >= static_cast<int>(frames.frames.size())) return;
    const Picture& pic = frames.frames[frame];
    for (int y = 0; y < std::min(r.height, pic.height); ++y)
        for (int x = 0; x < std::min(r.width, pic.width); ++x) blendPixel(pixelAt(layer, r.left + x, r.top + y), pixelAt(pic, x, y));
}

// Draws one widget as the window does: straight into the editor, or, for the hover widget and
// disabled widgets, into a cleared scratch layer that is highlighted or dimmed and then
// blended into the editor.
template <class Draw>
void composeWidget(Picture& editor, const Rect& r, bool hover, bool enabled, Draw draw)
{
    // draw may receive the editor or the scratch layer, so it must use the widget's absolute
    // position in both cases.
    if (!hover && enabled) {
        draw(editor);
        return;
    }
    Layer scratch = emptyLayer();
    draw(scratch);
    // Pixels that draw leaves outside the rectangle are lost on this path, though they would show
    // on the direct one.
    for (int y = r.top; y < r.top + r.height; ++y)
        for (int x = r.left; x < r.left + r.width; ++x) {
            uint8_t* s = pixelAt(scratch, x, y);
            // Being disabled takes precedence: a hovered widget that is also disabled is dimmed.
            adjustPixel(s, enabled ? 1.5 : 0.4);
            blendPixel(pixelAt(editor, x, y), s);
        }
}

// A text widget as the Windows text functions draw it: glyphs in the text colour on black,
// one line centred vertically, then every touched pixel made opaque.
class TextPainter {
public:
    TextPainter()
    {
        if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    }
    ~TextPainter()
    {
        if (library_) FT_Done_FreeType(library_);
    }
    void draw(Layer& layer, const Rect& r, const char* fontFile, int pixelSize, uint32_t colorref, int align, const char* text)
    {
        FT_Face face = nullptr;
        // Without the library or the font file the layer stays untouched and the mock-up is still
        // composed.
        if (!library_ || FT_New_Face(library_, fontFile, 0, &face) != 0) return;
        // Outline fonts are scaled; a bitmap-only font (the system font) uses its first size.
        const bool scalable = FT_IS_SCALABLE(face);
        if (scalable)
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
        else
            FT_Select_Size(face, 0);
        const FT_Int32 loadFlags = scalable ? FT_LOAD_NO_BITMAP : FT_LOAD_DEFAULT;
        // FreeType gives these metrics in 1/64 pixel, hence the shift by 6. The descender is
        // negative below the baseline, so subtracting it adds the depth to the height.
        const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
        const int lineHeight = static_cast<int>((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
        // The width is measured in a pass of its own because centring and right alignment need it
        // before the first glyph is placed. Both passes skip characters that fail to load, which
        // keeps them in step.
        int width = 0;
        for (const char* c = text; *c; ++c)
            if (FT_Load_Char(face, static_cast<unsigned char>(*c), loadFlags) == 0) width += static_cast<int>(face->glyph->advance.x >> 6);
        // A negative align means left, a positive one right and zero centred. Text wider than its
        // rectangle can start at a negative pen position; the clip test below cuts it.
        int pen = align < 0 ? 0 : align > 0 ? r.width - width : (r.width - width) / 2;
        const int baseline = (r.height - lineHeight) / 2 + ascent;
        // Red is in the lowest byte: 0x00A57BBD is red 189, green 123, blue 165.
        const uint8_t red = colorref & 0xFF, green = (colorref >> 8) & 0xFF, blue = (colorref >> 16) & 0xFF;
        for (const char* c = text; *c; ++c) {
            if (FT_Load_Char(face, static_cast<unsigned char>(*c), FT_LOAD_RENDER | loadFlags) != 0) continue;
            const FT_GlyphSlot g = face->glyph;
            for (unsigned row = 0; row < g->bitmap.rows; ++row)
                for (unsigned col = 0; col < g->bitmap.width; ++col) {
                    const int x = pen + g->bitmap_left + static_cast<int>(col);
                    const int y = baseline - g->bitmap_top + static_cast<int>(row);
                    if (x < 0 || y < 0 || x >= r.width || y >= r.height) continue;
                    const uint8_t* line = g->bitmap.buffer + row * g->bitmap.pitch;
                    // One-bit glyphs hold eight pixels per byte, leftmost in the highest bit:
                    // column 10 is byte 1 shifted right by 5. Other glyphs are read as one
                    // coverage byte per pixel.
                    const int cov = g->bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? ((line[col / 8] >> (7 - col % 8)) & 1) * 255 : line[col];
                    if (cov == 0) continue;
                    uint8_t* p = pixelAt(layer, r.left + x, r.top + y);
                    // Coverage darkens the colour towards black instead of lowering alpha, so
                    // white at coverage 128 becomes an opaque grey 128. The pixel is overwritten,
                    // not blended, which is why label gives the text a layer of its own.
                    p[0] = static_cast<uint8_t>(blue * cov / 255);
                    p[1] = static_cast<uint8_t>(green * cov / 255);
                    p[2] = static_cast<uint8_t>(red * cov / 255);
                    // A pixel whose colour comes out black stays transparent, so black text would
                    // be invisible.
                    p[3] = (p[0] | p[1] | p[2]) ? 255 : 0;
                }
            pen += static_cast<int>(g->advance.x >> 6);
        }
        FT_Done_Face(face);
    }

private:
    FT_Library library_ = nullptr;
};
const char* const kTahoma = "/usr/share/wine/fonts/tahoma.ttf";
const char* const kSystem = "/usr/share/wine/fonts/system.ttf";

// The reference points into the map and is valid only while the map keeps that entry.
const std::vector<uint8_t>& resourceNamed(const std::map<std::string, std::vector<uint8_t>>& resources, const std::string& name)
{
    const auto found = resources.find(name);
    if (found == resources.end()) throw std::runtime_error("mock-up needs resource " + name);
    return found->second;
}

}  // namespace

Picture composeEditor(const std::map<std::string, std::vector<uint8_t>>& resources, const EditorState& state)
{
    std::string error;
    // Decoding failures become exceptions that carry the resource name, so a partly composed
    // editor is never returned.
    const auto picture = [&](const char* name) {
        Picture p;
        if (!decodeQvif(resourceNamed(resources, name), p, error)) throw std::runtime_error(std::string(name) + ": " + error);
        return p;
    };
    const auto frames = [&](const char* name) {
        Frames f;
        if (!decodeQvvf(resourceNamed(resources, name), f, error)) throw std::runtime_error(std::string(name) + ": " + error);
        return f;
    };

    Picture editor = emptyLayer();
    TextPainter text;
    const auto pic = [&](const char* name, Rect r) {
        const Picture p = picture(name);
        composeWidget(editor, r, false, true, [&](Layer& l) { drawRepeated(l, p, r); });
    };
    const auto label = [&](Rect r, const char* font, int size, uint32_t colour, int align, const char* s, bool enabled) {
        // Enabled text is blended once, from its own layer into the editor. Disabled text is
        // blended into the scratch layer first, then dimmed and blended again.
        composeWidget(editor, r, false, enabled, [&](Layer& l) {
            // The text widget renders into its own cleared picture, then blends that.
            Layer own = emptyLayer();
            text.draw(own, r, font, size, colour, align, s);
            for (int y = r.top; y < r.top + r.height; ++y)
                for (int x = r.left; x < r.left + r.width; ++x) blendPixel(pixelAt(l, x, y), pixelAt(own, x, y));
        });
    };
    const int W = kEditorWidth, H = kEditorHeight;
    // The group box ends at x 200 and y 226, exactly where the right and bottom borders of the
    // window begin. Its corner pieces are g pixels square.
    const int g = 10, gx = 10, gy = 56, gw = 190, gh = 170;

    // Attach order of the editor's widgets.
    pic("BGND", {0, 0, W, H});
    pic("ALT", {0, 0, 10, 10});
    pic("AMT", {10, 0, W - 20, 10});
    pic("ART", {W - 10, 0, 10, 10});
    pic("ALM", {0, 10, 10, H - 20});
    pic("ARM", {W - 10, 10, 10, H - 20});
    pic("ALB", {0, H - 10, 10, 10});
    pic("AMB", {10, H - 10, W - 20, 10});
    pic("ARB", {W - 10, H - 10, 10, 10});
    const Picture banner = picture("BANNER");
    // The left edge, 25, centres a banner 160 pixels wide. The rectangle takes its size from the
    // picture, so the banner is drawn once and not repeated.
    pic("BANNER", {(W - 160) / 2, 8, banner.width, banner.height});
    label({10, 35, W - 20, 20}, kTahoma, 12, 0x00FFFFFF, 0, "3-rd order Butterworth high-pass", true);
    pic("GLT", {gx, gy, g, g});
    pic("GMT", {gx + g, gy, gw - 2 * g, g});
    pic("GRT", {gx + gw - g, gy, g, g});
    pic("GLM", {gx, gy + g, g, gh - 2 * g});
    // The middle reaches 4 pixels into its neighbours, covering x 16 to 193 and y 62 to 219. It
    // lies over the four pieces drawn before it and under the four drawn after it, so moving this
    // call changes the seams.
    pic("GMM", {gx + g - 4, gy + g - 4, gw - 2 * g + 8, gh - 2 * g + 8});
    pic("GRM", {gx + gw - g, gy + g, g, gh - 2 * g});
    pic("GLB", {gx, gy + gh - g, g, g});
    pic("GMB", {gx + g, gy + gh - g, gw - 2 * g, g});
    pic("GRB", {gx + gw - g, gy + gh - g, g, g});

    const Rect button{gx + 11, gy + 11, 40, 24};
    const Frames but = frames("BUT");
    // The button is passed as enabled even when the filter is off; frame 1 is its lit picture and
    // frame 0 the unlit one.
    composeWidget(editor, button, state.hover == EditorState::Button, true,
                  [&](Layer& l) { drawFrame(l, but, state.on ? 1 : 0, button); });
    label({gx + 52, gy + 14, 80, 16}, kSystem, 16, 0x00A57BBD, -1, "Filter", true);
    label({gx + 45, gy + 48, 96, 18}, kTahoma, 12, 0xE0C0C0, 0, "Cutoff frequency", state.on);
    const Rect knob{gx + 61, gy + 70, 64, 64};
    const Frames big = frames("BIG");
    // With the filter off, the knob, its caption and its value are dimmed together, and hovering
    // no longer highlights the knob.
    composeWidget(editor, knob, state.hover == EditorState::Knob, state.on,
                  [&](Layer& l) { drawFrame(l, big, state.knobFrame, knob); });
    label({gx + 61, gy + 138, 64, 18}, kTahoma, 12, 0xB0B0B0, 0, state.valueText, state.on);
    // Blending from a cleared layer brings alpha to 254 at most, so it is set to 255 here to make
    // the finished window opaque.
    for (size_t i = 3; i < editor.bgra.size(); i += 4) editor.bgra[i] = 255;
    return editor;
}

Picture sideBySide(const std::vector<Picture>& pictures, int gap)
{
    // There is a gap before the first picture and after each one: four editors 210 wide with gap 8
    // need 8 + 4 * 218 = 880 pixels.
    int width = gap, height = 0;
    for (const Picture& p : pictures) {
        width += p.width + gap;
        height = std::max(height, p.height);
    }
    height += 2 * gap;
    Picture out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* d = pixelAt(out, x, y);
            d[0] = 34, d[1] = 30, d[2] = 28, d[3] = 255;
        }
    int left = gap;
    for (const Picture& p : pictures) {
        // Pictures are aligned at the top, and their transparent parts show the ground.
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) blendPixel(pixelAt(out, left + x, gap + y), pixelAt(p, x, y));
        left += p.width + gap;
    }
    return out;
}

Picture enlarged(const Picture& p, int factor)
{
    Picture out{p.width * factor, p.height * factor, std::vector<uint8_t>(p.bgra.size() * factor * factor)};
    // Integer division picks the source pixel, so with factor 3 the columns 0, 1 and 2 copy column
    // 0. The factor must be positive.
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) std::memcpy(pixelAt(out, x, y), pixelAt(p, x / factor, y / factor), 4);
    return out;
}

}  // namespace artgen
