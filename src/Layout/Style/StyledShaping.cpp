/*
 * Shapes text in a given style at a pen position and draws the break marker with its optional
 * label. ShapeStyledText shapes the whole text with the current face first and goes segment by
 * segment through fallback faces only when characters are uncovered and the caller allows it. The
 * font state and the glyph buffers are shared through the context's m_text, so a shaping result
 * can point into a buffer that later shaping reuses. DrawBreakMarker measures its label through
 * ShapeStyledText, then lays it out as a run of its own and puts the earlier text style back.
 * Lengths are in units of 1/40 pt.
 */
#include "Layout/Style/StyledShaping.h"

#include <algorithm>
#include <cmath>

#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "FontSupport/FreeTypeFace.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/MutableTextRun.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/RunTextBuffer.h"
#include "Layout/Model/TextRunPlacer.h"
#include "Layout/Model/TextShaping.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Style/LineMetrics.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {

FeatureMask StyleFeatureMask(const iTextStyle& style, Int32 layout_mode) {
    FeatureMask mask;
    if (layout_mode == 1) {
        for (UInt32 f : {e_feature_kern, e_feature_liga, e_feature_dlig, e_feature_calt, e_feature_clig,
                         e_feature_hlig})
            mask.Disable(f);
    }
    // The style's own switches come after the mode's and name the same features except calt, which
    // only the mode touches here.
    mask.Disable(e_feature_smcp);
    auto set = [&mask](UInt32 feature, bool on) {
        if (on) mask.Enable(feature);
        else mask.Disable(feature);
    };
    set(e_feature_liga, style.GetStandardLigatures());
    set(e_feature_hlig, style.GetHistoricalLigatures());
    set(e_feature_clig, style.GetContextualLigatures());
    set(e_feature_dlig, style.GetDiscretionaryLigatures());
    set(e_feature_kern, style.GetKerning());
    return mask;
}

// The marker is 4.5 pt wide plus the label, or min_width_pt when that is more. With no minimum, a
// 10 pt label gives 14.5 pt, so 580 units, and no label gives 180.
Int32 BreakMarkerWidth(double label_pt, bool has_label, double min_width_pt) {
    const double e = has_label ? 4.5 + label_pt : 4.5;
    const double w = std::max(min_width_pt, e);
    const double units = std::nearbyint(40.0 * w);
    // A width from untrusted sizes is kept inside the layout's range.
    return static_cast<Int32>(std::clamp(units, 0.0, 2147483647.0));
}

// A super- or subscript shift comes from the font state and is 0 without one. The style's
// adjustment is subtracted, so 2 pt takes 80 units off y.
IntVec2 BaselineOffset(PaginationContext& context, const iTextStyle& style) {
    iTextFontState* fonts = context.Core().m_text.fonts;
    Int64 shift = 0;
    if (fonts && (style.GetSuperScript() || style.GetSubScript())) {
        // The shift is limited by the current face's line metrics: take them now.
        GetLineMetrics(context);
        shift = fonts->SuperSubscriptShift();
    }
    const Int64 adjust = RoundHalfEvenSaturated(style.GetVerticalPositionAdjustment() * 40.0);
    IntVec2 offset;
    offset.y = SaturateToInt32(shift - adjust);
    return offset;
}

namespace {

// Moves only the glyphs from index `from` on, so that segments already placed stay put. The sums
// are made in 64 bits before they are saturated.
void StyledShiftGlyphs(std::vector<GlyphRecord>& glyphs, std::size_t from, Int64 dx, Int64 dy) {
    for (std::size_t i = from; i < glyphs.size(); ++i) {
        glyphs[i].x = SaturateToInt32(glyphs[i].x + dx);
        glyphs[i].y = SaturateToInt32(glyphs[i].y + dy);
    }
}

}  // namespace

