/*
 * Finishes a paragraph after its lines have been placed: it sets the result flags, adds the space
 * after, fills the box that draws background and borders, and settles the extents and margins.
 * FinishParagraphBlock works on a local copy of the block extent and stores it back before each of
 * its two exits. The step order matters, because the extent is widened to size the drawn box and
 * then put back before the space after is added. Sums are done in 64 bits and clamped to Int32
 * when stored.
 */
#include "Layout/Model/ParagraphBlock.h"

#include <algorithm>
#include <cstdlib>

#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/MutableParagraph.h"
#include "Layout/Model/RunPlacementState.h"
#include "Layout/Paginate/LineBuilder.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Style/LineMetrics.h"
#include "Layout/Style/SimpleParagraphStyle.h"

namespace kzr::Layout {

// Width a border takes up when drawn, as a multiple of its thickness chosen by style. With
// thickness 20, style 2 gives 100, style 10 gives 30 and a style not listed gives 20. The 64-bit
// copy keeps the multiplication from overflowing before the clamp.
Int32 BorderDrawnWidth(const iBorder& border) {
    const Int64 t = border.GetThickness();
    switch (border.GetStyle()) {
        case 1:
        case 15: return SaturateToInt32(3 * t);
        case 2: return SaturateToInt32(5 * t);
        case 10:
        case 11: return RoundHalfEvenSaturated(1.5 * double(t));
        case 12:
        case 13:
        case 14: return SaturateToInt32(2 * t);
        default: return SaturateToInt32(t);
    }
}

namespace {

// The top byte is the alpha: 0x00FFFFFF counts as invisible and 0x01000000 as visible.
bool BlockColourVisible(UInt32 argb) { return (argb >> 24) != 0; }

// 40 layout units make a point, so an indent of 36 points becomes 1440.
Int32 BlockPointsToUnits(double points) { return RoundHalfEvenSaturated(points * 40.0); }

bool BlockSidesThick(const iBoxBorder& border) {
    return border.GetSideThickness(eLeftDir) > 0 || border.GetSideThickness(eRightDir) > 0;
}

// Left and right sides with the same values as another border's.
bool BlockSameSides(const iBoxBorder& a, const iBoxBorder& b) {
    return a.GetSide(eLeftDir).SameValues(b.GetSide(eLeftDir)) &&
           a.GetSide(eRightDir).SameValues(b.GetSide(eRightDir));
}

void BlockAddOffset(iBoxBorder& border, UInt8 side, Int64 amount) {
    border.SetSideOffset(side, SaturateToInt32(border.GetSideOffset(side) + amount));
}


}  // namespace

void FinishParagraphBlock(MutableParagraph& paragraph, PaginationContext& context, ResultBox& result) {
    const iParagraphStyle* style = paragraph.Style();
    // Masking keeps the side numbers within 0 to 3, the range of the four-sided arrays they index.
    const UInt8 s = context.m_flow_side & 3;
    const UInt8 l = context.m_cross_side & 3;
    const UInt8 l2 = Opposite(l);
    const UInt32 any_flags = context.m_flags[0] | context.m_flags[1];
    const Int32 mode = PlacementLayoutMode(context);
    const ParagraphLineValues& values = paragraph.LineValues();
    BoxExtent K = result.BlockExtent();

    // 1. The block shift moves the content back along the stacking direction.
    if (values.m_block_shift != 0) {
        // Widened before negation, so the smallest Int32 shift does not overflow. What one side
        // gains its opposite loses: a dy of -100 takes 100 from the down extent and adds 100 to
        // the up extent, so the sum is unchanged unless a side saturates.
        const Int64 dx = -Int64(values.m_block_shift) * DirectionX(s);
        const Int64 dy = -Int64(values.m_block_shift) * DirectionY(s);
        K.m_extent[eRightDir] = SaturateToInt32(K.m_extent[eRightDir] + dx);
        K.m_extent[eLeftDir] = SaturateToInt32(K.m_extent[eLeftDir] - dx);
        K.m_extent[eDownDir] = SaturateToInt32(K.m_extent[eDownDir] + dy);
        K.m_extent[eUpDir] = SaturateToInt32(K.m_extent[eUpDir] - dy);
    }

    const LineBuilder* builder = paragraph.Builder();
    const iConstElement* next = paragraph.Next();
    // Here the flags are assigned, not merged, so earlier ones are replaced, except when the
    // result is overstacked and bit 0x4 is set. The branches for placed lines add their flag to
    // those already there.
    if (values.m_lines_placed == 0) {
        // 2. Nothing placed.
        if (!(result.m_overstack && (any_flags & 0x4u)))
            result.m_flags = (paragraph.IsContinued() && (any_flags & 0x100u)) ? UInt32(ResultBox::CouldNotPlace)
                                                                               : UInt32(ResultBox::NoContent);
    } else if (!style) {
        // Without a style there is no space after, but the lines count:
        // a section's first page is told by them.
        result.m_flags |= ResultBox::PlacedLine;
    } else {
        // 3. The space after.
        result.m_flags |= ResultBox::PlacedLine;
        const iBoxBorder& borders = style->GetBorders();
        Int64 a = borders.GetSideOffset(eDownDir);
        const bool automatic = style->GetSpaceAfterAuto();
        // Automatic spacing after the last paragraph adds nothing, leaving the border's own down
        // offset. Otherwise the style computes the amount from 14.0 when automatic and from the
        // line height when not.
        if (!(automatic && !next)) a += style->GetEffectiveSpaceAfter(automatic ? 14.0 : paragraph.LineHeight());

        // 4. The block spans the context's room along the line, less the indents.
        const BoxExtent saved = K;
        for (UInt8 d : {l, l2}) {
            K.m_margin[d] = SaturateToInt32(Int64(K.m_margin[d]) - std::max(K.m_margin[d], context.m_available.m_margin[d]));
            K.m_extent[d] = context.m_available.m_extent[d];
        }
        K.m_extent[l] = SaturateToInt32(Int64(K.m_extent[l]) - BlockPointsToUnits(style->GetEndIndent()));
        K.m_extent[l2] = SaturateToInt32(Int64(K.m_extent[l2]) - BlockPointsToUnits(style->GetStartIndent()));
        const Int32 text_indent = BlockPointsToUnits(style->GetEffectiveTextIndent());
        // A negative text indent reaches out past the start indent, so subtracting it widens that
        // side: -720 units add 720.
        if (text_indent < 0) K.m_extent[l2] = SaturateToInt32(Int64(K.m_extent[l2]) - Int64(text_indent));

        // 5. The drawn box.
        SimpleDrawnBox& box = paragraph.DrawnBox();
        box.CopyFrom(borders);
        box.SetBackground(style->GetBackground());
        // A reference into the box, so each later write to `rect` changes what is drawn. It is
        // filled from the widened extents, not from the measured ones.
        PaddingX4& rect = box.Rectangle();
        for (UInt8 d = 0; d < 4; ++d) rect[d] = K.m_extent[d];
        if (mode == 1 && (BlockColourVisible(box.GetBackground()) || BlockColourVisible(box.GetSideColor(eLeftDir)) ||
                          BlockColourVisible(box.GetSideColor(eRightDir)))) {
            // 60 units are 1.5 points at 40 units a point, added on both sides to whatever offset
            // the copied border has.
            BlockAddOffset(box, eLeftDir, 60);
            BlockAddOffset(box, eRightDir, 60);
        }

        // 6. Side borders of a line-height mode 2 paragraph start at its text
        // unless they continue the preceding paragraph's.
        if (style->GetLineHeightMode() == 2 && BlockSidesThick(box)) {
            const iParagraphStyle* before = paragraph.PrecedingStyle();
            if (!(before && BlockSameSides(before->GetBorders(), box))) rect[eUpDir] = GetLineMetrics(context).above;
        }

        // 7. Joins with what follows.
        const iConstElement* sibling = paragraph.GetSource() ? paragraph.GetSource()->iContentElement::Next() : nullptr;
        // `sibling` comes from the source element and is also null when the paragraph has no
        // source. It is a separate question from `next`, which governs the space after.
        if (!sibling) {
            if ((context.m_flags[1] & 0x04000000u) &&
                (BlockColourVisible(box.GetSideColor(eDownDir)) || BlockColourVisible(box.GetSideColor(eLeftDir)) ||
                 BlockColourVisible(box.GetSideColor(eRightDir)))) {
                box.SetSideOffset(eLeftDir, 0);
                box.SetSideOffset(eRightDir, 0);
                // The box is stretched to the available down extent less its present height, and
                // the maximum means it never shrinks. With 5000 available, up 200 and down 800,
                // reach is 4000 and becomes the new down extent.
                const Int64 reach = Int64(context.m_available.m_extent[eDownDir]) -
                                    std::llabs(Int64(rect[eUpDir]) + rect[eDownDir]);
                rect[eDownDir] = SaturateToInt32(std::max<Int64>(rect[eDownDir], reach));
            }
        } else if (sibling->IsKind(TypeId::kParagraph)) {
            const auto* next_paragraph = static_cast<const SimpleParagraph*>(sibling);
            const iParagraphStyle* next_style = next_paragraph->GetStyleHandle().ParagraphStyle();
            if (next_style) {
                const bool same_background = BlockColourVisible(next_style->GetBackground()) &&
                                             next_style->GetStartIndent() == style->GetStartIndent();
                const bool same_sides = BlockSidesThick(box) && BlockSameSides(box, next_style->GetBorders());
                // Extending the box by the space after closes the gap to the next paragraph's box.
                // `a` is still the full amount here, before step 9 limits it.
                if (same_background || same_sides) rect[eDownDir] = SaturateToInt32(rect[eDownDir] + a);
            }
        }

        // 8.
        result.m_drawable = &box;
        // The widened extents served the drawn box alone; the margins below build on the measured
        // block. The result keeps a pointer to the box rather than a copy, so the box must outlive
        // its use through the result.
        K = saved;

        // 9. The space after goes into the margin once the paragraph ends.
        if (!builder || !builder->HasContentLeft()) {
            // A paragraph with content left gets no space after on this piece; a missing builder
            // counts as finished. A visible background or bottom border sets a minimum of its
            // offset plus half its drawn width: offset 20 and width 50 give at least 45.
            if (BlockColourVisible(box.GetBackground()) || BlockColourVisible(box.GetSideColor(eDownDir)))
                a = std::max<Int64>(a, Int64(box.GetSideOffset(eDownDir)) + BorderDrawnWidth(box.GetSide(eDownDir)) / 2);
            if (!((context.m_flags[AxisOf(s)] & 0x1u) && next))
                a = std::min<Int64>(a, context.m_available.AxisAlignOffset(s, K));
            if (a > 0) K.m_margin[s] = SaturateToInt32(K.m_margin[s] + a);
        }

        // 10.
        if (Int64(K.m_extent[eLeftDir]) + K.m_extent[eRightDir] != 0)
            K.m_margin[l] = SaturateToInt32(Int64(K.m_margin[l]) + BlockPointsToUnits(style->GetEndIndent()));
    }

    // 11. A last paragraph too tall for the page in a header or footer.
    if (mode == 1 && !next && (any_flags & 0x400u) && !(any_flags & 0x8200u)) {
        // The height is doubled before the comparison, so the test trips once the block exceeds
        // half the page height. A sum of 6000 against a page height of 11000 gives 12000 and
        // reports 1000 as the excess.
        const Int64 h = 2 * (Int64(K.m_extent[eUpDir]) + K.m_extent[eDownDir] + K.m_margin[eUpDir] + K.m_margin[eDownDir]);
        const Int64 limit = context.Core().m_page_height;
        if (limit > 0 && h > limit) {
            // This exit skips step 12, so the extent has to be stored here as well.
            result.SetBlockExtent(K);
            result.SetCannotPlace({0, SaturateToInt32(h - limit)});
            return;
        }
    }

    // 12. The line extent becomes margin.
    if (!(paragraph.GetSource() && paragraph.GetSource()->IsMarkedParagraph())) {
        // The extent must be added to the margin before it is cleared. An extent of 4000 with a
        // margin of 200 leaves a margin of 4200 and no extent; the opposite side's extent is
        // dropped without being moved. Marked paragraphs keep both.
        K.m_margin[l] = SaturateToInt32(Int64(K.m_margin[l]) + K.m_extent[l]);
        K.m_extent[l] = 0;
        K.m_extent[l2] = 0;
    }
    result.SetBlockExtent(K);
}

}  // namespace kzr::Layout
