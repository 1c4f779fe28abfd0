/*
 * Builds working text runs from source runs and places them on lines span by span. A run holds a
 * view into a text buffer, and its state keeps the spans, a cursor over them, the pen and the
 * extents of the current line. Placement sets up directions and vertical metrics first, then moves
 * the cursor past each span that fits, and finally emits the collected glyphs. When text is left
 * over, the run names itself as the next element, and the cursor marks where the following line
 * resumes. Clones take the remaining text, sub-runs a byte range of it.
 */
#include "Layout/Model/MutableTextRun.h"

#include <algorithm>

#include "Common/Exception.h"
#include "Layout/Model/ParagraphBlock.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Model/TextShaping.h"
#include "Layout/Model/TextSignals.h"
#include "Layout/Model/WorkingElementFactory.h"
#include "Layout/Model/TextRunPlacer.h"
#include "Layout/Model/WorkingTextRuns.h"
#include "Layout/Paginate/LinePlacement.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Style/LineMetrics.h"
#include "Layout/Style/SimpleTextStyle.h"
#include "Layout/Style/SimpleParagraphStyle.h"

namespace kzr::Layout {

// Without a source the style stays null, which the measuring and placing code below has to allow
// for. The punctuation option is read once here; SetText later uses this stored value, not the
// context's.
MutableTextRun::MutableTextRun(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev,
                               SimpleTextRun* source)
    : COWElement<SimpleTextRun>(pool, context, prev, source),
      m_style(source ? source->GetTextStyle() : nullptr),
      m_east_asian_option(context.Core().m_text.east_asian_punctuation) {}

namespace {

MutableTextRun* TextRunSingle(PaginationContext& context, iMutableElement* prev, iConstElement* next,
                              SimpleTextRun* source) {
    return MakeWorkingElement<MutableTextRun>(context, prev, next, [](MutableTextRun&) {}, source);
}

bool TextRunIsLineBreakOnly(StringRef text) {
    const TextSignal signal = GetTextSignal(std::string_view(text.data(), text.size()));
    // The break has to take up the whole text: a break followed by a letter gives fewer signal
    // bytes than text bytes and is refused.
    return signal.kind == e_text_signal_new_line && signal.bytes == text.size();
}

bool TextRunSameStyle(const iTextStyle* a, const iTextStyle* b) {
    // Covers the same object as well as two null styles; a single null style is unequal to any
    // other.
    if (a == b) return true;
    return a && b && a->Equals(*b);
}

}  // namespace

const iParagraphStyle* LeafParagraphStyle(const iContentElement& leaf) {
    // Looks at the direct parent alone, so a leaf that sits inside another kind of element gets
    // null even when a paragraph lies further up.
    const auto* paragraph = dynamic_cast<const SimpleParagraph*>(leaf.GetParent());
    if (!paragraph) return nullptr;
    // The paragraph's own style first: its text style is rarely one.
    if (const iParagraphStyle* own = paragraph->GetStyleHandle().ParagraphStyle()) return own;
    const iTextStyle* style = paragraph->GetTextStyle();
    return style ? style->AsParagraphStyle() : nullptr;
}

MutableTextRun* MutableTextRun::Make(PaginationContext& context, iMutableElement* prev, SimpleTextRun* source) {
    // A null source is allowed and gives a run without text or paragraph style, linked to no
    // follower.
    MutableTextRun* run =
        TextRunSingle(context, prev, source ? source->Next() : nullptr, source);
    if (run && source) {
        const StringRef text = source->GetText();
        run->SetSharedText(RunTextBuffer::Make(std::string_view(text.data(), text.size())), {});
        // The view must point into the buffer the run holds, and that buffer is reachable only
        // after the call above has stored it; this second call widens the empty view to the whole
        // text.
        run->SetSharedText(run->State().Buffer(), run->State().Buffer()->Text());
        // The line's rules (an exact line height) come with the paragraph.
        run->m_paragraph_style = LeafParagraphStyle(*source);
    }
    return run;
}

namespace {

// Layout sees a run through its effective style (tracked-change marking,
// automatic colour). Text styles stay in the store for its whole life, so
// the pointer outlives the handle.
const iTextStyle* TextRunEffectiveStyle(const iTextRun& run, StyleHandle& holder) {
    const auto* simple = dynamic_cast<const SimpleTextRun*>(&run);
    // Other kinds of run have no style to resolve here and give their text style as it is; the
    // holder then stays empty.
    if (!simple) return run.GetTextStyle();
    holder = simple->ResolveRunStyle();
    return holder.TextStyle();
}

}  // namespace

// Joins neighbouring runs of equal effective style and link into one buffer, so that they are
// shaped as one text. "ab" and "cd" with the same style and link become "abcd"; a different link
// on the second run ends the group after "ab". Returns null for a null source, otherwise whatever
// BuildTextElements makes of the request.
iMutableElement* MutableTextRun::MakeGroup(PaginationContext& context, iMutableElement* prev,
                                           SimpleTextRun* source) {
    if (!source) return nullptr;
    RunTextBufferRef buffer = RunTextBuffer::Make();
    StyleHandle group_style;
    const iTextStyle* style = TextRunEffectiveStyle(*source, group_style);
    const StringRef first_link = source->GetHRef();
    // A copy of the first run's link, against which each later run with visible text is compared.
    std::string link(first_link.data(), first_link.size());
    const iConstElement* following = nullptr;
    const iTextRun* current = source;
    for (;;) {
        // A hidden run (hidden flags, or hidden in the context's view of
        // tracked changes) gives no text.
        const StringRef text = current->IsSkipped(&context) ? StringRef() : current->GetText();
        if (text.empty()) {
        } else if (style && style->GetAllCaps()) {
            // Capitals are written into the buffer itself, so later byte offsets count the
            // converted text, which can differ in length from the source's.
            buffer->Append(UpperCaseForStyle(std::string_view(text.data(), text.size())));
        } else {
            buffer->Append(std::string_view(text.data(), text.size()));
        }
        // On leaving the loop this is the first element the group did not take, or null at the end
        // of the chain; the built elements are linked in front of it.
        following = current->Next();
        const auto* next = following ? dynamic_cast<const iTextRun*>(following) : nullptr;
        if (!next) break;
        const StringRef next_text = next->GetText();
        // An empty or hidden run skips the tests and is passed over, so it does not part its
        // neighbours: "ab", a hidden run and "cd" can still form "abcd".
        if (!next_text.empty() && !next->IsSkipped(&context)) {
            const StringRef next_link = next->GetHRef();
            // The sum is taken in 64 bits so that two large sizes cannot wrap round, and it has to
            // stay strictly below the buffer's room.
            bool joins = UInt64(buffer->Size()) + next_text.size() < buffer->Room() &&
                         std::string_view(next_link.data(), next_link.size()) == link;
            if (joins) {
                // The cheaper size and link tests come first; a style is resolved only for a run
                // that passed them.
                StyleHandle next_style;
                joins = TextRunSameStyle(TextRunEffectiveStyle(*next, next_style), style);
            }
            if (!TextRunIsLineBreakOnly(next_text)) link.assign(next_link.data(), next_link.size());
            if (!joins) break;
        }
        current = next;
        following = nullptr;
    }
    TextElementRequest request;
    // The request carries the buffer together with the view into it, so the text stays valid while
    // the elements are built.
    request.buffer = buffer;
    request.text = buffer->Text();
    request.following = const_cast<iConstElement*>(following);
    request.style = style;
    request.paragraph_style = LeafParagraphStyle(*source);
    request.prev = prev;
    request.source = source;
    // Mathematical text maps its letters itself and takes no fallback face.
    const Int32 text_class = style ? style->GetTextClass() : 0;
    // A missing style counts as class 0 and so allows fallback; classes 3 to 8 refuse it.
    request.fallback_allowed = text_class < 3 || text_class > 8;
    // Points into the first run's own link, not into the local copy, which ends with this method.
    request.link_target = std::string_view(first_link.data(), first_link.size());
    return BuildTextElements(context, request);
}

MutableTextRun* MutableTextRun::MakeForText(PaginationContext& context, iMutableElement* prev, iConstElement* next,
                                            const iTextStyle* style, const iParagraphStyle* paragraph_style,
                                            RunTextBufferRef buffer, std::string_view text,
                                            SimpleTextRun* source) {
    MutableTextRun* run = TextRunSingle(context, prev, next, source);
    if (!run) return nullptr;
    // Replaces the style the constructor took from the source, so a piece can have a style of its
    // own, for instance another face. The text should be a view into the buffer passed with it.
    run->m_style = style;
    run->m_paragraph_style = paragraph_style;
    run->SetSharedText(std::move(buffer), text);
    return run;
}

namespace {

// What a continuation or a part of a run takes over from it.
void CopyRunFields(const MutableTextRun& from, MutableTextRun& to, const iTextStyle* style,
                   const iParagraphStyle* paragraph_style) {
    // Direction and text are left out on purpose of the signature: each caller sets them itself
    // after this, since they differ between a continuation and a part.
    to.SetResolvedStyle(style);
    to.SetParagraphStyle(paragraph_style);
    to.SetLinkTarget(from.LinkTarget());
    to.SetNameList(from.NameList());
    to.SetCarriedText(from.CarriedText());
    to.SetNominalSize(from.NominalSize());
    to.SetBuilderValue(from.BuilderValue());
    to.State().SetEastAsian(from.State().EastAsian());
    to.State().SetHyphenRule(from.State().Rules().hyphen_rule);
}

}  // namespace

iMutableElement* MutableTextRun::Clone(PaginationContext& context, iMutableElement* prev) {
    return CloneWithSize(context, prev).first;
}

std::pair<MutableTextRun*, double> MutableTextRun::CloneWithSize(PaginationContext& context, iMutableElement* prev) {
    MutableTextRun* copy = TextRunSingle(context, prev, nullptr, m_source);
    // The nominal size is returned even when no copy could be made, so the caller must test the
    // pointer, not the number.
    if (!copy) return {nullptr, m_nominal_size};
    CopyRunFields(*this, *copy, m_style, m_paragraph_style);
    copy->SetReversed(m_reversed);
    // Shares the buffer and narrows the view to what placement has not used yet, which makes the
    // copy a continuation and not a second full run. The reading direction decides which end of
    // the text remains.
    copy->SetSharedText(m_state.Buffer(), m_state.RemainingText(m_state.Text(), m_reversed));
    // The alive and destroyed marks describe the old object's lifetime; carried over, they would
    // make the new copy look marked or already destroyed.
    copy->SetStateBits(GetState() & ~UInt32(e_mutable_alive_mark | e_mutable_destroyed));
    return {copy, m_nominal_size};
}

// Makes a run over part of this run's text. Offset and count are bytes into the current view, not
// into the whole buffer, and the caller has to cut at character boundaries.
MutableTextRun* MutableTextRun::MakeSubRun(PaginationContext& context, iMutableElement* prev, UInt32 offset,
                                           UInt32 count, bool reversed) {
    MutableTextRun* part = TextRunSingle(context, prev, nullptr, m_source);
    if (!part) return nullptr;
    CopyRunFields(*this, *part, m_style, m_paragraph_style);
    const std::string_view text = m_state.Text();
    // Both values are clamped, as substr throws for an offset past the end. With 5 bytes of text,
    // offset 3 and count 10 give the last 2 bytes, and offset 9 gives an empty part.
    const std::size_t at = std::min<std::size_t>(offset, text.size());
    part->SetReversed(reversed);
    part->SetSharedText(m_state.Buffer(), text.substr(at, std::min<std::size_t>(count, text.size() - at)));
    return part;
}

void MutableTextRun::SetText(std::string_view text, bool reversed) {
    RunTextBufferRef buffer = RunTextBuffer::Make(text);
    // Taken before the buffer is moved from: inside the call below, the order in which the two
    // arguments are evaluated is not fixed.
    const std::string_view view = buffer->Text();
    m_state.SetText(std::move(buffer), view);
    SetReversed(reversed);
    // A line that breaks East-Asian text gives new text its punctuation classes.
    if (m_line_end && m_line_end->m_east_asian && m_east_asian_option) m_state.SetEastAsian(true);
}

// -- measures -------------------------------------------------------------------

namespace {

double TextRunScale(const iTextStyle* style) { return style ? style->GetXScaling() : 1.0; }

Int32 TextRunScaled(Int32 amount, double scale) {
    // Written as a negation so that a NaN scale is caught along with zero and negative ones; the
    // amount then stays as it is. Otherwise 100 at scale 0.5 gives 200, the distance before
    // scaling that ends up as 100 on the line.
    if (!(scale > 0)) return amount;
    return RoundHalfEvenSaturated(double(amount) / scale);
}

Int32 TextRunLineRoom(const PaginationContext& context, UInt32 line_dir) {
    // Direction codes run from 0 to 3 and opposite sides differ by 2, so this adds the room on
    // both sides of the position along the line. The 64-bit sum is clamped to 32 bits.
    return SaturateToInt32(Int64(context.m_available.m_extent[line_dir & 3]) +
                           context.m_available.m_extent[(line_dir + 2) & 3]);
}

// The code points whose run may start a line as East-Asian text.
bool TextRunEastAsianStart(UInt32 c) {
    // The gaps between the U+FFxx ranges leave out the fullwidth digits and Latin letters: U+FF1A
    // (fullwidth colon) gives true, U+FF21 (fullwidth A) false.
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFF0F) ||
           (c >= 0xFF1A && c <= 0xFF1F) || (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF60) ||
           (c >= 0xFF61 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2A6DF) || (c >= 0x2A700 && c <= 0x2B73F) ||
           (c >= 0x2F800 && c <= 0x2FA1F);
}

// These bits are tested against both of the context's flag words joined by OR, so setting one in
// either word is enough.
constexpr UInt32 kRunEastAsianLines = 0x4000;
constexpr UInt32 kRunQueuedSpacing = 0x40000;
constexpr UInt32 kRunEllipsis = 0x8000000;

}  // namespace

