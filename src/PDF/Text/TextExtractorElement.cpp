// The text element processing: the characters of one text element become
// glyph records, words and runs, handed to the layout builder.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Text/TextChars.h"
#include "PDF/Text/TextExtractorFilters.h"
#include "PDF/Text/TextExtractorImpl.h"
#include "PDF/Text/TextLimits.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

// The quad of rect mapped by m (orientation kept) and its bounds.
void MapRect(const Common::Matrix2D& m, const Rect& rect, Rect& bounds, Quad& quad) {
    bounds = rect;
    ToQuad(bounds, m, quad);
}

// The object number of the font's dictionary, 0 for a direct or no object.
UInt32 FontObjectNumber(const Font& font) {
    SDF::Obj* dict = font.IsEmpty() ? nullptr : font.GetImpl()->GetSDFObj();
    if (!dict || !dict->GetIndirect()) return 0;
    return dict->GetObjNum();
}

// Meets, touching included; a box without width or height is grown by 1.
bool MeetsClip(Rect box, const Rect& clip) {
    box.Normalize();
    // The box is a copy, so growing it leaves the caller's unchanged. {100, 50, 100, 60} has no
    // width and becomes {99, 49, 101, 61}. Normalize comes first because the comparison below
    // needs ordered corners.
    if (box.x2 - box.x1 == 0 || box.y2 - box.y1 == 0) {
        box.x1 -= 1;
        box.y1 -= 1;
        box.x2 += 1;
        box.y2 += 1;
    }
    return box.x1 <= clip.x2 && box.x2 >= clip.x1 && box.y1 <= clip.y2 && box.y2 >= clip.y1;
}

// The Unicode units of a character: the font's mapping into an inline
// buffer of four, or a heap buffer for longer mappings.
class CharUnits {
public:
    // A count of 4 may mean that the small buffer was just filled, so the mapping is then repeated
    // into 64 units; a mapping of exactly four units takes that way too. The count is capped at
    // the buffer's size, which keeps reads through Data() and Count() inside it.
    void MapThroughFont(const Font& font, UInt32 code) {
        m_heap.clear();
        Int32 count = 0;
        font.MapToUnicode(code, m_small, 4, &count, true);
        if (count >= 4) {
            m_heap.assign(64, 0);
            count = 0;
            font.MapToUnicode(code, m_heap.data(), static_cast<Int32>(m_heap.size()), &count, true);
            if (count > static_cast<Int32>(m_heap.size())) count = static_cast<Int32>(m_heap.size());
        }
        m_count = count > 0 ? count : 0;
    }
    void SetCode(UInt32 code) {
        m_heap.clear();
        m_small[0] = static_cast<Unicode>(code & 0xFFFF);
        m_count = 1;
    }
    void SetSingle(Unicode unit) {
        m_heap.clear();
        m_small[0] = unit;
        m_count = 1;
    }
    Unicode* Data() { return m_heap.empty() ? m_small : m_heap.data(); }
    Int32 Count() const { return m_count; }

private:
    Unicode m_small[4] = {0, 0, 0, 0};
    std::vector<Unicode> m_heap;
    Int32 m_count = 0;
};

}  // namespace

bool TextExtractorImpl::ProcessTextElement(Element& element, IElementReader& reader) {
    const int kind = element.GetType();
    // While content is skipped, just the nesting is tracked: a begin inside the skipped part
    // raises the depth from 1 to 2, and two ends are needed to reach 0. Without counting the inner
    // begin, its end would resume extraction too early.
    if (m_skip_depth > 0) {
        if (kind == Element::e_marked_content_begin) ++m_skip_depth;
        if (kind == Element::e_marked_content_end) --m_skip_depth;
        return true;
    }
    ++m_element_count;
    switch (kind) {
        case Element::e_text_end: return false;
        case Element::e_marked_content_begin: MarkedContentBegin(element); return true;
        case Element::e_marked_content_end: MarkedContentEnd(); return true;
        case Element::e_text: break;
        default: return true;
    }
    try {
        ProcessText(element, reader);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        // A broken element ("Bad font", a degenerate glyph matrix) gives what
        // it gave so far; the text object goes on.
        EndActualTextState();
        NoteContentFailure("text in it cannot be read", e.GetMessage());
    }
    return true;
}

// Offset, element count and run state start afresh, so the element takes none of them from the one
// before. m_pending_space and m_glyph_index are not reset here.
void TextExtractorImpl::AddTextElement(Element& element, IElementReader& reader) {
    m_element_count = 0;
    m_char_offset = 0;
    m_run_state = TRunState();
    ProcessTextElement(element, reader);
}

