#include "Layout/Model/TextRunPlacer.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "Common/StringRef.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeFace.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/MutableTextRun.h"
#include "Layout/Model/SimpleField.h"
#include "Layout/Model/SimpleSignal.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Model/TextSignals.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationFields.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Paginate/TextRunOutput.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Style/Hyphenation.h"
#include "Layout/Style/LineMetrics.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/StyledShaping.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {
namespace {

constexpr UInt32 kPlacerMissingGlyph = kPlaceholderGlyph;
constexpr UInt32 kPlacerLookAheadElements = 41;
constexpr std::string_view kPlacerZeroWidthNoBreakSpace = "\xEF\xBB\xBF";

void PlacerCopyGlyphs(const GlyphRecord* from, size_t count, std::vector<PositionedGlyph>& to) {
    to.resize(count);
    for (size_t i = 0; i < count; ++i) {
        to[i].m_x = from[i].x;
        to[i].m_y = from[i].y;
        to[i].m_glyph = static_cast<Int32>(from[i].glyph);
        to[i].m_advance = from[i].advance;
        to[i].m_character = static_cast<Int32>(from[i].codepoint);
        to[i].m_byte_count = static_cast<Int32>(from[i].cluster_length);
    }
}
constexpr UInt32 kPlacerForceFirst = PaginationContext::eForceFirst;
// The flag the text builder gives a list label's runs and its separator.
constexpr UInt32 kPlacerListLabelBit = 0x8;
constexpr UInt32 kPlacerForced = 0x1;

Int32& PendingHyphen(PaginationContext& context) { return context.Core().m_text.pending_hyphen; }

// Lines that do not break on their own (no automatic breaking, or measuring
// a table cell's unbroken width) keep runs whole.
constexpr UInt32 kPlacerUnbroken = 0x8;
// The narrowest cell measure: a word never cut on an empty line, unless
// the line itself allows cutting.
constexpr UInt32 kPlacerWholeWords = 0x200000;
constexpr UInt32 kPlacerMayCutWord = 0x2;

UInt32 PlacerAxisFlags(const PaginationContext& context) {
    const UInt32 flags = context.m_flags[AxisOf(LineDirectionOf(context.m_cross_side))];
    return (flags & kPlacerUnbroken) ? flags | e_run_no_wrap : flags;
}

// The style span kind of a break span: 0 spaces, 1 word and space, 2 word,
// 3 a part of a split one; punctuation and dashes are words.
UInt32 PlacerStyleSpanKind(UInt32 span_kind) {
    switch (span_kind) {
    case e_span_spaces: return 0;
    case e_span_word_and_space: return 1;
    case e_span_split_part: return 3;
    default: return 2;
    }
}

UInt32 PlacerGlyphBytes(const GlyphRecord* glyphs, UInt32 count) {
    UInt64 bytes = 0;
    for (UInt32 i = 0; i < count; ++i) bytes += glyphs[i].cluster_length;
    return static_cast<UInt32>(std::min<UInt64>(bytes, 0xFFFFFFFFu));
}

// Glyphs that draw: trailing records of a cluster's further characters do not.
UInt32 PlacerDrawnCount(const GlyphRecord* glyphs, UInt32 count) {
    while (count > 0 && glyphs[count - 1].glyph == kPlacerMissingGlyph) --count;
    return count;
}

bool PlacerIsCjkBreak(const GlyphRecord& before, const GlyphRecord& after) {
    return CanBreakBetween(static_cast<Int32>(before.codepoint), static_cast<Int32>(after.codepoint));
}

// A list label followed by its tab, with the document's newer rules: the
// label and its tab go on the line only when the line reaches the next stop
// after the pen. A line that must take something (the first element of an
// empty line that may overflow) takes the label anyway, so a label whose stop
// no line reaches does not hold the paragraph for ever.
bool PlacerLabelStopOutOfReach(MutableTextRun& run, PaginationContext& context, bool may_overflow) {
    if (!(run.GetState() & kPlacerListLabelBit) || may_overflow) return false;
    if (context.Core().m_text.compat_version < 15) return false;
    if ((context.m_flags[0] | context.m_flags[1]) & e_run_exception) return false;
    const LineEndRecord* line = run.LineEnd();
    const iParagraphStyle* paragraph = run.GetParagraphStyle();
    if (!line || !line->m_has_stop_origin || !paragraph || !run.State().PlacedGlyphs().empty()) return false;
    iConstElement* next = run.NextElement();
    iMutableElement* next_mutable = next ? next->TryMutable() : nullptr;
    const auto* tab = dynamic_cast<const MutableSignal*>(next_mutable);
    if (!tab || !(next_mutable->GetState() & kPlacerListLabelBit)) return false;
    if (tab->GetKind() != SignalTab && tab->GetKind() != SignalTempTab) return false;
    // The pen from the paragraph's start edge, as the tab sees it.
    const UInt32 id = LineDirectionOf(context.m_cross_side);
    const Int64 cursor = (id & 1) ? context.m_y : context.m_x;
    const Int64 gap = std::max<Int64>(0, -Int64(context.m_available.m_extent[Opposite(UInt8(id))]));
    const Int64 pen = ((id & 2) ? cursor - line->m_stop_origin : line->m_stop_origin - cursor) + gap;
    const Int64 distance = Int64(paragraph->NextTabStop(SaturateToInt32(pen)).GetPosition()) - pen;
    return run.RemainingExtent(context, 0) < distance;
}

bool PlacerEndsWord(UInt32 c) {
    return c == 0x20 || c == 0x2002 || c == 0x2003 || c == 0xF020 || c == 0x09 || c == 0x0A || c == 0x0D ||
           c == 0x0C || c == 0x200B || c == 0xFEFF;
}

}  // namespace