Int32 MutableTextRun::TotalAdvance(const GlyphRecord* glyphs, UInt32 count) const {
    // The qualified name is needed: inside the class the plain name would find this method and not
    // the free function.
    return ::kzr::Layout::TotalAdvance(glyphs, count, TextRunScale(m_style));
}

Int32 MutableTextRun::ExtentToLastGlyph(const ShapedText& shaped, const PaginationContext& context) const {
    return ::kzr::Layout::ExtentToLastGlyph(shaped, TextRunScale(m_style), LineDirectionOf(context.m_cross_side));
}

Int32 MutableTextRun::TrailingSpaceExtent(const PaginationContext&) const {
    return ::kzr::Layout::TrailingSpaceExtent(m_state, TextRunScale(m_style));
}

// Gives the room left on the line for text that needs `needed`. While line statistics are
// collected in layout mode 1 at level 15 or above, the line may be overrun by a third of the
// needed and trailing width, but by no more than a quarter of its spaces. With 50 left, 90 needed,
// 30 trailing and 200 of spaces, that is 50 + min(40, 50) = 90, so the text just fits.
Int32 MutableTextRun::RemainingExtent(const PaginationContext& context, Int32 needed) const {
    const UInt32 line_dir = LineDirectionOf(context.m_cross_side);
    const Int64 d = Int64(TextRunLineRoom(context, line_dir)) - m_state.Extent(line_dir);
    const TextPlacementScratch& scratch = context.Core().m_text;
    if (m_line_end && m_line_end->m_collecting && !m_line_end->m_suspended && TextLayoutMode(context) == 1 &&
        scratch.mode_level >= 15) {
        // The run's last word has already fitted, so what follows is reported as fitting exactly.
        if (m_line_end->m_fit_mark) return needed;
        const Int64 by_trailing = (Int64(needed) + m_line_end->m_trailing_width) / 3;
        const Int64 by_spaces = Int64(m_line_end->m_space_width_total) / 4;
        return SaturateToInt32(d + std::min(by_trailing, by_spaces));
    }
    return SaturateToInt32(d);
}

