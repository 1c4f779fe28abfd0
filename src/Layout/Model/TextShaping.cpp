/*
 * Turns a span of text into positioned glyph records and measures them in layout units. ShapeText
 * picks the face and settings from the pagination context and hands over to ShapeTextWithFace,
 * which maps mathematical text, checks coverage, shapes at 256 steps a unit, rounds the pen and,
 * where needed, rotates the positions. The result is a set of views into the context's shaping
 * scratch, so the next shaping with that scratch overwrites it; ShapeText therefore copies real
 * glyphs into last_shaping. ApplyFaceSize acts on the font state's current face, and because glyph
 * measures depend on the face's size, it belongs before shaping.
 */
#include "Layout/Model/TextShaping.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Common/StringRef.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/LayoutAssert.h"
#include "Common/UnicodeUtils.h"
#include "FontSupport/CodepointSet.h"
#include "FontSupport/FreeTypeFace.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationOptions.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Style/StyledShaping.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {

namespace {

// Letters whose mathematical form sits outside the contiguous alphabets of Unicode, or 0 when the
// plain offset holds. The script and Fraktur gaps exist only in the regular weight, hence the
// tests for not bold.
UInt32 LetterException(UInt32 c, Int32 text_class, bool bold, UInt32 bits) {
    if (text_class == 3 && bits == 2 && c == 'h') return 0x210E;
    if (text_class == 6) {
        switch (c) {
        case 'C': return 0x2102; case 'H': return 0x210D; case 'N': return 0x2115; case 'P': return 0x2119;
        case 'Q': return 0x211A; case 'R': return 0x211D; case 'Z': return 0x2124;
        default: break;
        }
    }
    if (text_class == 7 && !bold) {
        switch (c) {
        case 'C': return 0x212D; case 'H': return 0x210C; case 'I': return 0x2111; case 'R': return 0x211C;
        case 'Z': return 0x2128;
        default: break;
        }
    }
    if (text_class == 8 && !bold) {
        switch (c) {
        case 'B': return 0x212C; case 'E': return 0x2130; case 'F': return 0x2131; case 'H': return 0x210B;
        case 'I': return 0x2110; case 'L': return 0x2112; case 'M': return 0x2133; case 'R': return 0x211B;
        case 'e': return 0x212F; case 'g': return 0x210A; case 'o': return 0x2134;
        default: break;
        }
    }
    return 0;
}

// The code point of the alphabet's capital A; small letters start 26 places later. 0 means the
// letters stay as they are, as for class 3 with neither bold nor italic.
UInt32 LatinBase(Int32 text_class, bool bold, UInt32 bits) {
    switch (text_class) {
    case 3: return bits == 1 ? 0x1D400 : bits == 2 ? 0x1D434 : bits == 3 ? 0x1D468 : 0;
    case 4: return bits == 0 ? 0x1D5A0 : bits == 1 ? 0x1D5D4 : bits == 2 ? 0x1D608 : 0x1D63C;
    case 5: return 0x1D670;
    case 6: return 0x1D538;
    case 7: return bold ? 0x1D56C : 0x1D504;
    case 8: return bold ? 0x1D4D0 : 0x1D49C;
    default: return 0;
    }
}

// Index in the mathematical Greek order, or -1.
Int32 GreekIndex(UInt32 c) {
    // U+03A2 is unassigned and must not map by offset: its place, index 17, belongs to the theta
    // symbol U+03F4 below. Capitals take 0 to 24, nabla 25, small letters 26 to 50 and the variant
    // symbols 51 to 57.
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return static_cast<Int32>(c - 0x391);
    if (c >= 0x3B1 && c <= 0x3C9) return static_cast<Int32>(26 + c - 0x3B1);
    switch (c) {
    case 0x3F4: return 17;
    case 0x2207: return 25;
    case 0x2202: return 51;
    case 0x3F5: return 52;
    case 0x3D1: return 53;
    case 0x3F0: return 54;
    case 0x3D5: return 55;
    case 0x3F1: return 56;
    case 0x3D6: return 57;
    default: return -1;
    }
}

}  // namespace