WordContinuation ContinueWord(std::string_view text) {
    WordContinuation part;
    std::size_t at = 0;
    UInt32 previous = 0;
    while (at < text.size()) {
        std::size_t used = 0;
        const UInt32 c = DecodeOrReplace(text, at, used);
        if (PlacerEndsWord(c)) break;
        if (at > 0 && CanBreakBetween(static_cast<Int32>(previous), static_cast<Int32>(c))) {
            part.stopped_at_cjk_break = true;
            break;
        }
        at += used;
        previous = c;
        // A hyphen ends the word after itself.
        if (c == '-' || c == 0x2014) break;
    }
    part.bytes = static_cast<UInt32>(at);
    return part;
}

namespace {

}  // namespace

TextState TextStateFromStyle(const iTextStyle& style, UInt32 line_direction) {
    TextState state;
    if (style.GetBold()) state.m_flags |= TextState::kBold;
    if (style.GetItalic()) state.m_flags |= TextState::kItalic;
    switch (line_direction & 3) {
    case eUpDir: state.m_flags |= TextState::kDirectionUp; break;
    case eDownDir: state.m_flags |= TextState::kDirectionDown; break;
    case eLeftDir: state.m_flags |= TextState::kDirectionLeft; break;
    default: break;
    }
    state.m_font_size = RoundHalfEvenSaturated(style.GetFontSize() * 40.0);
    state.m_char_spacing = style.GetSpacingAdjust();
    state.m_horizontal_stretch = style.GetXScaling();
    state.m_fill_color = style.GetColor().argb;
    state.m_outline_color = style.GetStrokeColor();
    state.m_outline_width = style.GetStrokeWidth();
    state.m_font_name = style.GetFontFace();
    return state;
}

// -- the plain line service ------------------------------------------------------

Int32 TextRunPlacer::NextQueuedSpacing() {
    if (!m_queue || m_queue->empty()) return 0;
    // The line's amounts are stored last first.
    const Int32 amount = m_queue->back();
    m_queue->pop_back();
    return amount;
}

