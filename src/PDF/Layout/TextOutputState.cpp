/*
 * Turns runs of positioned glyphs into PDF text objects that carry structure marks and extractable
 * text. Bind comes first; SelectFont then decides how runs are written: by glyph index with each
 * glyph placed, or character by character with the run scaled towards its laid-out width. WriteRun
 * opens a text object when none is open, builds the run's matrix and passes both to the routine
 * for that mode. CloseTextObject ends the object and the marked content around it. The glyph
 * routine collects glyphs in a pending group that FlushGlyphGroup writes, and keeps widths, texts
 * and used glyphs per font dictionary.
 */
#include "PDF/Layout/TextOutputState.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Layout/Stream/RunInfoSink.h"
#include "Layout/Stream/StreamContent.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/GState.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Layout/StructTree.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/Str.h"

namespace kzr::PDF {

namespace {

struct TextVec {
    Int32 x;
    Int32 y;
};

// Left, Up, Right, Down in layout coordinates (y down).
constexpr TextVec kTextDirections[4] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};

TextVec TextDirectionOf(UInt8 d) noexcept { return kTextDirections[d & 3]; }
// The table entry after the reading direction: Right (2) has Down as its cross direction, and Down
// (3) wraps round to Left.
TextVec TextCrossOf(UInt8 d) noexcept { return kTextDirections[(d + 1) & 3]; }

// 2.5 gives 3 and -2.5 gives -3, so adjustments to either side round alike.
double TextRoundHalfAway(double v) noexcept { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

bool TextIsUnicodeWhiteSpace(Int32 cp) noexcept {
    return (cp >= 1 && cp <= 32) || cp == 160 || (cp >= 8192 && cp <= 8207) || (cp >= 8232 && cp <= 8239) ||
           (cp >= 8298 && cp <= 8303);
}

// What a character of the stream stands for in text: a scalar value, else
// the replacement character.
char32_t TextCharOf(Int32 cp) noexcept {
    // Zero also gives the replacement character, so callers first test for a record without a
    // character.
    if (cp <= 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return U'\uFFFD';
    return static_cast<char32_t>(cp);
}

// The glyph a record draws; anything outside the two-byte codes of
// Identity-H draws none.
bool TextHasGlyph(const Layout::PositionedGlyph& g) noexcept { return g.m_glyph >= 0; }

// The Type0 font's dictionary, when the font is one.
SDF::Obj* TextType0Dict(const Font& font) {
    // Callers take null as having no dictionary to work with: SelectFont then stays in Unicode
    // mode, and the supplement and the per-font records are left out.
    if (font.IsEmpty() || font.GetType() != Font::e_Type0) return nullptr;
    SDF::Obj* dict = font.GetImpl() ? font.GetImpl()->GetSDFObj() : nullptr;
    dict = dict ? dict->Resolve(true) : nullptr;
    return dict && dict->IsDict() ? dict : nullptr;
}

// The font's text for a code, as code points; empty when it has none.
std::u32string TextFontTextOf(const Font& font, UInt32 code) {
    Unicode units[16];
    Int32 count = 0;
    if (!font.MapToUnicode(code, units, 16, &count, true) || count <= 0) return {};
    std::u32string out;
    for (Int32 i = 0; i < count && i < 16; ++i) {
        const UInt32 u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
            out.push_back(static_cast<char32_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00)));
            ++i;
        } else {
            out.push_back(static_cast<char32_t>(u));
        }
    }
    return out;
}

UString TextToUString(const std::u32string& text) {
    static_assert(sizeof(char32_t) == sizeof(UInt32), "code points are 32-bit");
    return UString(reinterpret_cast<const UInt32*>(text.data()), static_cast<int>(text.size()));
}