ShapedText ShapeStyledText(PaginationContext& context, std::string_view text, const iTextStyle& style, Int32 pen,
                           bool allow_fallback, bool keep_positions) {
    TextPlacementScratch& scratch = context.Core().m_text;
    // A text that is just U+FEFF is shaped without a face and gets neither the pen nor the
    // baseline offset.
    if (text == "\xEF\xBB\xBF") return ShapeText(context, text, nullptr, style, false);
    const UInt32 dir = LineDirectionOf(context.m_cross_side);
    const IntVec2 base = BaselineOffset(context, style);
    // The pen runs along the line's direction, while the baseline offset is added in plain x and
    // y.
    const Int64 origin_x = Int64(pen) * DirectionX(dir) + base.x;
    const Int64 origin_y = Int64(pen) * DirectionY(dir) + base.y;
    iTextFontState* fonts = scratch.fonts;
    FT::FreeTypeFace* current = fonts ? fonts->CurrentFace() : nullptr;

    const auto shape_with = [&](FT::FreeTypeFace* face, std::string_view piece) {
        return ShapeText(context, piece, face, style, false);
    };
    if (!current) return shape_with(nullptr, text);
    const ShapedText whole = shape_with(current, text);
    if (!whole.uncovered || !allow_fallback) {
        // With nothing to shift, the glyphs are returned where they are and no copy is made.
        if (origin_x == 0 && origin_y == 0) return whole;
        std::vector<GlyphRecord>& out = scratch.shaping.glyphs;
        // The glyphs may already lie in this buffer; assigning a vector from its own elements is
        // not allowed, so the copy is made only when they lie elsewhere.
        if (whole.glyphs != out.data()) out.assign(whole.glyphs, whole.glyphs + whole.count);
        StyledShiftGlyphs(out, 0, origin_x, origin_y);
        ShapedText moved = whole;
        moved.glyphs = out.data();
        moved.shared = true;
        return moved;
    }

    // Segment by segment, each with a face that has its characters.
    std::vector<GlyphRecord> local;
    // The start of the next segment, moved on by each flush when keep_positions is false.
    Int64 run_x = origin_x, run_y = origin_y;
    FT::FreeTypeFace* segment_face = current;
    std::size_t segment_start = 0;
    char direction = whole.direction;
    bool other_face = false;
    // Shapes the text from segment_start up to `end` with segment_face and appends its glyphs to
    // `local`. An empty segment is skipped, as happens when the very first character is missing
    // from the current face.
    const auto flush = [&](std::size_t end) {
        if (end <= segment_start) return;
        if (segment_face != current) other_face = true;
        const ShapedText part = shape_with(segment_face, text.substr(segment_start, end - segment_start));
        const std::size_t first = local.size();
        Int64 advance_before = 0;
        for (const GlyphRecord& g : local) advance_before += g.advance;
        local.insert(local.end(), part.glyphs, part.glyphs + part.count);
        // Either way a segment starts at the origin plus the advances of the segments before it:
        // after segments of 400 and 300 units, the third starts 700 units along the line.
        if (keep_positions) {
            StyledShiftGlyphs(local, first, origin_x + advance_before * DirectionX(dir),
                              origin_y + advance_before * DirectionY(dir));
        } else {
            StyledShiftGlyphs(local, first, run_x, run_y);
            Int64 along = 0;
            for (std::size_t i = first; i < local.size(); ++i) along += local[i].advance;
            run_x += along * DirectionX(dir);
            run_y += along * DirectionY(dir);
        }
        segment_start = end;
    };
    for (std::size_t at = 0; at < text.size();) {
        std::size_t used = 0;
        const UInt32 c = DecodeOrReplace(text, at, used);
        // A face is kept as long as it has the characters. If the current face has A and B but not
        // the omega in "AωB", and the fallback has both omega and B, the segments are "A" and
        // "ωB".
        if (!segment_face->HasCodepoint(c)) {
            // The text so far must be shaped before segment_face changes, because flush reads it.
            flush(at);
            if (current->HasCodepoint(c)) {
                segment_face = current;
            } else if (FT::FreeTypeFace* fallback = fonts->FallbackFaceFor(style, c)) {
                // When no fallback is found either, the face stays as it was and the character is
                // shaped with it. `fonts` is not null here, since `current` came from it.
                segment_face = fallback;
            }
        }
        at += used;
    }
    // The loop flushes only at a missing character, so the last segment is still open here.
    flush(text.size());
    std::vector<GlyphRecord>& out = scratch.shaping.glyphs;
    out = std::move(local);
    // Copied from `out`, because `local` has been moved from.
    scratch.last_shaping.assign(out.begin(), out.end());
    ShapedText result;
    result.text = text;
    result.glyphs = out.data();
    result.count = static_cast<UInt32>(out.size());
    result.direction = direction;
    // Tells that the current face lacked characters, even if a fallback had them; `fallback` tells
    // whether a segment really used another face.
    result.uncovered = true;
    result.shared = true;
    result.fallback = other_face;
    return result;
}