// Characters without a mathematical form come back unchanged, so the call can be made on any text.
// Class 3 italic 'b' gives 0x1D434 + 26 + 1 = 0x1D44F.
UInt32 MapMathCodePoint(UInt32 c, Int32 text_class, UInt32 style_flags) {
    if (text_class < 3 || text_class > 8) return c;
    const UInt32 bits = style_flags & 3;
    const bool bold = (style_flags & 1) != 0;
    if (c == '-') return 0x2212;
    const bool upper = c >= 'A' && c <= 'Z';
    const bool lower = c >= 'a' && c <= 'z';
    if (upper || lower) {
        // Asked before the offset is applied, since the computed place is a reserved hole: italic
        // 'h' would land on 0x1D455 instead of 0x210E.
        if (const UInt32 exception = LetterException(c, text_class, bold, bits)) return exception;
        const UInt32 base = LatinBase(text_class, bold, bits);
        return base ? base + (upper ? c - 'A' : 26 + c - 'a') : c;
    }
    // Digits have no italic, script or Fraktur forms, so classes 7 and 8, and class 3 without
    // bold, keep the plain digit.
    if (c >= '0' && c <= '9') {
        const UInt32 i = c - '0';
        if (text_class == 3 && bold) return 0x1D7CE + i;
        if (text_class == 4) return 0x1D7E2 + i;
        if (text_class == 5) return 0x1D7F6 + i;
        if (text_class == 6) return 0x1D7D8 + i;
        return c;
    }
    // Digamma has mathematical forms in bold only, and they lie apart from the Greek alphabets, so
    // GreekIndex does not know it.
    if (c == 0x3DC || c == 0x3DD) return bold ? 0x1D7CA + (c - 0x3DC) : c;
    const Int32 g = GreekIndex(c);
    if (g >= 0) {
        UInt32 base = 0;
        // Sans-serif Greek exists only in bold and bold italic; class 4 with italic alone
        // therefore shares the serif italic alphabet. With no style bits the base stays 0 and the
        // letter is kept.
        if (bits == 1) base = text_class == 4 ? 0x1D756 : 0x1D6A8;
        else if (bits == 2) base = 0x1D6E2;
        else if (bits == 3) base = text_class == 4 ? 0x1D790 : 0x1D71C;
        return base ? base + static_cast<UInt32>(g) : c;
    }
    return c;
}

std::string MapMathAlphanumerics(std::string_view text, Int32 text_class, UInt32 style_flags) {
    std::string out;
    // Only a first guess: an ASCII letter can grow from one byte to four, and the string then
    // reallocates.
    out.reserve(text.size() + text.size() / 2);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t used = 0;
        const UInt32 c = DecodeOrReplace(text, at, used);
        char bytes[4];
        const std::size_t n = Uni::CodePoint_to_UTF8_Multi(MapMathCodePoint(c, text_class, style_flags), bytes,
                                                           sizeof bytes);
        out.append(bytes, n);
        // Advances by the length of the source sequence, which can differ from the number of bytes
        // just written.
        at += used;
    }
    return out;
}

// Only positions turn; the advance stays a plain length along the line, which is why
// ExtentToLastGlyph can add it after projecting.
void RotateIntoDirection(GlyphRecord* glyphs, UInt32 count, UInt32 direction) {
    const UInt32 d = direction & 3;
    const Int32 ax = DirectionX(d), ay = DirectionY(d);
    const Int32 bx = DirectionX((d + 1) & 3), by = DirectionY((d + 1) & 3);
    for (UInt32 i = 0; i < count; ++i) {
        // Both coordinates are read before either is written, as each result needs both old
        // values.
        const Int32 x = glyphs[i].x, y = glyphs[i].y;
        glyphs[i].x = ax * x + bx * y;
        glyphs[i].y = ay * x + by * y;
    }
}