bool TextRunPlacer::PlaceSpan(MutableTextRun& run, PaginationContext& context, ResultBox& result) {
    return PlaceTextRunPart(run, context, result);
}

void TextRunPlacer::SetTextState(MutableTextRun&, PaginationContext& context, ResultBox& result,
                                 const iTextStyle& style) {
    if (!result.m_content.IsValid()) return;
    result.Block().SetTextState(TextStateFromStyle(style, LineDirectionOf(context.m_cross_side)));
    EmitCurrentFont(context, result.Block());
}

void EmitCurrentFont(PaginationContext& context, iContentHandler& handler) {
    iTextFontState* fonts = context.Core().m_text.fonts;
    FT::FreeTypeFace* face = fonts ? fonts->CurrentFaceForOutput() : nullptr;
    if (!face) return;
    FontRequest request;
    if (const FontRequest* active = fonts->ActiveRequest())
        request = *active;
    else
        face->DescribeAsRequest(request);
    const LineMetrics metrics = GetLineMetrics(context);
    const Int32 values[3] = {metrics.ascent, metrics.descent, metrics.line_gap};
    handler.SetFont(request, values, face);
}

namespace {

// The current face is an ordinary one: the box font's output names its
// glyphs by their characters anyway.
bool PlacerFaceIsPlain(PaginationContext& context) {
    iTextFontState* fonts = context.Core().m_text.fonts;
    FT::FreeTypeFace* face = fonts ? fonts->CurrentFace() : nullptr;
    return face && !face->IsBoxFont();
}

// The active request and the line metrics, with no face.
void EmitFontWithoutFace(PaginationContext& context, iContentHandler& handler) {
    iTextFontState* fonts = context.Core().m_text.fonts;
    FontRequest request;
    if (const FontRequest* active = fonts ? fonts->ActiveRequest() : nullptr)
        request = *active;
    else if (FT::FreeTypeFace* face = fonts ? fonts->CurrentFace() : nullptr)
        face->DescribeAsRequest(request);
    const LineMetrics metrics = GetLineMetrics(context);
    const Int32 values[3] = {metrics.ascent, metrics.descent, metrics.line_gap};
    handler.SetFont(request, values, nullptr);
}

bool PlacerEmitPiece(const TextRunOutputSource& source, TextRunPiece& piece, PaginationContext& context,
                     ResultBox& result) {
    BoxExtent extent = piece.m_extents;
    if (piece.m_text.empty()) {
        // Glyphs without text of their own (a filled repeat): drawn, but no marks to read back.
        result.SetBlockExtent(extent);
        if (piece.m_glyphs.empty()) return true;
        std::vector<PositionedGlyph> glyphs;
        PlacerCopyGlyphs(piece.m_glyphs.data(), piece.m_glyphs.size(), glyphs);
        result.Block().AddGlyphs(PositionedGlyphSpan{glyphs.data(), static_cast<UInt32>(glyphs.size())});
        if (source.m_style) {
            RaiseToTextInk(context, *source.m_style, piece.m_glyphs.data(), UInt32(piece.m_glyphs.size()), extent);
            result.SetBlockExtent(extent);
        }
        return true;
    }
    return EmitTextRun(source, piece, context, result);
}

}  // namespace

