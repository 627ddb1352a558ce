#include "platform/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/headless/gdi.h"

// Headless text: faces are found with fontconfig (Tahoma by path, as fontconfig does not
// index Wine's fonts), glyphs are rasterised by FreeType with grey anti-aliasing, and the
// line is laid out as DrawText lays out a single line: advances without kerning, the box
// as high as the font's Windows ascent plus descent.
struct HFONT__ {
    FT_Face face = nullptr;
    bool synthesiseBold = false;
};

namespace {

const char* const kTahoma = "/usr/share/wine/fonts/tahoma.ttf";
const char* const kTahomaBold = "/usr/share/wine/fonts/tahomabd.ttf";
// A memory device context starts with the system font: a bold sans serif.
const char* const kDefaultFace = "sans-serif";
const int32_t kDefaultSize = 13;

std::mutex freetypeLock;  // FreeType libraries are not thread-safe

FT_Library library()
{
    static FT_Library shared = [] {
        FT_Library made = nullptr;
        FT_Init_FreeType(&made);
        return made;
    }();
    return shared;
}

bool fileExists(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0;
}

// The font file for a face: Wine's Tahoma where it is installed, else fontconfig's best
// match (a metric-compatible sans serif for a missing Tahoma).
std::string fontFile(const char* face, bool bold, int* faceIndex)
{
    *faceIndex = 0;
    if (strcasecmp(face, "Tahoma") == 0) {
        if (bold && fileExists(kTahomaBold)) return kTahomaBold;
        if (fileExists(kTahoma)) return kTahoma;
    }
    // Fontconfig keeps its configuration and caches until FcFini: our own programs hand them
    // back at exit, so leak checkers see only what is really left over. A host's process
    // may still be using them (a GTK host asserts in FcFini), so a plug-in leaves them be.
    static const bool releasedAtExit =
        QV_platform_process_is_ours() && std::atexit([] { FcFini(); }) == 0;
    (void)releasedAtExit;
    std::string file;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
            file = reinterpret_cast<const char*>(path);
        FcPatternGetInteger(match, FC_INDEX, 0, faceIndex);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}

HFONT__* makeFont(const char* face, int32_t size, bool bold)
{
    if (!face || size == 0 || !library()) return nullptr;
    int index = 0;
    const std::string file = fontFile(face, bold, &index);
    if (file.empty()) return nullptr;
    FT_Face loaded = nullptr;
    if (FT_New_Face(library(), file.c_str(), index, &loaded) != 0) return nullptr;
    // Like CreateFontA: a negative height is the character height, a positive one the
    // cell height; either way the em follows the magnitude.
    if (FT_Set_Pixel_Sizes(loaded, 0, static_cast<FT_UInt>(size < 0 ? -size : size)) != 0) {
        FT_Done_Face(loaded);
        return nullptr;
    }
    auto* font = new HFONT__;
    font->face = loaded;
    font->synthesiseBold = bold && !(loaded->style_flags & FT_STYLE_FLAG_BOLD);
    return font;
}

HFONT__* defaultFont()
{
    static HFONT__* shared = makeFont(kDefaultFace, kDefaultSize, true);
    return shared;
}

// Ascent and descent in pixels as Windows computes them for the font's em size.
void lineMetrics(FT_Face face, int32_t* ascent, int32_t* descent)
{
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && face->units_per_EM) {
        const double scale = static_cast<double>(face->size->metrics.y_ppem) / face->units_per_EM;
        *ascent = static_cast<int32_t>(os2->usWinAscent * scale + 0.5);
        *descent = static_cast<int32_t>(os2->usWinDescent * scale + 0.5);
        return;
    }
    *ascent = static_cast<int32_t>((face->size->metrics.ascender + 32) >> 6);
    *descent = static_cast<int32_t>((-face->size->metrics.descender + 32) >> 6);
}