void TextExtractorImpl::EndActualTextState() {
    m_in_actual_text = false;
    m_actual_text = UString();
    ClearJoinTarget();
}

// Used for elements that give no glyph records: their character codes are still recorded as used,
// and any actual text ends. Unless codes_only is set, m_char_offset moves on by the code lengths,
// so the offsets of later elements still count the characters passed over here.
void TextExtractorImpl::CountOnly(Element& element, bool codes_only) {
    const Font font = element.GetGState().GetFont();
    const UInt32 font_number = FontObjectNumber(font);
    for (CharIterator it = element.GetCharIterator(); !it.IsEnd(); it.Next()) {
        if (!codes_only) m_char_offset += it.GetCodeLength();
        RecordCharUse(font_number, static_cast<UInt16>(it.GetCharCode()));
    }
    EndActualTextState();
}

// Charged once per Unicode unit handed to AddGlyphToWord, not once per character: a glyph that
// maps to three units takes three.
bool TextExtractorImpl::TakeGlyphBudget() {
    if (m_page_glyphs < m_max_page_glyphs) {
        ++m_page_glyphs;
        return true;
    }
    NoteDroppedGlyphs(1);
    return false;
}

void TextExtractorImpl::NoteDroppedGlyphs(Int64 count) {
    // The total is still 0 at the first drop only, which limits the warning to one however many
    // glyphs follow.
    if (m_dropped_glyphs == 0)
        KZR_WARN("false", "Page has more than %lld glyphs; the rest are dropped",
                 static_cast<long long>(m_max_page_glyphs));
    m_dropped_glyphs += count;
}

void TextExtractorImpl::HandRun(BlockPtr& run, bool set_geometry, bool axis_aligned, bool is_identity,
                                const Common::Matrix2D& tm, const Rect& element_box) {
    // A null run is allowed, so ProcessText can call this after a flush without asking whether a
    // run was started. After the call run is empty in either case.
    if (!run) return;
    if (set_geometry) SetRunGeometry(run, axis_aligned, is_identity, tm, element_box);
    HandRunToBuilder(run);
    // A run the builder did not take goes here.
    run.reset();
}