// The first byte tells the length and each further byte carries six bits: U+20AC becomes E2 82 AC.
std::string TextToUTF8(const std::u32string& text) {
    std::string out;
    for (const char32_t c : text) {
        const UInt32 cp = c;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// The top byte of argb is alpha, then come red, green and blue: 80FF0000 is red at an alpha of
// 128/255. Black is written in DeviceGray with one component and any other colour in the given
// space with three, so the component count and the colour space have to change together.
void TextSetPlainColor(GState& gs, UInt32 argb, bool stroke, const ColorSpace& space) {
    const UInt32 r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    const double alpha = ((argb >> 24) & 0xFF) / 255.0;
    Common::ColorComponents components;
    if (r == 0 && g == 0 && b == 0) {
        components.Set(0, 0.0);
        components.SetCount(1);
        if (stroke) gs.SetStrokeColorSpace(ColorSpace::CreateDeviceGray());
        else gs.SetFillColorSpace(ColorSpace::CreateDeviceGray());
    } else {
        components.Set(0, r / 255.0);
        components.Set(1, g / 255.0);
        components.Set(2, b / 255.0);
        components.SetCount(3);
        if (stroke) gs.SetStrokeColorSpace(space);
        else gs.SetFillColorSpace(space);
    }
    if (stroke) {
        gs.SetStrokeColor(components);
        if (gs.GetStrokeAlpha() != alpha) gs.SetStrokeAlpha(alpha);
    } else {
        gs.SetFillColor(components);
        if (gs.GetFillAlpha() != alpha) gs.SetFillAlpha(alpha);
    }
}

}  // namespace

// The objects are kept as plain pointers and must outlive their use here. The pen is read through
// its pointers at each run, so the caller can move it without binding again. Without a marker
// builder, the text builder makes the marks too.
void TextOutputState::Bind(ElementBuilder* builder, ElementBuilder* marker_builder, ElementWriter* writer,
                           const double* pen_x, const double* pen_y, Layout::StructTreeBuilder* tag_tree,
                           std::function<void()> write_pending_path) {
    mp_builder = builder;
    mp_marker_builder = marker_builder ? marker_builder : builder;
    mp_writer = writer;
    mp_pen_x = pen_x;
    mp_pen_y = pen_y;
    mp_tag_tree = tag_tree;
    m_write_pending_path = std::move(write_pending_path);
}

// An outline needs both a width and a colour that is not fully transparent. Render mode 2 fills
// and strokes the glyphs, which thickens them. Mode 0 only fills, and has to be set explicitly
// because the graphics state would otherwise keep an earlier outline.
void TextOutputState::ApplyColors(Element& element) const {
    GState& gs = element.GetGState();
    const bool outline = m_outline_width != 0 && (m_outline_color >> 24) != 0;
    if (outline) {
        TextSetPlainColor(gs, m_outline_color, true, m_color_space);
        gs.SetLineWidth(m_outline_width);
        gs.SetLineCap(0);
        gs.SetLineJoin(0);
        gs.SetTextRenderMode(2);
    } else {
        gs.SetTextRenderMode(0);
    }
    TextSetPlainColor(gs, m_fill_color, false, m_color_space);
}

// Does nothing while an object is open, so only the node given when it was opened receives the
// marked-content id. Text of another node needs CloseTextObject first, or it would count as the
// earlier node's content.
void TextOutputState::BeginTextObject(Layout::StructElement* tag_node) {
    if (mp_element) return;
    KZR_VERIFY(mp_builder && mp_writer, "The text output is not bound to a writer");
    // PDF allows no path inside a text object, so a waiting one goes out first. Doing it here also
    // keeps it outside the marked content begun below.
    if (m_write_pending_path) m_write_pending_path();
    if (tag_node && mp_tag_tree && mp_tag_tree->InsideDecorative()) {
        // Decorative elements are left out of the structure: their text is
        // an artifact, with no id the structure would have to hold.
        mp_writer->WriteElement(mp_marker_builder->CreateArtifactBegin());
        m_mcid_span_open = true;
    } else if (tag_node && mp_tag_tree) {
        // The same number goes into the node and into the content stream; it is what ties the text
        // to its structure element.
        const UInt32 mcid = mp_tag_tree->NextMarkedContentId();
        tag_node->AddMarkedContentId(mcid);
        auto props = std::make_unique<SDF::Dict>();
        SDF::PutNumberByName(*props, "MCID", mcid);
        mp_writer->WriteElement(mp_marker_builder->CreateMarkedContentBeginInlineProperties("Span", props.release()));
        m_mcid_span_open = true;
    }
    Element& begin = mp_builder->CreateTextBeginWithFont(m_font, m_font_size);
    ApplyColors(begin);
    GState& gs = begin.GetGState();
    // A soft mask still in the graphics state would apply to the text as well.
    if (gs.GetSoftMask()) gs.SetSoftMask(nullptr);
    mp_writer->WriteElement(begin);
    // Kept so that later font and colour changes reach the state of the open object; null means
    // that none is open.
    mp_element = &begin;
}

// The marked content was begun before the text object, so it ends after it; PDF wants the two
// properly nested. The flag covers an artifact as well as a span with an id.
void TextOutputState::CloseTextObject() {
    if (!mp_element) return;
    mp_element = nullptr;
    mp_writer->WriteElement(mp_builder->CreateTextEnd());
    if (m_mcid_span_open) {
        m_mcid_span_open = false;
        mp_writer->WriteElement(mp_marker_builder->CreateMarkedContentEnd());
    }
}

// Glyph indices can serve as codes only when the font is Type0 and its first descendant maps CIDs
// to glyphs by Identity, so that a CID is the glyph index itself. Any absent or different link in
// that chain leaves the Unicode mode, which is set first.
void TextOutputState::SelectFont(const Font& font) {
    m_font = font;
    m_text_mode = kUnicodeMode;
    if (SDF::Obj* type0 = TextType0Dict(font)) {
        SDF::Obj* fonts = type0->FindObj(SDF::Name("DescendantFonts"));
        SDF::Obj* cid = fonts && fonts->IsArray() && fonts->Size() > 0 ? fonts->GetAt(0) : nullptr;
        cid = cid ? cid->Resolve(true) : nullptr;
        SDF::Obj* map = cid && cid->IsDict() ? cid->FindObj(SDF::Name("CIDToGIDMap")) : nullptr;
        map = map ? map->Resolve(true) : nullptr;
        if (map && map->IsName() && StringRef(map->GetName()) == StringRef("Identity")) m_text_mode = kGlyphIndexMode;
    }
    if (mp_element) mp_element->GetGState().SetFont(m_font, m_font_size);
}

// A width of 0 or a fully transparent colour switches the outline off again.
void TextOutputState::SetSyntheticBold(UInt32 color, double width) {
    m_outline_color = color;
    m_outline_width = width;
    if (mp_element) ApplyColors(*mp_element);
}

void TextOutputState::ApplyStateToOpenObject() {
    if (!mp_element) return;
    if (!m_font.IsEmpty()) mp_element->GetGState().SetFont(m_font, m_font_size);
    ApplyColors(*mp_element);
}

void TextOutputState::WriteElement(Element& element) { mp_writer->WriteElement(element); }

// Counts every call, also those past the limit that are no longer reported. A message that a long
// font name would push beyond the buffer is cut short by snprintf.
void TextOutputState::ReportUncovered(UInt32 code_point) {
    ++m_uncovered_count;
    // Enough to find the text; a stream full of them must not fill the
    // run information.
    constexpr UInt64 kMaxUncoveredReports = 64;
    if (!mp_run_info || m_uncovered_count > kMaxUncoveredReports) return;
    char message[96];
    std::snprintf(message, sizeof(message), "No glyph for the character U+%04X in font %s; kept as text only",
                  code_point, m_font.IsEmpty() ? "(none)" : m_font.GetName());
    mp_run_info->ReportText(message, 1, __LINE__, __FILE__, Layout::RunInfoSink::kWarning);
}

// Text extraction takes ActualText in place of what the enclosed glyphs map to. Pending glyphs
// must be flushed before this call and before EndActualText, or they would land on the wrong side
// of the mark.
void TextOutputState::BeginActualText(const std::u32string& text) {
    auto props = std::make_unique<SDF::Dict>();
    SDF::PutText(*props, "ActualText", TextToUString(text));
    WriteElement(mp_marker_builder->CreateMarkedContentBeginInlineProperties("Span", props.release()));
}

void TextOutputState::EndActualText() { WriteElement(mp_marker_builder->CreateMarkedContentEnd()); }

// Stores the text as UTF-8 under the glyph number in hexadecimal, with at least four digits: glyph
// 3 has the key 0003. The entries hang on the font's own dictionary, so all runs in that font
// share them.
void TextOutputState::AddToUnicodeSupplement(UInt32 glyph, const std::u32string& text) {
    SDF::Obj* type0 = TextType0Dict(m_font);
    if (!type0 || text.empty()) return;
    SDF::Obj* sup = type0->FindObj(SDF::Name("__toUnicodeSup"));
    if (!sup || !sup->IsDict()) sup = SDF::PutDict(*type0, "__toUnicodeSup");
    char key[12];
    std::snprintf(key, sizeof(key), "%04X", glyph);
    const std::string utf8 = TextToUTF8(text);
    SDF::PutString(*sup, key, utf8.data(), static_cast<UInt32>(utf8.size()));
}

// In glyph mode du and dv stay 0, because each group with a matrix adds its own offset. A Unicode
// run has a single matrix for all its characters, so the first record's place along the direction
// and a common baseline go in here: for text to the right, a first m_x of 400 gives a du of 10.
Common::Matrix2D TextOutputState::RunMatrix(const Layout::PositionedGlyph* glyphs, UInt32 count) const {
    const TextVec dir = TextDirectionOf(m_direction);
    const TextVec cross = TextCrossOf(m_direction);
    double du = 0, dv = 0;
    if (m_text_mode == kUnicodeMode && count > 0) {
        du = (double(dir.x) * glyphs[0].m_x + double(dir.y) * glyphs[0].m_y) * 0.025;
        bool any = false;
        double top = 0;
        // The baseline is the greatest cross coordinate among the records with an advance; records
        // without one do not move it. The cross direction points down for text to the right while
        // text space points up, hence the minus: 80 gives a dv of -2.
        for (UInt32 i = 0; i < count; ++i) {
            if (glyphs[i].m_advance == 0) continue;
            const double c = double(cross.x) * glyphs[i].m_x + double(cross.y) * glyphs[i].m_y;
            top = any ? std::max(top, c) : c;
            any = true;
        }
        dv = any ? -top * 0.025 : 0;
    }
    Common::Matrix2D m(1, 0, 0, 1, mp_pen_x ? *mp_pen_x : 0, mp_pen_y ? *mp_pen_y : 0);
    if (m_direction != e_right) {
        // For Down this is (0, 1, -1, 0) with the inverse (0, -1, 1, 0), which sends the text's x
        // axis down a page whose y axis points up. For Right it would be the identity, so that
        // case is skipped.
        const Common::Matrix2D d(dir.x, dir.y, cross.x, cross.y, 0, 0);
        m = m * d.Inverse();
    }
    // A stretch from a damaged stream that is no number draws unstretched.
    const double stretch = std::isfinite(m_stretch) ? m_stretch : 1.0;
    if (stretch != 1 || m_skew != 0 || du != 0 || dv != 0) {
        // The stretch acts along x only, but on the slant too: (x, y) goes to (stretch * (x + skew
        // * y) + du, y + dv).
        m = m * Common::Matrix2D(stretch, 0, stretch * m_skew, 1, du, dv);
    }
    return m;
}

void TextOutputState::WriteRun(const Layout::PositionedGlyph* glyphs, UInt32 count, Layout::StructElement* tag_node) {
    if (!glyphs || count == 0) return;
    if (m_font.IsEmpty()) {
        // Nothing can draw the run; its text is still not lost silently.
        for (UInt32 i = 0; i < count; ++i)
            if (glyphs[i].m_character != 0) ReportUncovered(TextCharOf(glyphs[i].m_character));
        return;
    }
    // With a text object open, what SetFont and SetTextState changed sits in
    // the builder's state and goes out with the first run element (writing
    // it on its own would repeat the last run's text matrix).
    if (!mp_element) BeginTextObject(tag_node);
    const Common::Matrix2D m = RunMatrix(glyphs, count);
    if (m_text_mode == kGlyphIndexMode) WriteGlyphIndexRun(glyphs, count, m);
    else WriteUnicodeRun(glyphs, count, m);
}

// Width and text are read from m_font at a glyph's first use, so font_dict must be that font's
// dictionary. The last font's table is remembered, which spares a lookup per glyph while the font
// stays the same. Clearing an entry's known flag makes the next call read it again.
const TextOutputState::GlyphFacts& TextOutputState::FactsOf(SDF::Obj* font_dict, UInt32 glyph) {
    if (font_dict != mp_facts_font || !mp_facts) {
        mp_facts_font = font_dict;
        mp_facts = &m_glyph_facts[font_dict];
    }
    GlyphFacts& facts = (*mp_facts)[glyph];
    if (!facts.known) {
        facts.width = m_font.GetWidth(glyph);
        facts.text = glyph == 0 ? std::u32string() : TextFontTextOf(m_font, glyph);
        facts.known = true;
    }
    return facts;
}

// Writes the collected glyphs as one element. A matrix places it absolutely, an adjustment shifts
// it from where the text before it ended, and with neither it simply continues there. Both are
// reset here, so a caller flushes first and sets the values for the next group afterwards.
void TextOutputState::FlushGlyphGroup() {
    if (m_group.empty()) return;
    Element& run = mp_builder->CreateUnicodeTextRun(m_group.data(), static_cast<Int32>(m_group.size()));
    if (m_group_has_matrix) run.SetTextMatrix(m_group_matrix);
    else if (m_group_adjustment != 0) run.SetPosAdjustment(m_group_adjustment);
    m_group.clear();
    m_group_has_matrix = false;
    m_group_adjustment = 0.0;
    WriteElement(run);
}

void TextOutputState::WriteGlyphIndexRun(const Layout::PositionedGlyph* glyphs, UInt32 count,
                                         const Common::Matrix2D& m) {
    const TextVec dir = TextDirectionOf(m_direction);
    const TextVec cross = TextCrossOf(m_direction);
    // In a direction other than right, a first step along x close to the first glyph's advance
    // shows that the positions still run along x. With an advance of 200, a step of 190 passes, as
    // 10 is below 20; an advance of 0 never passes.
    const bool folded = m_direction != e_right && count >= 2 &&
                        std::fabs((double(glyphs[1].m_x) - glyphs[0].m_x) - glyphs[0].m_advance) <
                            0.1 * std::fabs(double(glyphs[0].m_advance));
    const double last_x = glyphs[count - 1].m_x;
    const bool horizontal = dir.y == 0;
    const double sign = (m_direction == e_right || m_direction == e_down) ? 1.0 : -1.0;
    // Turns a distance in the stream into thousandths of the font size, the unit of widths and
    // adjustments: at size 10 the factor is 2.5, so a step of 200 becomes 500. A size that is not
    // positive and finite gives 0 instead of a division by it.
    const double to_text = m_font_size > 0 && std::isfinite(m_font_size) ? 0.025 * 1000.0 / m_font_size : 0.0;

    std::vector<bool>* used = nullptr;
    SDF::Obj* const font_dict = TextType0Dict(m_font);
    if (font_dict) {
        used = &m_used_glyphs[font_dict];
        // One flag for each two-byte code; glyph numbers are brought into that range before they
        // index it.
        if (used->empty()) used->resize(0x10000, false);
    }
    const auto width_of = [&](UInt32 glyph) {
        return font_dict ? FactsOf(font_dict, glyph).width : m_font.GetWidth(glyph);
    };
    const auto text_of = [&](UInt32 glyph) {
        if (glyph == 0) return std::u32string();
        return font_dict ? FactsOf(font_dict, glyph).text : TextFontTextOf(m_font, glyph);
    };
    UInt32 cluster_left = 0;  // glyphs still inside an open cluster span
    double r = 0, baseline = 0;
    const Layout::PositionedGlyph* prev = nullptr;
    // Characters met before any glyph of the run: they go with the next one.
    std::u32string orphans;

    for (UInt32 i = 0; i < count; ++i) {
        const Layout::PositionedGlyph& g = glyphs[i];
        if (!TextHasGlyph(g)) {
            if (!prev && g.m_character != 0) orphans.push_back(TextCharOf(g.m_character));
            continue;
        }
        // The group holds 16-bit codes, so a larger number is drawn as glyph 0.
        const UInt32 glyph = static_cast<UInt32>(g.m_glyph) > 0xFFFF ? 0 : static_cast<UInt32>(g.m_glyph);
        if (cluster_left == 0) {
            // A cluster: one character drawn with several glyphs (the later
            // ones carry no character), or several such in a row.
            std::u32string cluster;
            UInt32 k = 0;
            // Takes in each character whose next record has none, with the characterless records
            // after it. For A, none, none, B, C the walk stops at B, because C follows it
            // directly: k is 3 and the cluster's text is A.
            for (;;) {
                if (i + k >= count) break;
                if (glyphs[i + k].m_character == 0) {
                    ++k;
                    continue;
                }
                if (i + k + 1 >= count || glyphs[i + k + 1].m_character != 0) break;
                cluster.push_back(TextCharOf(glyphs[i + k].m_character));
                ++k;
            }
            if (k > 0) {
                // The span closes after the last glyph drawn inside it.
                for (UInt32 j = 0; j < k; ++j) {
                    if (!TextHasGlyph(glyphs[i + j])) continue;
                    // Only records that draw are counted, because only those count down again at
                    // the end of the main loop.
                    ++cluster_left;
                    if (glyphs[i + j].m_glyph == 0 && glyphs[i + j].m_character != 0)
                        ReportUncovered(TextCharOf(glyphs[i + j].m_character));
                }
                // Earlier glyphs go out before the span begins, or its text would replace theirs
                // as well.
                FlushGlyphGroup();
                BeginActualText(orphans + cluster);
                orphans.clear();
            } else {
                // The glyph's own text: its character and those of the
                // glyph-less records after it (a ligature).
                std::u32string text = orphans;
                if (g.m_character != 0) text.push_back(TextCharOf(g.m_character));
                // When f and i are drawn as one glyph, the second record has no glyph and its
                // character joins here. The text then has two characters and gets a span whatever
                // the font maps the glyph to.
                for (UInt32 j = i + 1; j < count && !TextHasGlyph(glyphs[j]); ++j)
                    if (glyphs[j].m_character != 0) text.push_back(TextCharOf(glyphs[j].m_character));
                orphans.clear();
                const bool ligature = text.size() > 1;
                if (glyph == 0 && g.m_character != 0) ReportUncovered(TextCharOf(g.m_character));
                if (!text.empty()) {
                    // Taken before the supplement is added, so this occurrence still gets its own
                    // span; a later one is compared with what the font gives by then.
                    const std::u32string mapped = text_of(glyph);
                    // Glyph 0 stands for any missing character: it gets no
                    // entry of its own.
                    if (glyph != 0 && mapped.empty() && g.m_byte_count != 1) {
                        AddToUnicodeSupplement(glyph, text);
                        // The supplement may now give the glyph a text.
                        if (font_dict) m_glyph_facts[font_dict][glyph].known = false;
                    }
                    // Whatever the font would give back differently is
                    // written beside the glyph, so no character is lost.
                    if (ligature || mapped != text) {
                        FlushGlyphGroup();
                        BeginActualText(text);
                        cluster_left = 1;
                    }
                }
            }
        }

        double X = g.m_x, Y = g.m_y;
        if (folded) {
            // Below, this works out to u = (m_x - last_x) * 0.025 and v = -m_y * 0.025, which puts
            // the last glyph at the run's origin along the direction. With a last_x of 600, a
            // glyph at 200 gets a u of -10.
            X = double(dir.x) * g.m_x + double(cross.x) * g.m_y - last_x * dir.x;
            Y = double(dir.y) * g.m_x + double(cross.y) * g.m_y - last_x * dir.y;
        }
        const double u = (X * dir.x + Y * dir.y) * 0.025;
        const double v = -(X * cross.x + Y * cross.y) * 0.025;

        if (used) (*used)[glyph] = true;
        // The first glyph and each change of baseline start a group with its own matrix. That
        // place is absolute, so the remainder in r starts again at 0.
        if (!prev || v != baseline) {
            FlushGlyphGroup();
            m_group_matrix = m;
            m_group_matrix.Translate(u, v);
            m_group_has_matrix = true;
            r = 0;
            baseline = v;
        } else {
            const UInt32 prev_glyph =
                static_cast<UInt32>(prev->m_glyph) > 0xFFFF ? 0 : static_cast<UInt32>(prev->m_glyph);
            const double w = width_of(prev_glyph);
            const double d = sign * (horizontal ? double(g.m_x) - prev->m_x : double(g.m_y) - prev->m_y);
            // r tells how far the pen, after the previous glyph's own width, stands beyond this
            // glyph's place. Running right at size 10, a width of 500 and a step of 210 give 500 -
            // 525 = -25. PDF subtracts an adjustment from the position, so -25 moves the glyph
            // forward.
            r = r + w - d * to_text;
            const double q = TextRoundHalfAway(r);
            if (q != 0) {
                FlushGlyphGroup();
                m_group_adjustment = q;
                // The remainder is carried on so that rounding errors do not add up along the
                // line: 0.4 writes nothing, another 0.4 makes 0.8, which is written as 1 and
                // leaves -0.2.
                r -= q;
            }
        }
        m_group.push_back(static_cast<UInt16>(glyph));
        // The flush comes before the end mark, so the span's last glyph stays inside it.
        if (cluster_left > 0 && --cluster_left == 0) {
            FlushGlyphGroup();
            EndActualText();
        }
        prev = &g;
    }
    FlushGlyphGroup();
    if (cluster_left > 0) EndActualText();
    if (!orphans.empty()) {
        // Characters with no glyph at all in the run: reported, not dropped
        // silently.
        for (const char32_t c : orphans) ReportUncovered(static_cast<UInt32>(c));
    }
}

void TextOutputState::WriteUnicodeRun(const Layout::PositionedGlyph* glyphs, UInt32 count, const Common::Matrix2D& m) {
    const double k = m_font_size > 0 && std::isfinite(m_font_size) ? 1000.0 / m_font_size : 0.0;
    const double cs = m_char_spacing * 0.025 * k;
    struct Entry {
        char32_t cp;
        double extra;
    };
    std::vector<Entry> entries;
    entries.reserve(count);
    double total_advance = 0, natural = 0;
    for (UInt32 i = 0; i < count; ++i) {
        const Layout::PositionedGlyph& g = glyphs[i];
        const double a = g.m_advance * 0.025 * k;
        // Added before the test for a character, so the advance of a record that carries none
        // still counts towards the width the run has to fill.
        total_advance += a;
        if (g.m_character == 0) continue;
        const char32_t cp = TextCharOf(g.m_character);
        const double w = m_font.GetWidth(static_cast<UInt32>(cp));
        // White space takes its laid-out advance plus the character spacing, whatever width the
        // font gives it. Other characters keep the font's width plus the spacing, and the scale
        // below makes up for the difference.
        const double e = TextIsUnicodeWhiteSpace(g.m_character) ? a - w + cs : cs;
        entries.push_back({cp, e});
        natural += w + e;
    }
    if (entries.empty()) return;
    double f = 1;
    if (natural != 0) {
        const size_t n = entries.size();
        // Short runs are scaled only in part: one character not at all, two by a third, three by
        // two thirds, four or more fully. Two characters with 1100 to fill and 1000 of their own
        // get 1/3 * 1.1 + 2/3, about 1.033.
        const double t = n >= 4 ? 1.0 : double(n - 1) / 3.0;
        f = t * (total_advance / natural) + (1 - t);
    }
    Common::Matrix2D tm = m;
    // Both axes are scaled alike, so the glyphs keep their proportions.
    tm.Scale(f, f);
    double r = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        Element& run = mp_builder->CreateCodePointTextRun(static_cast<UInt32>(entries[i].cp));
        if (i == 0) run.SetTextMatrix(tm);
        // The extra space of a character goes after it, before the next.
        const double q = TextRoundHalfAway(r);
        // Extra space needs a negative adjustment, and the rounding remainder stays in r. At the
        // first character r is 0, so the element with the matrix carries no adjustment; the extra
        // space after the last character is never written.
        if (q != 0) {
            run.SetPosAdjustment(-q);
            r -= q;
        }
        r += entries[i].extra;
        WriteElement(run);
    }
}

}  // namespace kzr::PDF