bool TextRunPlacer::EmitPlacedText(MutableTextRun& run, PaginationContext& context, ResultBox& result) {
    if (!result.m_content.IsValid()) return false;
    const RunPlacementState& state = run.State();
    const auto& placed = state.PlacedGlyphs();
    TextRunPiece piece;
    const std::string_view text = state.PlacedText();
    piece.m_text.assign(text.data(), text.size());
    const bool mark_only = text == kPlacerZeroWidthNoBreakSpace;
    piece.m_glyphs.reserve(placed.size());
    for (UInt32 i = 0; i < placed.size(); ++i) {
        const GlyphRecord& g = placed[i];
        // The paragraph mark's zero-width character gives the line its
        // height but shows nothing: a face would draw its missing glyph.
        if (!mark_only && (g.codepoint == 0xFEFF || (g.glyph == 0 && g.advance == 0 && g.cluster_length == 0)))
            continue;
        piece.m_glyphs.push_back(g);
    }
    // The block takes the run's extents: along the line what was placed,
    // across it what the style's metrics asked.
    BoxExtent extent = result.BlockExtent();
    const UInt32 line_dir = LineDirectionOf(context.m_cross_side);
    for (UInt32 side = 0; side < 4; ++side) extent.m_extent[side] = std::max(extent.m_extent[side], state.Extent(side));
    extent.m_extent[line_dir] = std::max(extent.m_extent[line_dir], state.Extent(line_dir));
    piece.m_extents = extent;
    TextRunOutputSource source;
    source.m_style = run.GetTextStyle();
    source.m_scale = state.Scale();
    const LineMetrics metrics = GetLineMetrics(context);
    source.m_upper = metrics.ascent;
    source.m_lower = metrics.descent;
    // Glyphs of fallback faces are no glyphs of the current face's font: the
    // run goes out under a font named by the request alone, which the output
    // fills from the characters, and the current face is named again after it.
    const bool faceless = state.FallbackGlyphs() && !piece.m_glyphs.empty() && PlacerFaceIsPlain(context);
    if (faceless) EmitFontWithoutFace(context, result.Block());
    const bool written = PlacerEmitPiece(source, piece, context, result);
    if (faceless) EmitCurrentFont(context, result.Block());
    return written;
}

void TextRunPlacer::DrawEllipsis(MutableTextRun& run, PaginationContext& context, ResultBox& result) {
    if (!result.m_content.IsValid() || !run.GetTextStyle()) return;
    const ShapedText dots = ShapeText(context, "\xE2\x80\xA6", nullptr, *run.GetTextStyle(), false);
    if (dots.count == 0) return;
    std::vector<PositionedGlyph> glyphs;
    PlacerCopyGlyphs(dots.glyphs, dots.count, glyphs);
    ContentBlock& block = result.Block();
    const Int32 x = run.State().TrimmedPenX();
    const Int32 y = run.State().TrimmedPenY();
    block.MoveTo(x, y);
    block.AddGlyphs(PositionedGlyphSpan{glyphs.data(), static_cast<UInt32>(glyphs.size())});
    block.MoveTo(-x, -y);
}

bool TextRunPlacer::MayOverflow(MutableTextRun& run, PaginationContext& context) {
    const UInt32 flags = PlacerAxisFlags(context);
    return (flags & (kPlacerForceFirst | kPlacerForced)) != 0 && run.State().PlacedGlyphs().empty();
}

// -- hyphenation and breaks ----------------------------------------------------------

std::vector<Int32> TextRunPlacer::HyphenationPointsFor(MutableTextRun& run, PaginationContext& context,
                                                       std::string_view text) {
    TextPlacementScratch& scratch = context.Core().m_text;
    HyphenationRequest request;
    if (const iTextStyle* style = run.GetTextStyle()) request.locale = style->GetLocale();
    request.auto_hyphenation = scratch.auto_hyphenation;
    if (const iParagraphStyle* paragraph = run.GetParagraphStyle())
        request.suppress_auto_hyphens = paragraph->GetSuppressAutoHyphens();
    return FindHyphenationPoints(StringRef(text.data(), static_cast<UInt32>(text.size())), request,
                                 scratch.hyphenators);
}