bool loadGlyph(HFONT__* font, unsigned char c)
{
    // Tahoma carries 1-bit bitmaps at small sizes: always use the outlines.
    if (FT_Load_Char(font->face, c, FT_LOAD_NO_BITMAP) != 0) return false;
    if (font->synthesiseBold) FT_GlyphSlot_Embolden(font->face->glyph);
    return FT_Render_Glyph(font->face->glyph, FT_RENDER_MODE_NORMAL) == 0;
}

int32_t advance(FT_Face face)
{
    return static_cast<int32_t>((face->glyph->advance.x + 32) >> 6);
}

uint32_t mix(uint32_t background, uint32_t colour, unsigned coverage)
{
    // COLORREF 0x00BBGGRR to a pixel word 0x00RRGGBB, mixed by coverage.
    uint32_t word = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int b = static_cast<int>((background >> shift) & 0xFF);
        const int c = static_cast<int>((colour >> shift) & 0xFF);
        const uint32_t v = static_cast<uint32_t>(b + (c - b) * static_cast<int>(coverage) / 255);
        word |= v << (16 - shift);
    }
    return word;
}

}  // namespace

HFONT__* QV_platform_font_create(const char* face, int32_t size, bool bold)
{
    std::lock_guard<std::mutex> hold(freetypeLock);
    return makeFont(face, size, bold);
}

void QV_platform_font_delete(HFONT__* font)
{
    if (!font) return;
    std::lock_guard<std::mutex> hold(freetypeLock);
    FT_Done_Face(font->face);
    delete font;
}

void QV_platform_dc_select_font(HDC__* dc, HFONT__* font)
{
    if (dc) dc->font = font;
}

void QV_platform_draw_text(HDC__* dc, const char* text, int32_t width, int32_t height,
                           int32_t alignment, uint32_t colour, uint32_t background)
{
    const QV_headless_area area = QV_headless_dc_area(dc);
    if (!area.origin || !text) return;
    std::lock_guard<std::mutex> hold(freetypeLock);
    HFONT__* font = dc->font ? dc->font : defaultFont();
    if (!font) return;
    const int32_t clipWidth = width < area.width ? width : area.width;
    const int32_t clipHeight = height < area.height ? height : area.height;

    int32_t textWidth = 0;
    for (const char* c = text; *c; ++c)
        if (loadGlyph(font, static_cast<unsigned char>(*c))) textWidth += advance(font->face);
    int32_t ascent = 0, descent = 0;
    lineMetrics(font->face, &ascent, &descent);
    const int32_t boxTop = (height - (ascent + descent)) / 2;
    const int32_t boxLeft = alignment == 0 ? (width - textWidth) / 2 : alignment < 0 ? 0 : width - textWidth;

    const auto put = [&](int32_t x, int32_t y, uint32_t word) {
        if (x >= 0 && y >= 0 && x < clipWidth && y < clipHeight)
            area.origin[static_cast<size_t>(y) * area.stride + x] = word;
    };
    // Opaque background mode: the text's box is filled first.
    const uint32_t fill = mix(background, background, 0);
    for (int32_t y = boxTop; y < boxTop + ascent + descent; ++y)
        for (int32_t x = boxLeft; x < boxLeft + textWidth; ++x) put(x, y, fill);

    int32_t pen = boxLeft;
    const int32_t baseline = boxTop + ascent;
    for (const char* c = text; *c; ++c) {
        if (!loadGlyph(font, static_cast<unsigned char>(*c))) continue;
        const FT_GlyphSlot glyph = font->face->glyph;
        const FT_Bitmap& bitmap = glyph->bitmap;
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const unsigned coverage = bitmap.buffer[row * bitmap.pitch + column];
                if (coverage == 0) continue;
                put(pen + glyph->bitmap_left + static_cast<int32_t>(column),
                    baseline - glyph->bitmap_top + static_cast<int32_t>(row),
                    mix(background, colour, coverage));
            }
        pen += advance(font->face);
    }
}