namespace {

Int32 ScaledRound(double value, double scale) {
    // Ties go to even in the default rounding mode: 2.5 becomes 2 and 3.5 becomes 4. The clamp
    // must come before the cast, because converting a double outside the 32-bit range is
    // undefined.
    const double v = std::nearbyint(value * scale);
    return static_cast<Int32>(std::clamp(v, -2147483648.0, 2147483647.0));
}

}  // namespace

Int32 TotalAdvance(const GlyphRecord* glyphs, UInt32 count, double scale) {
    // Summed as double and rounded once at the end, so a long run neither overflows nor gathers
    // rounding errors.
    double sum = 0;
    for (UInt32 i = 0; i < count; ++i) sum += glyphs[i].advance;
    return ScaledRound(sum, scale);
}

Int32 ExtentToLastGlyph(const ShapedText& shaped, double scale, UInt32 direction) {
    UInt32 last = shaped.count;
    while (last > 0 && shaped.glyphs[last - 1].glyph == kPlaceholderGlyph) --last;
    // An empty run, or one made only of placeholder glyphs, has no extent.
    if (last == 0) return 0;
    const GlyphRecord& end = shaped.glyphs[last - 1];
    const double ox = shaped.direction == 'L' ? 0 : shaped.glyphs[0].x;
    const double oy = shaped.direction == 'L' ? 0 : shaped.glyphs[0].y;
    // The last glyph's position projected on the line direction, plus its advance. With direction
    // (1, 0), scale 1, a last x of 500 and an advance of 120, an 'L' run gives 620; another run
    // whose first glyph is at 40 gives 580.
    const double along = (end.x - ox) * DirectionX(direction) + (end.y - oy) * DirectionY(direction) + end.advance;
    return ScaledRound(along, scale);
}

Int32 TrailingSpaceExtent(const RunPlacementState& state, double scale) {
    const Int32 dx = DirectionX(state.Direction()), dy = DirectionY(state.Direction());
    // Widened to double before the multiplication and subtraction, so that pens far apart cannot
    // overflow 32 bits.
    const double pen = double(state.PenX()) * dx + double(state.PenY()) * dy;
    const double trimmed = double(state.TrimmedPenX()) * dx + double(state.TrimmedPenY()) * dy;
    return ScaledRound(pen - trimmed, scale);
}

// Two advances of 384 steps (1.5 units each) move the pen to 384 and 768, which round to 2 and 3.
// The advances become 2 and 1, adding up to 3, where rounding each alone would give 4.
void RoundShapedPen(GlyphRecord* glyphs, UInt32 count) {
    const auto units = [](Int64 steps) { return RoundHalfEvenSaturated(double(steps) / kShapingPenSteps); };
    Int64 pen = 0;
    for (UInt32 i = 0; i < count; ++i) {
        GlyphRecord& g = glyphs[i];
        const Int32 before = units(pen);
        pen += g.advance;
        const bool far = g.x == std::numeric_limits<Int32>::max() || g.x == std::numeric_limits<Int32>::min();
        // Past the steps' 32-bit reach a glyph sits at the pen.
        g.x = far ? units(pen - g.advance) : units(g.x);
        // Replaced only after x is settled, since the fallback above still needs the advance in
        // steps to step back to the pen before this glyph.
        g.advance = SaturateToInt32(Int64(units(pen)) - before);
        g.y = units(g.y);
    }
}

