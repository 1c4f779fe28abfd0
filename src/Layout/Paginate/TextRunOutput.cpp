#include "Layout/Paginate/TextRunOutput.h"

#include <cmath>
#include <cstdlib>

#include "FontSupport/FreeTypeException.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLock.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/TextShaping.h"
#include "Layout/Paginate/LinePlacement.h"
#include "Layout/Paginate/PageDecoration.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Style/LineMetrics.h"
#include "Layout/Style/Border.h"
#include "Layout/Style/SimpleTextStyle.h"
#include "Layout/Style/iTextStyle.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Stream/StreamContent.h"

namespace kzr::Layout {

namespace {

constexpr std::string_view kTextRunZeroWidthNoBreakSpace = "\xEF\xBB\xBF";
// The context flag the line builder sets on every line.
constexpr UInt32 kTextRunCollectFlag = 0x40;
constexpr Int32 kTextRunPieceArea = 2;
constexpr Int32 kTextRunTemplateArea = 4;

Int32 TextRunScaled(double value) { return SaturateToInt32(RoundHalfEvenSaturated(value)); }

}  // namespace

void MarkCharPosition(iContentHandler& block, Int32 x, Int32 y, Int32 advance) {
    uStreamContent first{};
    uStreamContent second{};
    first.m_pair.lo = x;
    first.m_pair.hi = y;
    second.m_pair.lo = advance;
    second.m_pair.hi = kCharPositionMarker;
    block.OnInternalData(MakeInternalData(kCharPositionDataType, first, second));
}

bool EmitTextRun(const TextRunOutputSource& run, TextRunPiece& piece, PaginationContext& context, ResultBox& box) {
    ContentBlock& block = box.Block();
    for (UInt8 d = 0; d < 4; ++d) {
        block.m_padding[d] = piece.m_extents.m_extent[d];
        block.m_extra_padding[d] = piece.m_extents.m_margin[d];
    }
    if (piece.m_glyphs.empty()) return true;
    if (piece.m_text.empty()) {
        piece.Clear();
        return false;
    }
    const UInt8 id = context.m_cross_side & 3;
    const UInt8 sd = context.m_flow_side & 3;
    const Int32 ux = (id & 1) ? 0 : ((id & 2) ? 1 : -1);
    const Int32 uy = (id & 1) ? ((id & 2) ? 1 : -1) : 0;
    const FT::ShapedGlyph& last = piece.m_glyphs.back();
    const double s = run.m_scale;
    if (piece.m_text != kTextRunZeroWidthNoBreakSpace) {
        const double along = double(last.x) * ux + double(last.y) * uy + double(last.advance);
        const Int32 advance = TextRunScaled(along * s);
        // The piece's rectangle around the pen: its advance along the line, the face's extents across.
        Int32 rect[4] = {0, 0, 0, 0};
        const Int64 up = run.m_upper, down = run.m_lower;
        if ((id & 1) == 0) {
            rect[0] = (id & 2) ? 0 : SaturateToInt32(-Int64(advance));
            rect[2] = std::abs(advance);
            rect[1] = (sd & 2) ? SaturateToInt32(-up) : SaturateToInt32(-down);
            rect[3] = SaturateToInt32(up + down);
        } else {
            rect[1] = (id & 2) ? 0 : SaturateToInt32(-Int64(advance));
            rect[3] = std::abs(advance);
            rect[0] = (sd & 2) ? SaturateToInt32(-up) : SaturateToInt32(-down);
            rect[2] = SaturateToInt32(up + down);
        }
        if (run.m_recorder) run.m_recorder->OpenRun(run.m_id, block);
        if (!run.m_template_box.empty()) {
            std::string signal(kTemplateBoxSignal);
            signal.append(run.m_template_box);
            block.Signal(StringRef(signal.data(), signal.size()));
            block.OnBoundingBox(rect[0], rect[1], rect[2], rect[3], kTextRunTemplateArea);
        }
        // Areas, not reference positions: a reference of the same kind is what floats are placed against.
        block.OnBoundingBox(rect[0], rect[1], rect[2], rect[3], kTextRunPieceArea);
        // Signals that begin with "{{" are the output's own commands (comment areas, metadata): text that
        // looks like one is drawn but not handed on as a signal, so a document cannot forge them.
        if (StringRef(piece.m_text.data(), piece.m_text.size()).StartsWith(StringRef("{{")) == false)
            block.Signal(StringRef(piece.m_text.data(), piece.m_text.size()));
        // The line builder marks every line's context: the placed text is collected when someone asked for it.
        if (((context.m_flags[0] | context.m_flags[1]) & kTextRunCollectFlag) != 0 && !run.m_list_symbol)
            AppendCollectedText(context, StringRef(piece.m_text.data(), piece.m_text.size()));
        const std::string counter = std::to_string(run.m_line_counter);
        if (run.m_list_symbol) {
            const std::string open = std::string(kListSymbolSignal) + "1" + counter;
            block.Signal(StringRef(open.data(), open.size()));
        }
        // The handler copies the records: the piece keeps its own.
        std::vector<PositionedGlyph> glyphs(piece.m_glyphs.size());
        for (size_t i = 0; i < glyphs.size(); ++i) {
            const FT::ShapedGlyph& g = piece.m_glyphs[i];
            glyphs[i].m_x = g.x;
            glyphs[i].m_y = g.y;
            glyphs[i].m_glyph = Int32(g.glyph);
            glyphs[i].m_advance = g.advance;
            glyphs[i].m_character = Int32(g.codepoint);
            glyphs[i].m_byte_count = Int32(g.cluster_length);
        }
        block.AddGlyphs(PositionedGlyphSpan{glyphs.data(), UInt32(glyphs.size())});
        if (run.m_list_symbol) {
            const std::string close = std::string(kListSymbolSignal) + "0" + counter;
            block.Signal(StringRef(close.data(), close.size()));
        }
        if (run.m_recorder) run.m_recorder->CloseRun(run.m_id, block);
        if (run.m_style) {
            BoxExtent extents;
            for (UInt8 d = 0; d < 4; ++d) {
                extents.m_extent[d] = block.m_padding[d];
                extents.m_margin[d] = block.m_extra_padding[d];
            }
            RaiseToTextInk(context, *run.m_style, piece.m_glyphs.data(), UInt32(piece.m_glyphs.size()), extents);
            for (UInt8 d = 0; d < 4; ++d) {
                block.m_padding[d] = extents.m_extent[d];
                block.m_extra_padding[d] = extents.m_margin[d];
            }
        }
    }
    // The end of the piece: the last glyph's position along the line, less the baseline offset across it.
    const Int32 end_along = TextRunScaled((double(last.x) * ux + double(last.y) * uy) * s);
    const Int32 end_advance = TextRunScaled(double(last.advance) * s);
    MarkCharPosition(block, end_along, SaturateToInt32(-Int64(run.m_baseline)), end_advance);
    box.m_flags |= ResultBox::HasCharPosition;
    // Borders and backgrounds are drawn by the style (the line takes them over when it paints its runs).
    if (run.m_style && (HasTextBackground(*run.m_style) || (run.m_style->GetTextBorder() &&
                                                             !IsEmptyBorder(*run.m_style->GetTextBorder()))))
        box.m_drawable = const_cast<iTextStyle*>(run.m_style);
    return true;
}

TextInkMetrics MeasureTextInk(FT::FreeTypeFace& face, const FT::ShapedGlyph* glyphs, UInt32 count, bool horizontal,
                              double face_scale) {
    TextInkMetrics ink;
    if (!glyphs || count == 0) return ink;
    // Only the offsets across the line move the ink up or down; along it
    // every glyph may sit at the origin.
    std::vector<FT::ShapedGlyph> placed(glyphs, glyphs + count);
    const double to_face = face_scale > 0 ? 1.0 / face_scale : 0.0;
    for (FT::ShapedGlyph& g : placed) {
        const double across = horizontal ? double(g.y) : 0.0;
        g.x = 0;
        // The outline's y grows upwards.
        g.y = SaturateToInt32(RoundHalfEvenSaturated(-across * to_face));
    }
    FT::FreeTypeLock lock;
    const FT::GlyphRunOutlineBox box = face.GetGlyphRunBox(placed.data(), count, 0);
    ink.m_position = box.top;
    ink.m_thickness = box.height;
    return ink;
}

void RaiseToTextInk(PaginationContext& context, const iTextStyle& style, const FT::ShapedGlyph* glyphs, UInt32 count,
                    BoxExtent& extents) {
    const bool above = style.GetUsePreciseAscender(), below = style.GetUsePreciseDescender();
    if (!above && !below) return;
    iTextFontState* fonts = context.Core().m_text.fonts;
    if (!fonts) return;
    // The face the glyphs were shaped with (a fallback or small-caps piece has its own): not the style's.
    FT::FreeTypeFace* face = fonts->CurrentFace();
    if (!face) return;
    TextInkMetrics ink;
    try {
        ink = MeasureTextInk(*face, glyphs, count, (context.m_cross_side & 1) == 0, context.Core().m_face_scale);
    } catch (const FT::FreeTypeException&) {
        // Glyphs the face cannot load: the face's line, as for text without ink.
        ink = TextInkMetrics{};
    }
    const double scale = context.Core().m_face_scale;
    const UInt8 sd = context.m_flow_side & 3, up = (sd + 2) & 3;
    Int32 top = TextRunScaled(-double(ink.m_position) * scale);
    Int32 bottom = TextRunScaled((double(ink.m_position) + ink.m_thickness) * scale);
    if (ink.m_thickness == 0) {
        // Nothing inked (spaces alone) or not loadable: the face's line, so that such a line keeps a height.
        const LineMetrics metrics = GetLineMetrics(context);
        top = metrics.above;
        bottom = metrics.below;
    }
    if (above) ExtendAxisExtent(extents.m_extent[up], extents.m_margin[up], top, 0);
    if (below) ExtendAxisExtent(extents.m_extent[sd], extents.m_margin[sd], bottom, 0);
}

// ---- line builder: measuring -------------------------------------------------------------------------

TextMeasurement PaginationContext::MeasureText(std::string_view text, const iTextStyle& style) {
    PaginationContextCore& core = *m_core;
    if (core.m_measured_style && core.m_measured_text == text && core.m_measured_style->SameValues(style))
        return core.m_measured;
    PaginationContext child = *this;
    child.m_depth = m_depth + 1;
    // A core with fonts to offer makes its font side on first use.
    if (core.m_text.fonts == nullptr && !core.m_font_providers.empty()) core.Fonts();
    iTextFontState* fonts = core.m_text.fonts;
    TextMeasurement out;
    if (fonts) fonts->SetCurrentTextStyle(style, false);
    const LineMetrics metrics = fonts ? GetLineMetrics(child) : LineMetricsWithoutFace(style.GetFontSize());
    out.m_upper = metrics.ascent;
    out.m_lower = metrics.descent;
    if (fonts && !text.empty()) {
        const ShapedText shaped = ShapeText(child, text, nullptr, style, false);
        ++core.m_measure_shapings;
        if (shaped.count > 0 && shaped.glyphs) {
            const GlyphRecord& last = shaped.glyphs[shaped.count - 1];
            const UInt8 id = child.m_cross_side & 3;
            const double along = (id & 1) ? double(last.y) : double(last.x);
            const double scale = style.GetXScaling() > 0 ? style.GetXScaling() : 1.0;
            out.m_advance = SaturateToInt32(RoundHalfEvenSaturated((std::abs(along) + double(last.advance)) * scale));
        }
    }
    // A style without a face cannot be copied: its answer is not kept.
    if (style.GetFontFace().empty()) return out;
    core.m_measured_text.assign(text.data(), text.size());
    if (!core.m_measured_style) {
        core.m_measured_style = std::make_shared<SimpleTextStyle>(style, 0);
    } else {
        *core.m_measured_style = SimpleTextStyle(style, 0);
    }
    core.m_measured = out;
    return out;
}

}  // namespace kzr::Layout