// First decides whether the element gives glyphs at all, then prepares matrices, units and clip,
// then goes through the characters. Each one is measured, mapped to units, tested against the clip
// and given a zone before AddGlyphToWord puts it into m_word; FlushWord moves the word to the run
// and HandRun passes the run on. m_pending_space is a member, so a space at the end of one element
// still separates the first word of the next.
void TextExtractorImpl::ProcessText(Element& element, IElementReader& reader) {
    CharIterator first = element.GetCharIterator();
    if (first.IsEnd()) {
        EndActualTextState();
        return;
    }
    const GState& gs = element.GetGState();
    if (!ComposeTRunState(element, gs, m_run_state, true)) {
        CountOnly(element, true);
        return;
    }

    // Visibility from the render mode and the opacities.
    const int mode = gs.GetTextRenderMode();
    const double fill = gs.GetFillAlpha();
    const double stroke = gs.GetStrokeAlpha();
    bool visible = true;
    // Mode 3 hides text whatever the opacities are. A Type3 font is judged by the fill opacity
    // alone; for other fonts modes 0, 1 and 2 need a non-zero fill, stroke, or either of them.
    // Modes 4 to 7 stay visible here.
    if (mode == 3) {
        visible = false;
    } else if (m_run_state.m_font_type == Font::e_Type3) {
        visible = fill != 0;
    } else if ((mode == 0 && fill == 0) || (mode == 1 && stroke == 0) || (mode == 2 && fill == 0 && stroke == 0)) {
        visible = false;
    }
    m_run_state.m_visible = visible;
    // The keep-invisible flag rescues text hidden by mode or opacity, but not text whose optional
    // content is switched off.
    if ((!visible && !(m_flags & e_text_keep_invisible)) || !element.IsOCVisible()) {
        CountOnly(element, false);
        return;
    }

    // Prepare the element.
    WordFrag::Resize(m_word, 0);
    m_word.m_flags = 0;
    // tm becomes the mirrored matrix for right-to-left reading, while m_text_to_page stays
    // unmirrored for the clip test. The position adjustment changes sign because mirroring turns
    // the direction of advance round.
    Common::Matrix2D tm = m_run_state.m_text_to_page;
    if (m_right_to_left) {
        tm = m_mirror * tm;
        if (m_run_state.m_position_adjustment != 0)
            m_run_state.m_position_adjustment = -m_run_state.m_position_adjustment;
    }
    const bool is_identity = tm.IsIdentity();
    // Holds for upright and for 180-degree text, but not for text turned by 90 degrees, where a
    // and d are 0.
    const bool axis_aligned = tm.b == 0 && tm.c == 0 && tm.a != 0 && tm.d != 0;
    Rect element_box;
    bool element_has_ink = false;
    if (m_pending_space) {
        m_word.m_flags |= WordFrag::e_break_before;
        m_pending_space = false;
    }
    const Font& font = m_run_state.m_font;
    // Scales glyph units to text space. With size 12, full horizontal scale and 1000 units per em,
    // x = 500 gives 500 * 0.001 * 12 = 6, and y = 700 gives -8.4, since the vertical axis is
    // flipped. A Type3 font brings its own matrix instead of the units per em.
    Common::Matrix2D size_matrix(gs.GetHorizontalScale() / 100.0 * gs.GetFontSize(), 0, 0, gs.GetFontSize(), 0,
                                 0);
    Int32 upm = 1;
    if (m_run_state.m_font_type == Font::e_Type3) {
        size_matrix = size_matrix * font.GetType3FontMatrix();
    } else {
        upm = font.GetUnitsPerEm();
        // Zero would make the division below fail, so the usual 1000 stands in.
        if (upm == 0) upm = 1000;
        const double unit = 1.0 / upm;
        size_matrix = size_matrix * Common::Matrix2D(unit, 0, 0, -unit, 0, 0);
    }
    SetUnitsPerEm(font, upm);

    const UInt32 font_number = FontObjectNumber(font);
    const bool font_draws = !font.HasOnlyEmptyGlyphs();
    // Above this spacing each unit becomes a run of its own: the loop hands over the current run
    // before it adds the next unit. Actual text is exempt.
    const bool split_each_glyph = gs.GetCharSpacing() > 10;
    // Without a page set-up there is no clip entry: nothing is clipped.
    const double far = std::numeric_limits<double>::max();
    // Without clip tracking the first entry counts, so entries pushed after it drop no glyphs;
    // otherwise the latest entry applies.
    const Rect clip = m_clip_rects.empty()                    ? Rect(-far, -far, far, far)
                      : (m_flags & e_text_no_clip_tracking) ? m_clip_rects.front().m_rect
                                                            : m_clip_rects.back().m_rect;
    BlockPtr run;
    CharUnits units;
    for (CharIterator it = first; !it.IsEnd(); it.Next()) {
        const bool last_char = it.GetCount() == 1;
        const UInt32 code = it.GetCharCode();
        RecordCharUse(font_number, static_cast<UInt16>(code));
        const Common::Matrix2D glyph_to_text = Common::Matrix2D(1, 0, 0, 1, it.GetGlyphX(), it.GetGlyphY()) * size_matrix;
        // Advanced before any continue below, so characters left out by the clip or for lack of a
        // box still count in later offsets.
        m_char_offset += it.GetCodeLength();
        const Int32 offset = m_char_offset - it.GetCodeLength();
        double bx = it.GetGlyphX();
        double by = it.GetGlyphY();
        // Takes the glyph origin into the reading frame, where the text's rotation is removed; its
        // height there is the baseline handed to the layout.
        m_run_state.m_reading_frame.Mult(bx, by);
        const double baseline = by;
        // A font with nothing but empty glyphs is handled like invisible text, so with the
        // keep-invisible flag its characters can still be placed by metrics.
        const bool glyph_visible = visible && font_draws;

        Rect glyph_box;
        bool no_outline = false;
        bool has_ink = GlyphBox(it, reader, glyph_box, glyph_visible, &no_outline);
        // Whether the font maps the code to text other than whitespace.
        auto maps_to_text = [&] {
            Unicode probe[4];
            Int32 n = 0;
            if (!font.IsEmpty()) font.MapToUnicode(code, probe, 4, &n, true);
            return n >= 2 || (n == 1 && !IsWhitespace(probe[0]));
        };
        // Kept invisible text is placed by the font's metrics, and so is
        // text whose outline the font could not give (its box would be the
        // advance alone, read as a space), unless its code is whitespace.
        bool by_metrics = !has_ink && !glyph_visible && (m_flags & e_text_keep_invisible);
        // Asks the font for a second mapping only when the answer can matter: for a glyph placed
        // by metrics or one without an outline.
        const bool text_code = (by_metrics || no_outline) && maps_to_text();
        if (no_outline && text_code) by_metrics = true;
        Rect text_box;
        Quad text_quad;
        // The metric box in text space, measured once when needed.
        Rect metric;
        bool have_metric = false;
        // An outline box is in glyph units and goes through glyph_to_text; a metric box is already
        // in text space, hence the identity matrix in the other branch.
        if (!by_metrics) {
            MapRect(glyph_to_text, glyph_box, text_box, text_quad);
        } else {
            MetricBox(it, reader, metric);
            metric.Normalize();
            have_metric = true;
            text_box = metric;
            Rect bounds;
            MapRect(Common::Matrix2D(), text_box, bounds, text_quad);
            // Lets a kept invisible letter take the path of drawn glyphs below, while an invisible
            // space is still treated as a space.
            has_ink = text_code;
        }

        // The Unicode value.
        if (m_flags & e_text_map_unicode) {
            units.MapThroughFont(font, code);
        } else {
            units.SetCode(code);
        }
        if (!m_in_actual_text) {
            // A mapping of several units that begins with a control character is replaced as a
            // whole: {0x01, 0x41} becomes one U+FFFD. Zeros are replaced one by one: {0x41, 0}
            // becomes {0x41, 0xFFFD}. Units inside actual text are left as they are.
            if (units.Count() >= 2 && units.Data()[0] < 0x20) units.SetSingle(0xFFFD);
            for (Int32 i = 0; i < units.Count(); ++i)
                if (units.Data()[i] == 0) units.Data()[i] = 0xFFFD;
        }

        m_word.m_glyph_matrix = glyph_to_text;
        m_word.m_page_matrix = tm;
        Rect reading_box = MapRectBounds(m_run_state.m_reading_frame, text_box);
        Rect page_box;
        Quad page_quad;
        MapRect(m_run_state.m_text_to_page, text_box, page_box, page_quad);
        Rect test_page_box = page_box;
        Rect zone_box = reading_box;
        // A glyph without ink is tested against clip and zones by its metric box, which is
        // measured here unless that was done above. text_box itself stays unchanged.
        if (!has_ink) {
            if (!have_metric) {
                MetricBox(it, reader, metric);
                metric.Normalize();
            }
            test_page_box = MapRectBounds(m_run_state.m_text_to_page, metric);
            zone_box = MapRectBounds(m_run_state.m_reading_frame, metric);
        }

        // Metrics of 1e30 or NaN, or a size that overflows: no box to place
        // the glyph by, so it is left out and counted.
        if (!text_box.IsFinite() || !page_box.IsFinite() || !reading_box.IsFinite() ||
            !test_page_box.IsFinite() || !zone_box.IsFinite() || !std::isfinite(baseline)) {
            ++m_unplaceable_glyphs;
            // The index moves on for left-out glyphs as well, so it stays in step with the
            // characters the loop has passed.
            ++m_glyph_index;
            continue;
        }

        // Glyphs inside actual text skip the clip test, so clipping one of them does not break up
        // the replacement text.
        if (!m_in_actual_text && !MeetsClip(test_page_box, clip)) {
            ++m_glyph_index;
            continue;
        }

        Block* zone = FindZone(zone_box);
        // A run must lie in one zone, so a change of zone ends the current word and run before the
        // glyph is added. The zone is looked up with the unmirrored box, ahead of the
        // right-to-left step below.
        if (zone != m_run_state.m_zone) {
            FlushWord(run);
            if (run) {
                HandRun(run, true, axis_aligned, is_identity, tm, element_box);
                WordFrag::Resize(m_word, 0);
                m_word.m_flags = 0;
            }
            m_run_state.m_zone = zone;
        }

        if (m_right_to_left) {
            // The edges swap roles so that x1 stays the smaller: on a page 600 wide, 100 to 150
            // becomes 450 to 500. The page quad is rebuilt with the mirrored tm to match.
            const double x1 = m_page_width - reading_box.x2;
            const double x2 = m_page_width - reading_box.x1;
            reading_box.x1 = x1;
            reading_box.x2 = x2;
            Rect ignored;
            MapRect(tm, text_box, ignored, page_quad);
        }
        const RectRecord reading{reading_box, 0};

        if (!has_ink) {
            // Before any ink the box simply follows the latest blank, and the first inked glyph
            // replaces it. After ink, blanks between glyphs widen the box, but a blank at the very
            // end does not.
            if (!element_has_ink) {
                element_box = text_box;
            } else if (!last_char) {
                element_box.Union(text_box);
            }
            // m_pending_space is still set here only if the glyph before was a blank too, so a
            // second blank in a row ends the run.
            if (!m_in_actual_text && m_pending_space) HandRun(run, false, axis_aligned, is_identity, tm, element_box);
            // In left-to-right text a blank is not stored as a glyph: break flags on the words at
            // either side stand for it. In right-to-left or actual text its units are stored
            // instead, in a run of their own.
            if (!m_right_to_left && !m_in_actual_text) {
                if (!m_word.m_glyphs.empty()) {
                    m_word.m_flags |= WordFrag::e_break_after;
                    FlushWord(run);
                    WordFrag::Resize(m_word, 0);
                    m_word.m_flags = WordFrag::e_break_before;
                }
                m_pending_space = true;
            } else {
                if (!m_word.m_glyphs.empty()) {
                    FlushWord(run);
                    HandRun(run, true, axis_aligned, is_identity, tm, element_box);
                }
                const Int32 n = units.Count();
                ReverseRightToLeftStretches(units.Data(), n);
                for (Int32 i = 0; i < n; ++i) {
                    const Unicode unit = units.Data()[i];
                    if (!TakeGlyphBudget()) break;
                    AddGlyphToWord(reading, page_quad, text_quad, unit, offset, baseline, !m_right_to_left);
                }
                FlushWord(run);
                HandRun(run, true, axis_aligned, is_identity, tm, element_box);
            }
        } else {
            if (!element_has_ink) {
                element_box = text_box;
                element_has_ink = true;
            } else {
                element_box.Union(text_box);
            }
            if (m_pending_space) {
                m_word.m_flags |= WordFrag::e_break_before;
                m_pending_space = false;
            }
            const Int32 n = units.Count();
            if (m_flags & e_text_map_unicode) ReverseRightToLeftStretches(units.Data(), n);
            for (Int32 i = 0; i < n; ++i) {
                if (!m_in_actual_text && split_each_glyph) {
                    FlushWord(run);
                    HandRun(run, true, axis_aligned, is_identity, tm, element_box);
                }
                const Unicode unit = units.Data()[i];
                if (!TakeGlyphBudget()) break;
                AddGlyphToWord(reading, page_quad, text_quad, unit, offset, baseline, !m_right_to_left);
            }
        }
        ++m_glyph_index;
    }

    // Runs after the loop rather than at the last character, because that character may have left
    // through a continue while earlier glyphs still wait in m_word.
    UpdateSelectionBox(font);
    FlushWord(run);
    HandRun(run, true, axis_aligned, is_identity, tm, element_box);
}