ShapedText ShapeTextWithFace(ShapingScratch& scratch, std::string_view text, FT::FreeTypeFace& face,
                             const iTextStyle& style, const ShapeSettings& settings) {
    ShapedText result;
    // A lone U+FEFF stands for the paragraph mark: it bypasses the shaper, yields one empty glyph
    // and never counts as uncovered.
    if (text == "\xEF\xBB\xBF") {
        result.text = text;
        result.glyphs = &scratch.placeholder;
        result.count = 1;
        result.direction = 'N';
        return result;
    }
    // The shaper counts in 32 bits.
    KZR_LAYOUT_ASSERT(text.size() < 0xFFFFF000u);
    const Int32 text_class = style.GetTextClass();
    if (text_class >= 3 && text_class <= 8 && !face.IsBoxFont()) {
        scratch.mapped = MapMathAlphanumerics(text, text_class, style.GetFlags());
        // From here on the text is the mapped copy in the scratch. Coverage is tested on it and
        // the result's text views it, so byte lengths can differ from the caller's string.
        text = scratch.mapped;
    }
    const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
    // Bytes that do not decode count as U+FFFD (the set's own walk refuses them).
    const CodepointSet& coverage = face.GetCodepointCoverage();
    // One bit for each ASCII code point, rebuilt when the face changes: 'A' (65) is bit 1 of word
    // 1. This spares ordinary text a set lookup per character.
    if (scratch.ascii_face != &face) {
        scratch.ascii_face = &face;
        scratch.ascii_covered[0] = scratch.ascii_covered[1] = 0;
        for (UInt32 c = 0; c < 128; ++c)
            if (coverage.Contains(c)) scratch.ascii_covered[c >> 6] |= UInt64(1) << (c & 63);
    }
    bool covered = true;
    // Stops at the first code point the face lacks; empty text counts as covered.
    for (std::size_t at = 0; at < text.size() && covered;) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            covered = (scratch.ascii_covered[byte >> 6] >> (byte & 63)) & 1;
            ++at;
            continue;
        }
        std::size_t used = 0;
        covered = coverage.Contains(DecodeOrReplace(text, at, used));
        at += used;
    }
    // The flag word is compared besides the style's address, so a style whose flags changed in
    // place gets fresh features.
    if (scratch.feature_style != &style || scratch.feature_flags != style.GetFlags() ||
        scratch.feature_mode != settings.layout_mode || !scratch.features) {
        scratch.features = scratch.buffers.GetFeatureArray(StyleFeatureMask(style, settings.layout_mode));
        scratch.feature_style = &style;
        scratch.feature_flags = style.GetFlags();
        scratch.feature_mode = settings.layout_mode;
    }
    const FeatureArrayPtr& features = scratch.features;
    // Shaped in finer steps so that the pen, not each advance, is rounded.
    const Int32 spacing = SaturateToInt32(Int64(style.GetSpacingAdjust()) * kShapingPenSteps);
    GlyphRun& run = ShapeText(scratch.run, scratch.buffers, ref, face.GetTextShaper(), PackShapingPair(0, 0),
                              PackShapingPair(spacing, 0), settings.scale * kShapingPenSteps, features, settings.rtl);
    // The records are the scratch's own (its shaping buffers): rounded where they lie.
    RoundShapedPen(const_cast<GlyphRecord*>(run.glyphs), run.glyph_count);
    result.text = text;
    result.glyphs = run.glyphs;
    result.count = run.glyph_count;
    result.value = static_cast<Int32>(run.script);
    result.direction = run.run_class;
    result.uncovered = !covered;

    const bool has_space = text.find(' ') != std::string_view::npos;
    // A glyph index of 0 leaves the spaces as they are. Otherwise only the glyph is swapped below:
    // the code point stays 0x20 and the advance stays that of the space.
    const UInt32 dot = settings.show_hidden_marks && has_space ? face.GetGlyphIndex(0xB7) : 0;
    // Records are copied only if they must change; a plain rightward run keeps pointing at the
    // shaper's own buffer.
    if (dot != 0 || (settings.direction & 3) != eRightDir) {
        scratch.glyphs.assign(result.glyphs, result.glyphs + result.count);
        if (dot != 0)
            for (GlyphRecord& g : scratch.glyphs)
                if (g.codepoint == 0x20) g.glyph = dot;
        if ((settings.direction & 3) != eRightDir)
            RotateIntoDirection(scratch.glyphs.data(), static_cast<UInt32>(scratch.glyphs.size()), settings.direction);
        result.glyphs = scratch.glyphs.data();
        result.shared = true;
    }
    return result;
}

// Defined here because the header only forward-declares the face class.
bool iTextFontState::FaceHas(FT::FreeTypeFace& face, UInt32 code_point) { return face.HasCodepoint(code_point); }