// -- placement on a line ---------------------------------------------------------

ResultBox& MutableTextRun::PlaceContent(PaginationContext& context, ResultBox& result) {
    return PlaceOnLine(context, result, context.Core().m_text.line);
}

ResultBox& MutableTextRun::PlaceOnLine(PaginationContext& context, ResultBox& result, iRunLineServices* line) {
    TextRunPlacer plain;
    // The amounts a justified line spreads over its gaps, in order (the
    // line builder's view, the last of the state's lists).
    auto& lists = context.Core().m_pagination_state.m_int_lists;
    // The pointer refers to the list inside the context's state, so amounts taken by one run are
    // gone for the next.
    if (((context.m_flags[0] | context.m_flags[1]) & kRunQueuedSpacing) && !lists.empty()) plain.m_queue = &lists.back();
    if (!line) line = &plain;
    const std::string_view text = m_state.Text();
    // The three bytes are U+FEFF in UTF-8. Such a run gives the line its height but no visible
    // text, so it skips the text state and the line box rules below.
    const bool placeholder = text.empty() || text == "\xEF\xBB\xBF";
    m_setup = true;
    TextPlacementScratch& scratch = context.Core().m_text;
    if (scratch.fonts && m_style) scratch.fonts->SetCurrentTextStyle(*m_style, placeholder);

    // 1-2: a context of its own, one level down.
    PaginationContext local = context;
    // Sides changed below stay in this copy, and the caller's context keeps its own directions.
    local.m_depth = context.m_depth + 1;
    if (((context.m_flags[0] | context.m_flags[1]) & kRunEastAsianLines) && !text.empty()) {
        std::size_t used = 0;
        // Set here but not cleared, so a run that once started this way keeps its upright
        // direction and its break handling on later lines.
        if (TextRunEastAsianStart(DecodeOrReplace(text, 0, used))) m_east_asian_start = true;
    }

    // 3: the per-placement setup.
    if (m_setup) {
        if (m_paragraph_style) {
            // The paragraph's directions replace the context's; the line direction computed
            // further down depends on this having happened first.
            local.m_cross_side = m_paragraph_style->GetFlowDirection() & 3;
            local.m_flow_side = m_paragraph_style->GetStackingDirection() & 3;
        }
        if (!placeholder && m_style) {
            if (m_east_asian_start && m_style->GetFlowDirection() != eRightDir) {
                SimpleTextStyle upright;
                upright.CopyFrom(*m_style);
                upright.SetFlowDirection(eRightDir);
                // The copy ends with this block, and m_style stays the original, so the metrics
                // and statistics below still refer to the run's own style.
                line->SetTextState(*this, local, result, upright);
            } else {
                line->SetTextState(*this, local, result, *m_style);
            }
        }
        // The text border's drawn width goes before the first span and after the last.
        Int32 border = 0;
        if (TextLayoutMode(local) == 1 && m_style && HasTextBackground(*m_style))
            if (const iBorder* text_border = m_style->GetTextBorder()) border = BorderDrawnWidth(*text_border);
        // The first value is spent before the first span, the second only when the run is
        // completed, so a line on which the run breaks off gets no closing border width.
        m_pending_advance[0] = m_pending_advance[1] = border;
        m_setup = false;
    }
    const UInt32 line_dir = LineDirectionOf(local.m_cross_side);
    const UInt32 opposite = (line_dir + 2) & 3;

    // 4-5: a fresh line state with the style's vertical metrics.
    const double scale = TextRunScale(m_style);
    m_state.SetScale(scale);
    m_state.ResetForLine(static_cast<UInt8>(line_dir));
    const UInt32 span_count = m_state.SpanCount();
    // The count is compared first, which keeps the cursor within the spans when it is read. With 3
    // spans and the cursor at 2, a last span of spaces in layout mode 1 sets no height, so spaces
    // left over do not raise the line.
    const bool only_final_spaces = m_state.Cursor() + 1 == span_count &&
                                   m_state.Span(m_state.Cursor()).kind == e_span_spaces;
    if (!(TextLayoutMode(local) == 1 && only_final_spaces)) {
        const UInt32 below_side = local.m_flow_side & 3;
        // Opposite of the stacking direction: for lines stacked downward (3) the side above is (3
        // + 2) & 3 = 1, up.
        const UInt32 above_side = (below_side + 2) & 3;
        // The run's own line box: the style is already current (an upright
        // copy, maybe), so only its metrics are taken here.
        const auto run_box = [this, above_side, below_side](const iParagraphStyle* paragraph,
                                                           PaginationContext& ctx, LineBox4& box) {
            LineMetrics metrics = RunVerticalMetrics(ctx);
            // An exact line height is the line's whatever its text: the run
            // asks no more than the line's own share above and below.
            if (paragraph && paragraph->GetLineHeightMode() == LineHeightExact) {
                const LineStyleExtents exact =
                    LineExtentsFor(metrics.above, metrics.below, false, paragraph->GetLineHeightExactly(), 1.0,
                                   LineHeightExact, 0.0, TextLayoutMode(ctx));
                metrics.above = exact.m_upper;
                metrics.below = exact.m_lower;
            }
            // Taking the larger value means the run can raise the box but not lower what is
            // already in it.
            box.value[above_side] = std::max(box.value[above_side], metrics.above);
            box.value[below_side] = std::max(box.value[below_side], metrics.below);
        };
        LineBox4 box;
        if (m_style && !placeholder) {
            // A run placed outside a paragraph still takes its own metrics.
            const SimpleParagraphStyle no_paragraph;
            LineBoxRun run;
            run.style = m_style;
            run.paragraph = m_paragraph_style ? m_paragraph_style : &no_paragraph;
            // Precise sides take the placed text's ink when it is written.
            ApplyTextRunToLineBox(local, box, below_side, false, run,
                                  [&run_box](const iTextStyle&, const iParagraphStyle& paragraph,
                                             PaginationContext& ctx, LineBox4& b) { run_box(&paragraph, ctx, b); });
        } else {
            run_box(m_paragraph_style, local, box);
        }
        // Only the sides across the line are set here; the extent along the line grows as spans
        // are placed.
        m_state.SetExtent(above_side, box.value[above_side]);
        m_state.SetExtent(below_side, box.value[below_side]);
    }

    // 6: the spans.
    m_first_span = m_state.Cursor();
    bool all_spaces = true;
    bool complete = true;
    const bool queued = ((context.m_flags[0] | context.m_flags[1]) & kRunQueuedSpacing) != 0;
    // The cursor moves on only after a span was placed, so on failure it still points at text that
    // belongs to the next line.
    while (m_state.Cursor() < m_state.SpanCount()) {
        const UInt32 at = m_state.Cursor();
        const TextSpan span = m_state.Span(at);
        if (span.kind != e_span_spaces) all_spaces = false;
        if (m_pending_advance[0] != 0) {
            const Int32 a = m_pending_advance[0];
            // The pen moves in unscaled units while the extent grows by the real width: a border
            // of 40 at scale 0.5 moves the pen by 80 and the extent by 40.
            const Int32 shift = TextRunScaled(a, scale);
            m_state.SetPen(m_state.PenX() + shift * DirectionX(line_dir), m_state.PenY() + shift * DirectionY(line_dir));
            m_state.SetExtent(line_dir, SaturateToInt32(Int64(m_state.Extent(line_dir)) + a));
            m_pending_advance[0] = 0;
        }
        // Noted before the call because PlaceSpan can add glyphs and still return false; the
        // difference shows what this span really put down.
        const UInt32 glyphs_before = m_state.PlacedGlyphs().size();
        const bool placed = line->PlaceSpan(*this, local, result);
        if (m_line_end) {
            const UInt32 glyphs_after = m_state.PlacedGlyphs().size();
            // Counted by what it put on the line: a word whose space did not
            // fit, or the first part of a split one, ends the line but still
            // takes the gap before it.
            if (glyphs_after > glyphs_before && m_line_end->m_collecting && !m_line_end->m_suspended && m_style)
                AddSpanStatistics(*m_line_end, span.kind, span.length, m_state.PlacedGlyphs().data() + glyphs_before,
                                  glyphs_after - glyphs_before, *m_style);
            // Only the run's last word, once it fitted, lets the line take the
            // rest as it is.
            m_line_end->m_fit_mark = placed && span.kind == e_span_word && at + 1 == m_state.SpanCount();
        }
        if (!placed) {
            // A failed span does not by itself wrap the run. If nothing is found behind the
            // spaces, as with blanks at the end of the text, the run counts as complete and the
            // next element follows; otherwise the remaining text wraps.
            if (m_state.SkipSpaces().found) {
                result.m_flags |= ResultBox::HasWrappedText;
                complete = false;
            }
            break;
        }
        if (queued) ApplyQueuedSpacing(*line, span, line_dir);
        // A run that has taken no width so far leaves the line's metrics untouched.
        if (Int64(m_state.Extent(line_dir)) + m_state.Extent(opposite) > 0) line->UpdateLineMetrics(*this, local);
        m_state.SetCursor(at + 1);
    }

    // 7-10: the text, and what follows the run.
    const bool emitted = !m_state.PlacedGlyphs().empty() && line->EmitPlacedText(*this, local, result);
    result.m_placed = this;
    if (complete) {
        // The text has already been emitted, so the closing border width goes onto the result's
        // block and no longer into the run's state.
        if (m_pending_advance[1] != 0 && result.m_content.IsValid()) {
            BoxExtent extent = result.BlockExtent();
            extent.m_extent[line_dir] = SaturateToInt32(Int64(extent.m_extent[line_dir]) + m_pending_advance[1]);
            result.SetBlockExtent(extent);
        }
        m_pending_advance[1] = 0;
        result.m_next = NextElement();
    } else {
        // The same run is handed back as the next element; its cursor then stands at the first
        // span not yet placed.
        result.m_next = this;
        line->RestoreTextState(local, result);
        if (((context.m_flags[0] | context.m_flags[1]) & kRunEllipsis) && result.m_content.IsValid()) {
            const BoxExtent block = result.BlockExtent();
            const Int64 room = Int64(TextRunLineRoom(context, line_dir)) - context.m_available.m_margin[line_dir] -
                               context.m_available.m_margin[opposite];
            const Int64 used = Int64(block.m_extent[line_dir]) + block.m_margin[line_dir];
            // Draws the ellipsis only when the text takes more than half of the room between the
            // margins: of 1000, a used width of 600 qualifies and 400 does not.
            if (room < 2 * used) line->DrawEllipsis(*this, local, result);
        }
        // Tells the caller that the run broke off without putting anything on the line, so asking
        // again with the same room would bring no progress.
        if (!emitted) result.m_flags |= ResultBox::CouldNotPlace;
        if (m_state.LineFlag() && !m_east_asian_start) result.m_flags |= ResultBox::BreakSequence;
    }
    // Judged by the spans reached on this line, including one that did not fit; a run without
    // spans also counts as white space.
    if (all_spaces) result.m_flags |= ResultBox::IsAllWhiteSpace;
    return result;
}

