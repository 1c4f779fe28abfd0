// Glyph runs of a FreeTypeFace drawn and measured through FreeType's direct
// anti-aliased rendering: the rasteriser hands each raster line's spans to
// a callback, which blends them into the caller's rows or grows a box.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstring>

#include "FontSupport/FreeTypeException.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeHandle.h"

namespace kzr::FT {

namespace {

struct SpanState {
    // Whole pixels the outline was moved right and up by before rendering;
    // the spans are moved back.
    Int64 shift_x = 0;
    Int64 shift_y = 0;
    // Measuring.
    GlyphRunPixelBox box;
    Int32 lines = 0;
    // Drawing.
    UInt8 colour[3] = {0, 0, 0};
    GlyphBitmap bitmap;
};

void BlendSpans(int y, int count, const FT_Span* spans, void* user) {
    SpanState& s = *static_cast<SpanState*>(user);
    const GlyphBitmap& bm = s.bitmap;
    // Raster lines grow upwards, bitmap rows downwards.
    const Int64 row = s.shift_y - y;
    if (row < 0 || row >= bm.height) return;
    UInt8* line = reinterpret_cast<UInt8*>(bm.pixels) + row * Int64{bm.stride};
    for (int i = 0; i < count; ++i) {
        const FT_Span& span = spans[i];
        const Int64 start = span.x - s.shift_x;
        if (start < 0 || start >= bm.width) continue;
        const Int64 end = std::min<Int64>(bm.width, start + span.len);
        const unsigned a = span.coverage;
        // The blend's division by 256 would move both ends: no coverage
        // keeps the pixel, full coverage takes the colour exactly.
        if (a == 0) continue;
        for (Int64 x = start; x < end; ++x) {
            UInt8* p = line + x * 4;
            if (a == 255) {
                std::memcpy(p, s.colour, 3);
                p[3] = 255;
                continue;
            }
            for (int c = 0; c < 3; ++c) p[c] = static_cast<UInt8>((p[c] * (255 - a) + s.colour[c] * a + 128) >> 8);
            if (p[3] < a) p[3] = static_cast<UInt8>(a);
        }
    }
}

void MeasureSpans(int y, int count, const FT_Span* spans, void* user) {
    SpanState& s = *static_cast<SpanState*>(user);
    const FT_Span* first = nullptr;
    const FT_Span* last = nullptr;
    for (int i = 0; i < count; ++i) {
        if (spans[i].coverage == 0) continue;
        if (!first) first = &spans[i];
        last = &spans[i];
    }
    if (!first) return;
    GlyphRunPixelBox& b = s.box;
    const Int32 first_x = static_cast<Int32>(first->x - s.shift_x);
    y = static_cast<int>(y - s.shift_y);
    if (s.lines++ == 0) {
        b.left = first_x;
        b.bottom = y;
    } else if (first_x < b.left) {
        b.width += b.left - first_x;
        b.left = first_x;
    }
    const Int32 right = static_cast<Int32>(last->x - s.shift_x) + last->len;
    if (right > b.left + b.width) b.width = right - b.left;
    if (y < b.bottom) {
        b.height += b.bottom - y;
        b.bottom = y;
    } else if (y > b.bottom + b.height) {
        b.height = y - b.bottom;
    }
}

Int32 LowHalf(UInt64 packed) { return static_cast<Int32>(static_cast<UInt32>(packed)); }
Int32 HighHalf(UInt64 packed) { return static_cast<Int32>(static_cast<UInt32>(packed >> 32)); }

// Renders each glyph's outline, moved by its position and (dx, dy), with
// the span callback.
void RenderRunSpans(FT_FaceRec_* face, FT_LibraryRec_* library, FreeTypeFace& owner, const ShapedGlyph* glyphs,
                           UInt32 count, Int32 dx, Int32 dy, FT_SpanFunc spans, SpanState& state) {
    FT_Raster_Params params;
    std::memset(&params, 0, sizeof params);
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT;
    params.gray_spans = spans;
    params.user = &state;
    for (UInt32 i = 0; i < count; ++i) {
        owner.LoadGlyph(glyphs[i].glyph, FT_LOAD_NO_BITMAP);
        FT_Outline& outline = face->glyph->outline;
        FT_Outline_Translate(&outline, FT_Pos{glyphs[i].x} + dx, FT_Pos{glyphs[i].y} + dy);
        // FreeType's anti-aliasing gives other coverages to outlines at
        // negative coordinates (up to a twentieth of full coverage on glyph
        // edges): the outline is drawn moved into positive coordinates by
        // whole pixels.
        FT_BBox cbox;
        FT_Outline_Get_CBox(&outline, &cbox);
        state.shift_x = cbox.xMin < 0 ? (63 - cbox.xMin) / 64 : 0;
        state.shift_y = cbox.yMin < 0 ? (63 - cbox.yMin) / 64 : 0;
        FT_Outline_Translate(&outline, state.shift_x * 64, state.shift_y * 64);
        if (const FT_Error error = FT_Outline_Render(library, &outline, &params)) {
            ReportFreeTypeError(KZR_SITE("FT_Outline_Render( mLibrary->get(), &mFace->glyph->outline, &rp)", ""),
                                error);
        }
    }
}

// The box font's run box at p: its left at p.x, its top an ascender above
// p.y, as wide as the last glyph's x and advance, an ascender and descender
// high.
void BoxFontBox(const FreeTypeFace& face, const ShapedGlyph* glyphs, UInt32 count, Int32 x, Int32 y, Int32& left,
                Int32& top, Int32& width, Int32& height) {
    left = x;
    top = y - face.GetAscender();
    width = count ? glyphs[count - 1].x + glyphs[count - 1].advance : 0;
    height = face.GetAscender() - face.GetDescender();
}

}  // namespace

void FreeTypeFace::RenderGlyphs(const ShapedGlyph* glyphs, UInt32 count, const GlyphBitmap& bitmap, Int32 dx,
                                Int32 dy, UInt32 colour) {
    SpanState state;
    std::memcpy(state.colour, &colour, 3);
    state.bitmap = bitmap;
    RenderRunSpans(mFace, m_handle->Get(), *this, glyphs, count, dx, dy, &BlendSpans, state);
}

GlyphRunPixelBox FreeTypeFace::MeasureGlyphs(const ShapedGlyph* glyphs, UInt32 count, UInt64 offset) {
    if (m_is_box_font) {
        GlyphRunPixelBox b;
        BoxFontBox(*this, glyphs, count, LowHalf(offset), HighHalf(offset), b.left, b.bottom, b.width, b.height);
        return b;
    }
    SpanState state;
    RenderRunSpans(mFace, m_handle->Get(), *this, glyphs, count, LowHalf(offset), HighHalf(offset), &MeasureSpans,
                   state);
    return state.box;
}

GlyphRunOutlineBox FreeTypeFace::GetGlyphRunBox(const ShapedGlyph* glyphs, UInt32 count, UInt64 origin) {
    const Int32 ox = LowHalf(origin);
    const Int32 oy = HighHalf(origin);
    FT_Pos left = 0, top = 0, right = 0, bottom = 0;
    for (UInt32 i = 0; i < count; ++i) {
        LoadGlyph(glyphs[i].glyph, FT_LOAD_NO_BITMAP);
        FT_Outline& outline = mFace->glyph->outline;
        FT_Outline_Translate(&outline, FT_Pos{glyphs[i].x} - ox, FT_Pos{glyphs[i].y} - oy);
        FT_BBox cbox;
        FT_Outline_Get_CBox(&outline, &cbox);
        if (i == 0) {
            left = cbox.xMin;
            top = -cbox.yMax;
            right = cbox.xMax;
            bottom = -cbox.yMin;
        } else {
            left = std::min(left, cbox.xMin);
            top = std::min(top, -cbox.yMax);
            right = std::max(right, cbox.xMax);
            bottom = std::max(bottom, -cbox.yMin);
        }
    }
    GlyphRunOutlineBox b;
    b.left = static_cast<Int32>(left);
    b.top = static_cast<Int32>(top);
    b.width = static_cast<Int32>(right - left);
    b.height = static_cast<Int32>(bottom - top);
    if ((b.width == 0 || b.height == 0) && m_is_box_font) {
        BoxFontBox(*this, glyphs, count, ox, oy, b.left, b.top, b.width, b.height);
    }
    return b;
}

}  // namespace kzr::FT