void TextExtractorImpl::ReverseRightToLeftStretches(UInt16* units, Int32 count) {
    // Mirroring a unit across the whole value would take a Latin unit for an
    // Arabic one when the value mixes both; only the stretch is mirrored.
    // Its Arabic-Indic numbers keep their order, as in visual order.
    Int32 i = 0;
    while (i < count) {
        if (!IsRightToLeftChar(units[i])) {
            ++i;
            continue;
        }
        Int32 end = i + 1;
        while (end < count && IsRightToLeftChar(units[end])) ++end;
        // For {0x41, 0x0627, 0x0661, 0x0662} the stretch is the last three units. Reversing it
        // gives 0x0662, 0x0661, 0x0627, and the second call turns the number back: 0x0661, 0x0662,
        // 0x0627. The Latin 0x41 is not touched.
        std::reverse(units + i, units + end);
        ReverseArabicNumbers(units + i, units + end, [](UInt16 unit) { return unit; });
        i = end;
    }
}

// Fills state from the element and its graphics state. Without full, the orientation, offsets,
// reading frame and colour are not written and keep the values state came with.
bool ComposeTRunState(const Element& element, const GState& gs, TRunState& state, bool full) {
    state.m_font = gs.GetFont();
    state.m_font_type = state.m_font.IsEmpty() ? 0 : state.m_font.GetType();
    state.m_horizontal = state.m_font.IsEmpty() ? true : state.m_font.IsHorizontalMode();
    Common::Matrix2D ttp = element.GetCTM() * element.GetTextMatrix();
    state.m_text_to_page = ttp;
    if (full) {
        // A text x axis of zero length has no direction to decompose. The caller gets false, with
        // the font fields and m_text_to_page already overwritten.
        if (ttp.a * ttp.a + ttp.b * ttp.b == 0) return false;
        Common::Matrix2D scale, shear, rotation, translation;
        ttp.DecomposeQR(scale, shear, rotation, translation);
        double theta = std::atan2(rotation.b, rotation.a);
        if (theta < 0) theta += 2 * M_PI;
        // Sorts the angle into 40 sectors of 9 degrees, shifted by 4 so that nearly level text
        // falls into sector 0 from both sides: 3 degrees gives 7 / 9, code 0, and 357 gives 361,
        // wrapped to 1, also code 0. At 6 degrees, 10 / 9 gives code 1.
        float degrees = static_cast<float>(theta) * 57.29577951308232f + 4.0f;
        if (degrees >= 360.0f) degrees -= 360.0f;
        int code = static_cast<int>(degrees * (1.0f / 9.0f));
        if (code < 0) code = 0;
        if (code > 39) code = 39;
        state.m_orientation = static_cast<Int8>(code);
        state.m_rotation_a = rotation.a;
        state.m_rotation_c = rotation.c;
        // Offsets within 0.0001 of zero are rounding noise and become exactly 0.
        state.m_offset_x = std::fabs(translation.h) <= 0.0001 ? 0.0 : translation.h;
        state.m_offset_y = std::fabs(translation.v) <= 0.0001 ? 0.0 : translation.v;
        state.m_reading_frame = rotation.IsIdentity() ? ttp : rotation.Inverse() * ttp;
    }
    const double size = gs.GetFontSize();
    state.m_horizontal_scale = gs.GetHorizontalScale() / 100.0;
    state.m_font_size = size;
    // The length of the scaled vertical axis, so rotation does not change it: size 12 gives 24
    // both for c = 0, d = 2 and for c = -2, d = 0.
    state.m_page_font_size = std::sqrt((ttp.c * size) * (ttp.c * size) + (ttp.d * size) * (ttp.d * size));
    state.m_position_adjustment = element.GetPosAdjustment();
    if (state.m_font_type == Font::e_Type3) {
        const Rect& box = state.m_font.GetBBox();
        const Common::Matrix2D fm = state.m_font.GetType3FontMatrix();
        Common::Matrix2D scale, stretch, rotation, translation;
        fm.Decompose(scale, stretch, rotation, translation);
        const double sx = scale.a;
        const double sy = scale.d;
        // A Type3 box is in glyph units, so the font matrix's scale applies: y2 = 750, size 10 and
        // sy = 0.001 give an ascent of 7.5. An empty box or a zero scale leaves no usable measure,
        // and all three values become 0.
        if (box.x2 - box.x1 != 0 && box.y2 - box.y1 != 0 && sx != 0 && sy != 0) {
            state.m_type3_scale = sx;
            state.m_ascent = box.y2 * size * sy;
            state.m_descent = box.y1 * size * sy;
        } else {
            state.m_type3_scale = 0;
            state.m_ascent = 0;
            state.m_descent = 0;
        }
    } else {
        double ascent = state.m_font.IsEmpty() ? 0.0 : state.m_font.GetAscent();
        double descent = state.m_font.IsEmpty() ? 0.0 : state.m_font.GetDescent();
        // An empty font arrives here with 0 and 0 and gets the defaults as well; at size 10 they
        // give an ascent of 9.5 and a descent of -3.5.
        if (std::fabs(ascent - descent) < 1) {
            KZR_WARN("false", "Bad bbox");
            ascent = 950;
            descent = -350;
        }
        state.m_ascent = ascent * size / 1000.0;
        state.m_descent = descent * size / 1000.0;
    }
    if (full) {
        const ColorSpace cs = gs.GetFillColorSpace();
        // A pattern has no single colour to convert, so m_color keeps its former value.
        if (cs.GetType() != ColorSpace::e_pattern) {
            Common::ColorComponents rgb;
            cs.Convert2RGB(gs.GetFillColor(), rgb);
            for (int i = 0; i < 3; ++i) {
                double c = rgb.Get(i) * 255.0;
                // Written as a negated test so that NaN becomes 0 too; converting NaN to an
                // integer is undefined. The cast truncates: 0.5 gives 127.5 and is stored as 127.
                if (!(c > 0)) c = 0;
                if (c > 255) c = 255;
                state.m_color[i] = static_cast<UInt8>(c);
            }
        }
    }
    return true;
}

}  // namespace kzr::PDF