Int32 LayoutModeLevel(double layout_version) {
    // NaN and infinities count as the current rules, level 15. Other versions round down, 14.7 to
    // 14, and the clamp keeps the cast in range.
    if (!std::isfinite(layout_version)) return 15;
    return static_cast<Int32>(std::clamp(std::floor(layout_version), -1.0e6, 1.0e6));
}

void ApplyDocumentTextOptions(PaginationContextCore& core) {
    TextPlacementScratch& text = core.m_text;
    text.mode_level = LayoutModeLevel(core.m_layout_version);
    text.compat_version = text.mode_level;
    // The tab rules of the line builder compare the same version.
    core.m_tab_compat_version = text.mode_level;
    // Without a document the switches and the hyphenation zone keep the values they had; only the
    // levels above are set.
    if (const iFlowDocument* document = core.m_document) {
        const iPaginationOptions& options = document->PaginationOptions();
        text.hyphenation_zone = options.GetIntegerOption();
        text.auto_hyphenation = options.GetAutoHyphenation();
        text.no_break_at_hyphens = options.GetNoBreakAtHyphens();
        text.east_asian_punctuation = options.GetEastAsianPunctuationClasses();
    }
}

Int32 TextLayoutMode(const PaginationContext& context) {
    const iFlowDocument* document = context.Core().m_document;
    return document ? static_cast<Int32>(document->LayoutMode()) : 0;
}

bool ShowsHiddenMarks(const PaginationContext& context) {
    const iFlowDocument* document = context.Core().m_document;
    return document && document->PaginationOptions().GetShowHiddenMarks();
}

ShapedText ShapeText(PaginationContext& context, std::string_view text, FT::FreeTypeFace* face,
                     const iTextStyle& style, bool reversed) {
    TextPlacementScratch& scratch = context.Core().m_text;
    if (!face && scratch.fonts) face = scratch.fonts->CurrentFace();
    if (!face) {
        ShapedText none;
        none.text = text;
        // Empty text lacks nothing, so it is not reported as uncovered even without a face.
        none.uncovered = !text.empty();
        return none;
    }
    ShapeSettings settings;
    settings.layout_mode = TextLayoutMode(context);
    settings.scale = context.Core().m_face_scale;
    settings.direction = LineDirectionOf(context.m_cross_side);
    settings.rtl = reversed;
    settings.show_hidden_marks = ShowsHiddenMarks(context);
    // The glyphs lie in the scratch, hence the copy that follows. The paragraph mark's placeholder
    // is not copied, so last_shaping then still holds the shaping before it.
    const ShapedText shaped = ShapeTextWithFace(scratch.shaping, text, *face, style, settings);
    // A span split at a line end goes on with these glyphs.
    if (shaped.glyphs != &scratch.shaping.placeholder)
        scratch.last_shaping.assign(shaped.glyphs, shaped.glyphs + shaped.count);
    return shaped;
}

bool ApplyFaceSize(PaginationContext& context, Int32 width, Int32 height) {
    TextPlacementScratch& scratch = context.Core().m_text;
    FT::FreeTypeFace* face = scratch.fonts ? scratch.fonts->CurrentFace() : nullptr;
    if (!face) return false;
    const UInt32 resolution = static_cast<UInt32>(std::max<Int32>(1, context.Core().m_resolution));
    // Height in the upper half and width in the lower, the form GetCharSize is compared in. Going
    // through UInt32 first keeps a negative width from spilling its sign into the height.
    const UInt64 wanted = static_cast<UInt64>(static_cast<UInt32>(height)) << 32 | static_cast<UInt32>(width);
    if (face->GetCharSize() != wanted) {
        face->SetResolution(resolution);
        face->SetCharSize(static_cast<UInt32>(width), static_cast<UInt32>(height));
        return true;
    }
    // A change of resolution alone is applied but not reported; false also stands for having no
    // face.
    if (face->GetResolution() != resolution) face->SetResolution(resolution);
    return false;
}

}  // namespace kzr::Layout