namespace {
// The queued spacing amounts a span takes: one a space.
UInt32 TextRunSpacingSlots(const TextSpan& span) {
    // Three spaces in one span take three amounts, a word with its space takes one and a plain
    // word none. The number must match the gaps the queue was filled for, or every later gap gets
    // the wrong amount.
    if (span.kind == e_span_spaces) return span.length;
    if (span.kind == e_span_word_and_space || span.kind == e_span_opening || span.kind == e_span_middle ||
        span.kind == e_span_closing)
        return 1;
    return 0;
}
}  // namespace

void MutableTextRun::ApplyQueuedSpacing(iRunLineServices& line, const TextSpan& span, UInt32 line_dir) {
    const UInt32 amounts = TextRunSpacingSlots(span);
    const double scale = m_state.Scale();
    for (UInt32 i = 0; i < amounts; ++i) {
        const Int32 a = line.NextQueuedSpacing();
        const Int32 shift = TextRunScaled(a, scale);
        m_state.SetPen(m_state.PenX() + shift * DirectionX(line_dir), m_state.PenY() + shift * DirectionY(line_dir));
        m_state.SetExtent(line_dir, SaturateToInt32(Int64(m_state.Extent(line_dir)) + a));
        m_state.GrowLastAdvance(shift);
        // The added space falls before an opening mark, since the glyph moves by the full shift,
        // and is split around a middle one; for other kinds it stays behind the glyph. A shift of
        // 30 moves an opening mark by 30 and a middle one by 15.
        if (span.kind == e_span_opening) m_state.ShiftLastGlyphX(shift);
        if (span.kind == e_span_middle) m_state.ShiftLastGlyphX(shift / 2);
    }
}

LineMetrics MutableTextRun::RunVerticalMetrics(PaginationContext& context) const {
    LineMetrics metrics = GetLineMetrics(context);
    // A small-caps piece keeps the line of its unreduced size.
    const double size = m_style ? m_style->GetFontSize() : 0;
    // A nominal size of 0 means the run was not reduced. With nominal size 12 and actual size 9.6
    // the factor is 1.25, so 800 above the baseline becomes 1000; testing the size first avoids
    // dividing by zero.
    if (m_nominal_size > 0 && size > 0 && m_nominal_size != size) {
        const double k = m_nominal_size / size;
        metrics.above = RoundHalfEvenSaturated(metrics.above * k);
        metrics.below = RoundHalfEvenSaturated(metrics.below * k);
    }
    return metrics;
}

}  // namespace kzr::Layout