Int32 TextRunPlacer::MeasureLookAhead(MutableTextRun& run, std::string_view text, bool& stopped_at_cjk_break,
                                      PaginationContext& context) {
    m_look_text.assign(text.data(), text.size());
    m_look_glyphs.clear();
    stopped_at_cjk_break = false;
    Int64 total = 0;
    TextPlacementScratch& scratch = context.Core().m_text;
    iConstElement* element = run.NextElement();
    for (UInt32 seen = 0; element && seen < kPlacerLookAheadElements; ++seen) {
        if (run.RemainingExtent(context, SaturateToInt32(total)) < total) break;
        // A working run, a run node not yet made mutable, or a field not yet
        // made mutable (its text is the page's, as placing it will give).
        std::string_view next_text;
        std::string field_text;
        const iTextStyle* style = nullptr;
        auto* next = dynamic_cast<MutableTextRun*>(element);
        const auto* node = next ? nullptr : dynamic_cast<const iTextRun*>(element);
        if (next) {
            next_text = next->Text();
            style = next->GetTextStyle();
        } else if (node) {
            const StringRef t = node->GetText();
            next_text = std::string_view(t.data(), t.size());
            style = node->GetTextStyle();
        } else if (element->IsKind(TypeId::kField)) {
            const auto* field = static_cast<const SimpleField*>(element);
            if (field->IsSkipped(&context)) {
                element = const_cast<iConstElement*>(element->Next());
                continue;
            }
            field_text = EvaluateFieldText(field->AsFieldElement(), context);
            next_text = field_text;
            style = field->GetTextStyle();
        } else {
            if (element->IsNonContent() || element->IsMarker()) {
                const iMutableElement* mutable_element = element->TryMutable();
                element = mutable_element ? mutable_element->NextElement() : const_cast<iConstElement*>(element->Next());
                continue;
            }
            break;
        }
        const WordContinuation part = ContinueWord(next_text);
        if (part.stopped_at_cjk_break) stopped_at_cjk_break = true;
        if (part.bytes == 0 || !style) break;
        if (scratch.fonts) scratch.fonts->SetCurrentTextStyle(*style, false);
        const ShapedText shaped = ShapeStyledText(context, next_text.substr(0, part.bytes), *style, 0, true, false);
        total += TotalAdvance(shaped.glyphs, shaped.count, style->GetXScaling());
        m_look_glyphs.insert(m_look_glyphs.end(), shaped.glyphs, shaped.glyphs + shaped.count);
        m_look_text.append(next_text.data(), part.bytes);
        if (part.bytes < next_text.size()) break;
        element = next ? next->NextElement() : const_cast<iConstElement*>(element->Next());
    }
    if (scratch.fonts && run.GetTextStyle()) scratch.fonts->SetCurrentTextStyle(*run.GetTextStyle(), false);
    return SaturateToInt32(total);
}

void TextRunPlacer::CheckRunAgainstLine(MutableTextRun& run, const ShapedText& shaped, Int32 look_ahead,
                                        bool stopped_at_cjk_break, PaginationContext& context, ResultBox& result,
                                        bool& does_not_fit, bool& has_cjk_break) {
    does_not_fit = false;
    has_cjk_break = false;
    const Int32 total = run.TotalAdvance(shaped.glyphs, shaped.count);
    const Int32 width = SaturateToInt32(Int64(look_ahead) + std::min(total, run.ExtentToLastGlyph(shaped, context)));
    const Int32 remaining = run.RemainingExtent(context, width);
    if (remaining >= width) return;
    for (UInt32 i = 1; i < shaped.count; ++i) {
        if (PlacerIsCjkBreak(shaped.glyphs[i - 1], shaped.glyphs[i])) {
            has_cjk_break = true;
            return;
        }
    }
    const UInt32 flags = PlacerAxisFlags(context);
    const TextPlacementScratch& scratch = context.Core().m_text;
    if (PendingHyphen(context) < 0 && !m_look_text.empty() && !(flags & e_run_no_hyphenation) &&
        remaining > scratch.hyphenation_zone && !stopped_at_cjk_break) {
        const std::vector<Int32> points = HyphenationPointsFor(run, context, m_look_text);
        if (!points.empty()) {
            std::vector<Int32> advances;
            advances.reserve(shaped.count + m_look_glyphs.size());
            const double scale = run.GetTextStyle() ? run.GetTextStyle()->GetXScaling() : 1.0;
            for (UInt32 i = 0; i < shaped.count; ++i) advances.push_back(RoundHalfEvenSaturated(shaped.glyphs[i].advance * scale));
            for (const GlyphRecord& g : m_look_glyphs) advances.push_back(RoundHalfEvenSaturated(g.advance * scale));
            const Int32 index = LastFittingHyphenationIndex(advances, points, remaining);
            if (index >= 0) {
                // Kept as the glyphs to place up to the break, counted on
                // across the runs that follow.
                PendingHyphen(context) = index + 1;
                return;
            }
        }
    }
    if (flags & e_run_first_opportunity) {
        const bool excepted = (context.m_flags[0] | context.m_flags[1]) & e_run_exception;
        const bool hyphenates = scratch.auto_hyphenation && !(run.GetParagraphStyle() &&
                                                               run.GetParagraphStyle()->GetSuppressAutoHyphens());
        if (!(excepted && hyphenates)) result.m_flags |= kRunBreakAtFirstOpportunity;
    } else {
        does_not_fit = true;
    }
}