namespace {

// A break label is laid out in at most 250 pt of line.
constexpr Int32 kBreakLabelRoom = 10000;
// The line's queued spacing and ellipsis are the line's own, not the label's.
constexpr UInt32 kBreakLabelLineBits = 0x40000u | 0x8000000u;

// The label as a run of the mark's style, laid out aside in a copy of the line's context whose room along
// the line is 250 pt, and replayed into the box's block at its current point. The copy takes nothing of the line:
// no queued spacing, no ellipsis, and its extents stay the line's.
void LayOutBreakLabel(std::string_view label, const iTextStyle& style, PaginationContext& context, ResultBox& box) {
    if (!box.m_stream) return;
    const RunTextBufferRef buffer = RunTextBuffer::Make(label);
    MutableTextRun* run = MutableTextRun::MakeForText(context, nullptr, nullptr, &style, nullptr, buffer, buffer->Text());
    if (!run) return;
    PaginationContext label_context = context;
    label_context.m_depth = context.m_depth + 1;
    const UInt32 line_dir = LineDirectionOf(context.m_cross_side);
    // Directions are numbered 0 to 3, with opposites two apart: 3 gives 5 & 3, which is 1.
    const UInt32 opposite = (line_dir + 2) & 3;
    label_context.m_available.m_extent[line_dir] = kBreakLabelRoom;
    label_context.m_available.m_extent[opposite] = 0;
    label_context.m_available.m_margin[line_dir] = 0;
    label_context.m_available.m_margin[opposite] = 0;
    for (UInt32& flags : label_context.m_flags) flags &= ~UInt32(kBreakLabelLineBits);
    NullContentStream aside_sink;
    ResultBox aside;
    aside.InitRoot(*box.m_stream, &aside_sink);
    run->PlaceOnLine(label_context, aside, nullptr);
    if (aside.IsValid()) {
        CollectedRecords records;
        aside.Block().CollectContent(records);
        // The records go into the box before the aside content is finalized and released.
        box.Block().AddElements(ElementSpan{records.data(), records.size()});
        aside.FinalizeContent(false);
        aside.ReleaseContent();
    }
    // The run points at the caller's style: it goes now, not at the next sweep.
    run->DestroySelf();
}

}  // namespace

Int32 DrawBreakMarker(std::string_view label, PaginationContext& context, ResultBox& box, double min_width_pt) {
    SimpleParagraphStyle style;
    style.SetFontFace("Arial");
    style.SetFontSize(6);
    double label_pt = 0;
    Int32 b = 0;
    TextPlacementScratch& scratch = context.Core().m_text;
    // Remembered so that the font state can return to it once the local style is done with.
    const iTextStyle* previous = scratch.fonts ? scratch.fonts->CurrentStyle() : nullptr;
    if (!label.empty()) {
        if (scratch.fonts) scratch.fonts->SetCurrentTextStyle(style, false);
        const ShapedText shaped = ShapeStyledText(context, label, style, 0, true, false);
        // Taken from the glyphs at once, before the label's layout shapes again.
        b = TotalAdvance(shaped.glyphs, shaped.count, 1.0);
        label_pt = b / 40.0;
    }
    const double w = std::max(min_width_pt, label.empty() ? 4.5 : 4.5 + label_pt);
    // Half of the room the label leaves. A 10 pt label with no minimum leaves 4.5 pt, so d is 90
    // and b is 400; with a minimum of 20 pt, d is 200.
    const Int32 d = RoundHalfEvenSaturated(0.5 * (w - label_pt) * 40.0);
    // Without valid content nothing is drawn, but the width is still returned.
    if (box.m_content.IsValid()) {
        ContentBlock& block = box.Block();
        block.MoveTo(d, 0);
        // The label is replayed at the block's current point, so the move to d has to come first.
        if (!label.empty()) LayOutBreakLabel(label, style, context, box);
        const Int32 dash[2] = {30, 30};
        block.SetLineWidth(30);
        block.SetStrokeColor(0xFF000000u);
        block.SetLineEndCap(2);
        block.SetLineStartCap(2);
        block.SetDash(dash, 2);
        block.MoveTo(-d, -60);
        block.LineTo(d, 0);
        block.ClosePath();
        block.MoveTo(b, 0);
        block.LineTo(d, 0);
        block.ClosePath();
        block.MoveTo(0, 60);
    }
    if (previous && scratch.fonts) scratch.fonts->SetCurrentTextStyle(*previous, false);
    // Uses the same width rule as w above; the two must change together, or the marker drawn no
    // longer fits the width returned.
    return BreakMarkerWidth(label_pt, !label.empty(), min_width_pt);
}

}  // namespace kzr::Layout