RunBreak TextRunPlacer::FindBreakInRun(MutableTextRun& run, const GlyphRecord* glyphs, UInt32 count,
                                       const RunBreakQuery& query, PaginationContext& context) {
    RunBreak none;
    const UInt32 n = PlacerDrawnCount(glyphs, count);
    if (n == 0) return none;
    RunBreak whole{PlacerGlyphBytes(glyphs, count), count, false};
    const UInt32 flags = PlacerAxisFlags(context);
    const Int32 width = run.TotalAdvance(glyphs, count);
    Int32 remaining = query.remaining;
    bool fits = false;
    const iParagraphStyle* paragraph = run.GetParagraphStyle();
    if ((paragraph && paragraph->GetLineBreakingRule() == 6) || m_no_wrap) {
        remaining = 0;
        fits = width == 0;
    } else {
        fits = (width == 0 && remaining >= 0) || (width > 0 && remaining > 0 && width <= remaining);
    }
    const auto prefix = [&](UInt32 j, bool hyphen) {
        return RunBreak{PlacerGlyphBytes(glyphs, j), j, hyphen};
    };
    // The line is laid again: the span that ends where its first pass put a
    // hyphen ends the line with it, though it may now fit whole.
    if (const LineEndRecord* line = run.LineEnd()) {
        if (line->m_breaks.Replays(query.text.data() + query.text.size())) {
            PendingHyphen(context) = -1;
            whole.hyphen = true;
            return whole;
        }
    }
    // A point chosen inside this run by the look-ahead breaks it there even
    // though the run alone would fit.
    {
        Int32& pending = PendingHyphen(context);
        if (!(flags & e_run_no_wrap) && pending > 0 && UInt32(pending) < n) {
            const UInt32 j = static_cast<UInt32>(pending);
            pending = -1;
            return prefix(j, true);
        }
    }
    if ((flags & e_run_no_wrap) || (fits && !query.last_piece)) {
        Int32& pending = PendingHyphen(context);
        if (pending >= 0) {
            pending -= static_cast<Int32>(n);
            if (pending <= 0) {
                whole.hyphen = pending == 0;
                pending = -1;
            }
        }
        return whole;
    }
    const TextPlacementScratch& scratch = context.Core().m_text;
    UInt32 fitting = 0;
    if (remaining > 0) {
        Int32& pending = PendingHyphen(context);
        if (pending > 0 && UInt32(pending) < n) {
            const UInt32 j = static_cast<UInt32>(pending);
            pending = -1;
            return prefix(j, true);
        }
        pending = -1;
        const double scale = run.GetTextStyle() ? run.GetTextStyle()->GetXScaling() : 1.0;
        double sum = 0;
        UInt32 i = 0;
        while (i < n) {
            const double next = sum + glyphs[i].advance;
            if (RoundHalfEvenSaturated(next * scale) > remaining) break;
            sum = next;
            ++i;
        }
        fitting = i;
        if (i == n && query.last_piece) --i;
        if (i == n || (query.span_kind == e_span_closing && i + 1 == n)) return whole;
        for (UInt32 j = i; j >= 1; --j)
            if (PlacerIsCjkBreak(glyphs[j - 1], glyphs[j])) return prefix(j, false);
        const UInt32 bytes = PlacerGlyphBytes(glyphs, i);
        if (i > 0 && bytes != 0 && bytes >= query.min_bytes) return prefix(i, false);
        if (remaining > scratch.hyphenation_zone && !(flags & e_run_no_hyphenation)) {
            const std::vector<Int32> points = HyphenationPointsFor(run, context, query.text);
            // Points are per character; glyphs follow the characters one to one here.
            const Int32 j = HyphenatedBreakCount(points, static_cast<Int32>(i));
            if (j > 0) return prefix(static_cast<UInt32>(j), true);
        }
    }
    if ((flags & e_run_first_opportunity) && (flags & e_run_first_opportunity2) && query.span_kind != 0) {
        for (UInt32 j = 1; j < n; ++j)
            if (PlacerIsCjkBreak(glyphs[j - 1], glyphs[j]))
                return prefix(query.span_kind == 1 && j + 1 == n ? j - 1 : j, false);
        return whole;
    }
    if (!query.allow_overflow && !m_no_wrap) return none;
    // The narrowest a cell can be is its widest word: a word wider than the
    // empty line goes on whole, up to its first break between ideographs;
    // its space is left for the line end to drop.
    if ((flags & kPlacerWholeWords) && !(flags & kPlacerMayCutWord) && !(flags & e_run_cut_anywhere)) {
        for (UInt32 j = 1; j < n; ++j)
            if (PlacerIsCjkBreak(glyphs[j - 1], glyphs[j])) return prefix(j, false);
        if (query.span_kind == e_span_word_and_space && count > 1 && glyphs[count - 1].codepoint == 0x20 &&
            glyphs[count - 1].cluster_length == 1)
            return prefix(count - 1, false);
        return whole;
    }
    // A word wider than an empty line: as many glyphs as fit, at least the
    // first character, never ending inside a cluster. One character per line
    // would spread a long word (a URL, a hash) over dozens of pages.
    UInt32 j = 0;
    while (j < count && glyphs[j].cluster_length == 0) ++j;
    const UInt32 least = std::min(count, j + 1);
    UInt32 take = std::max(std::min(fitting, n), least);
    while (take > least && take < count && glyphs[take].cluster_length == 0) --take;
    return prefix(take, false);
}

bool TextRunPlacer::PlaceTextRunPart(MutableTextRun& run, PaginationContext& context, ResultBox& result) {
    RunPlacementState& state = run.State();
    const UInt32 cursor = state.Cursor();
    if (cursor >= state.SpanCount()) return true;
    const TextSpan span = state.Span(cursor);
    const std::string_view text = run.Text().substr(span.start, span.length);
    if (text.empty()) return true;
    const iTextStyle* style = run.GetTextStyle();
    if (!style) return true;
    const UInt32 flags = PlacerAxisFlags(context);
    const UInt32 kind = PlacerStyleSpanKind(span.kind);
    const bool no_wrap = (flags & e_run_no_wrap) || m_no_wrap;
    if (PlacerLabelStopOutOfReach(run, context, no_wrap || MayOverflow(run, context))) {
        state.SetLineFlag(true);
        return false;
    }

    // A split span goes on with the glyphs shaped for it.
    const bool from_rest = !state.RemainderText().empty() && state.RemainderText() == text &&
                           state.RemainderCount() > 0;
    ShapedText shaped;
    if (from_rest) {
        shaped.text = text;
        shaped.glyphs = state.RemainderGlyphs();
        shaped.count = state.RemainderCount();
    } else if (run.Reversed()) {
        shaped = ShapeText(context, text, nullptr, *style, true);
    } else {
        // Characters the face lacks come from the fallback faces.
        shaped = ShapeStyledText(context, text, *style, 0, true, m_measure_only);
    }

    // Nothing to draw (no face, or a cluster of nothing): the span is passed
    // over instead of holding the line for ever.
    if (shaped.count == 0 || PlacerDrawnCount(shaped.glyphs, shaped.count) == 0) return true;

    bool does_not_fit = false;
    const bool last_span = cursor + 1 == state.SpanCount();
    if (last_span && (kind == 2 || kind == 3) && !(flags & e_run_no_wrap) && !m_measure_only) {
        bool stopped = false;
        // Shaping the following runs reuses the context's glyph buffer the
        // span's glyphs may lie in: keep them, and the last shaping a split
        // takes its rest from.
        m_span_glyphs.assign(shaped.glyphs, shaped.glyphs + shaped.count);
        std::vector<GlyphRecord>& last_shaping = context.Core().m_text.last_shaping;
        m_span_last_shaping.assign(last_shaping.begin(), last_shaping.end());
        const Int32 look = MeasureLookAhead(run, text, stopped, context);
        shaped.glyphs = m_span_glyphs.data();
        last_shaping.swap(m_span_last_shaping);
        bool has_cjk = false;
        // Only a word that goes on in the following runs is checked here.
        if (look > 0)
            CheckRunAgainstLine(run, shaped, look, stopped, context, result, does_not_fit, has_cjk);
    }
    RunBreak chosen;
    if (!does_not_fit) {
        RunBreakQuery query;
        query.text = text;
        query.span_kind = span.kind;
        query.remaining = run.RemainingExtent(context, run.TotalAdvance(shaped.glyphs, shaped.count));
        if (flags & e_run_cut_anywhere)
            query.min_bytes = 0;
        else if (kind == 0)
            query.min_bytes = 0;
        else if (kind == 1)
            query.min_bytes = m_measure_only ? 0xFFFFFFFFu : span.length - 1;
        query.allow_overflow = MayOverflow(run, context);
        chosen = FindBreakInRun(run, shaped.glyphs, shaped.count, query, context);
    }
    if (chosen.glyphs == 0) {
        state.SetLineFlag(true);
        return false;
    }
    const bool realign = from_rest || shaped.direction != 'L';
    const bool fallback = from_rest ? state.RemainderFromFallback() : shaped.fallback;
    if (fallback) state.MarkFallbackGlyphs();
    const UInt32 placed_count = std::min(chosen.glyphs, shaped.count);
    state.AppendGlyphs(shaped.glyphs, placed_count, text.substr(0, std::min<std::size_t>(chosen.bytes, text.size())),
                       realign, span.kind);
    if (chosen.hyphen) {
        if (LineEndRecord* line = run.LineEnd())
            line->m_breaks.Record(text.data() + std::min<std::size_t>(chosen.bytes, text.size()),
                                  static_cast<Int32>(placed_count));
        const ShapedText hyphen = ShapeText(context, "-", nullptr, *style, false);
        state.AppendGlyphs(hyphen.glyphs, hyphen.count, "-", false, e_span_word);
    }
    if (placed_count == shaped.count && !chosen.hyphen) return true;
    state.SetLineFlag(true);
    // Spaces, or a word whose only its space did not fit: the rest is
    // dropped at the line end.
    // A hyphen after the whole span (a break the look-ahead or the line's
    // memory put there) leaves no rest to split off.
    if (kind == 0 || (kind == 1 && !chosen.hyphen && chosen.bytes + 1 == span.length) ||
        (chosen.hyphen && chosen.bytes >= span.length)) {
        state.SetCursor(cursor + 1);
    } else {
        const std::vector<GlyphRecord>& last = context.Core().m_text.last_shaping;
        state.SplitCurrentSpan(placed_count, std::min<UInt32>(chosen.bytes, span.length),
                               LineDirectionOf(context.m_cross_side) == eRightDir, &last);
        state.SetRemainderFromFallback(fallback);
    }
    return false;
}

}  // namespace kzr::Layout
