/*
 * Breaks a text into lines for a box at a fixed font size of 16, places them from the top down,
 * and measures blocks of text. Both layout entry points wrap their output in a BoxElementPlacer
 * and hand it to FillBoxLines, which reorders and splits the text, measures the units through
 * MeasureTextLines and calls the placer for every line it completes. First-line heights come from
 * glyph outlines, which BoxGlyphPoints takes from a per-thread store while a GlyphOutlineReuse
 * object lives. Measuring uses a builder of its own, so the caller's builder is touched only by
 * the placer.
 */
#include "PDF/Annots/TextBoxLayout.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/Matrix2D.h"
#include "Common/icu/BIDIwrap.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/TextRuns.h"

namespace kzr::PDF {

namespace {

// Sizes in the box's units: lines lie 19.2 apart and the default first baseline is 12.8 below the
// top.
constexpr double kBoxFontSize = 16;
constexpr double kBoxLinePitch = 1.2 * kBoxFontSize;
constexpr double kBoxDefaultAscent = 0.8 * kBoxFontSize;
constexpr double kBoxMinWidth = 8;

bool IsBoxLineBreak(Unicode c) noexcept { return c == 0x0A || c == 0x0D; }

bool StartsWithBoxBreak(const UString& s) noexcept { return !s.Empty() && IsBoxLineBreak(s.GetAt(0)); }
bool EndsWithBoxBreak(const UString& s) noexcept {
    return !s.Empty() && IsBoxLineBreak(s.GetAt(s.GetLength() - 1));
}

// A single unit in either range makes the whole text right-to-left, which turns around the
// paragraph order and the line assembly in FillBoxLines.
bool HasBoxRightToLeftChar(const UString& text) noexcept {
    const Unicode* units = text.CGetBuffer();
    for (int i = 0, n = text.GetLength(); i < n; ++i) {
        const Unicode c = units[i];
        if ((c >= 0x0590 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F)) return true;
    }
    return false;
}

// The direction of a unit's first strong character; a unit without one
// goes with the text.
bool IsBoxUnitRightToLeft(const UString& unit, bool text_rtl) {
    for (UInt32 cp : unit.CodePoints()) {
        const int cls = GetCharDirectionClass(static_cast<Int32>(cp));
        // Class 2 decides nothing and the scan goes on; class 1 is right-to-left and any other
        // class left-to-right. A unit of only class 2 characters takes the text's direction.
        if (cls != 2) return cls == 1;
    }
    return text_rtl;
}

// The element of one line, as a UTF-16 or a single-byte run.
Element& MakeBoxTextRun(ElementBuilder& builder, const Font& font, double size, const UString& text, bool unicode,
                        std::string& bytes, bool allow_eight_bit = true) {
    if (unicode) {
        // CreateUnicodeTextRun takes no font, so the text begin has to set font and size on the
        // builder first.
        builder.CreateTextBeginWithFont(font, size);
        return builder.CreateUnicodeTextRun(text.CGetBuffer(), text.GetLength());
    }
    // The bytes live in the caller's string, so the buffer still stands while the returned run is
    // being read.
    bytes = text.ConvertToAscii(allow_eight_bit);
    return builder.CreateTextRunWithFont(bytes.data(), static_cast<Int32>(bytes.size()), font, size);
}

// The store of the innermost live GlyphOutlineReuse on this thread, or null outside any scope,
// when outlines are read afresh.
thread_local GlyphOutlineReuse::Store* tl_outline_reuse = nullptr;

// The points of the outline of code through to_text, as Font::GetGlyphPath
// gives them; false when it gives none (or fails).
bool BoxGlyphPoints(const Font& font, UInt32 code, double scale, const Common::Matrix2D& to_text,
                    std::vector<UInt8>& ops, std::vector<double>& points);

// How far the glyph outlines of the run reach above its baseline.
double BoxGlyphTop(const Font& font, const Element& run, double size) {
    // A font reporting no units per em is taken as 1000, which also keeps the divisions below from
    // dividing by zero. With 1000 units at size 16, an outline point at y = -700 lands 11.2 above
    // the baseline.
    const double upem = font.GetUnitsPerEm() > 0 ? font.GetUnitsPerEm() : 1000;
    // Outlines come in font units with y pointing down.
    const Common::Matrix2D to_text(size / upem, 0, 0, -size / upem, 0, 0);
    const Common::Matrix2D tm = run.GetTextMatrix();
    std::vector<UInt8> ops;
    std::vector<double> points;
    double top = 0;
    // Tells "no point yet" from a top of 0: the first finite y is taken even when negative, so a
    // run lying wholly below its baseline gives a negative height.
    bool any = false;
    for (CharIterator it = run.GetCharIterator(); !it.IsEnd(); it.Next()) {
        ops.clear();
        points.clear();
        if (!BoxGlyphPoints(font, it.GetCharCode(), size / upem, to_text, ops, points)) continue;
        for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
            double x = points[i], y = points[i + 1];
            tm.Mult(x, y);
            if (!std::isfinite(y)) continue;
            top = any ? std::max(top, y) : y;
            any = true;
        }
    }
    // The text matrix has added its own vertical offset to each y; taking it off leaves the height
    // above the baseline.
    return any ? top - tm.v : 0;
}

}  // namespace

struct GlyphOutlineReuse::Store {
    // The scale stands for the whole to_text matrix, which BoxGlyphTop builds from that scale
    // alone. A caller passing a matrix with other terms would need them in the key as well.
    struct Key {
        const FontImpl* font;
        UInt32 code;
        double scale;
        bool operator<(const Key& other) const {
            // std::less gives a total order on unrelated pointers, which the built-in < does not
            // promise and the map needs.
            if (font != other.font) return std::less<const FontImpl*>()(font, other.font);
            if (code != other.code) return code < other.code;
            return scale < other.scale;
        }
    };
    struct Outline {
        bool found = false;
        std::vector<double> points;
    };
    std::map<Key, Outline> outlines;
    // The fonts met, so that no other font object takes the address of one.
    std::map<const FontImpl*, Font> fonts;
};

// Scopes nest: the new one starts with an empty store and remembers the one it hides. They must
// therefore end in reverse order, on the thread they began on.
GlyphOutlineReuse::GlyphOutlineReuse() : mp_store(std::make_unique<Store>()), mp_outer(tl_outline_reuse) {
    tl_outline_reuse = mp_store.get();
}

// The outer store is put back before the members are destroyed, so the thread's pointer never
// refers to a freed store.
GlyphOutlineReuse::~GlyphOutlineReuse() { tl_outline_reuse = mp_outer; }

namespace {

// Bounds on what a scope keeps, whatever the document holds.
constexpr std::size_t kMaxKeptOutlines = 4096;
// Past either bound an outline is still read and returned, only not kept; nothing already kept is
// dropped to make room.
constexpr std::size_t kMaxKeptOutlinePoints = 4096;

bool BoxGlyphPoints(const Font& font, UInt32 code, double scale, const Common::Matrix2D& to_text,
                    std::vector<UInt8>& ops, std::vector<double>& points) {
    GlyphOutlineReuse::Store* store = tl_outline_reuse;
    const FontImpl* impl = font.GetImpl();
    // A scale that is not a number would never find its entry again.
    if (!store || !impl || !(scale == scale)) {
        try {
            return font.GetGlyphPath(code, ops, points, &to_text, false);
        } catch (const Common::Exception&) {
            return false;
        }
    }
    const GlyphOutlineReuse::Store::Key key{impl, code, scale};
    // A hit fills points but leaves ops as it came in, which is enough for BoxGlyphTop because it
    // reads points only. A kept "not found" is answered here too, without asking the font again.
    const auto kept = store->outlines.find(key);
    if (kept != store->outlines.end()) {
        points = kept->second.points;
        return kept->second.found;
    }
    bool found = false;
    try {
        found = font.GetGlyphPath(code, ops, points, &to_text, false);
    } catch (const Common::Exception&) {
        // Failures are not kept: the next measure reads the outline again.
        return false;
    }
    if (store->outlines.size() < kMaxKeptOutlines && points.size() <= kMaxKeptOutlinePoints) {
        // The font is held before its outline is entered, so no entry exists whose key address
        // could be freed and reused. For a font already held, emplace does nothing.
        store->fonts.emplace(impl, font);
        GlyphOutlineReuse::Store::Outline& outline = store->outlines[key];
        outline.found = found;
        outline.points = points;
    }
    return found;
}

}  // namespace

Rect& MeasureTextLinesAs(Rect& out, const Font& font, const UString& text, bool unicode, bool allow_eight_bit,
                         double* top_extent, double font_size) {
    // Both outputs are cleared first, so they hold zeros if a font call below throws.
    out.Set(0, 0, 0, 0);
    if (top_extent) *top_extent = 0;
    UString copy(text);
    const Int32 lines = CountTextLines(copy);
    ElementBuilder builder;
    std::string bytes;
    double widest = 0;
    double top = 0;
    for (Int32 i = 0; i < lines; ++i) {
        const std::pair<const Unicode*, Int32> part = GetTextLine(copy, i);
        const UString line = part.first ? UString(part.first, part.second) : UString();
        Element& run = MakeBoxTextRun(builder, font, font_size, line, unicode, bytes, allow_eight_bit);
        Rect box;
        run.GetBBox(box);
        widest = std::max(widest, box.Width());
        // Outlines are read only when the caller wants the top, and only for the first line. If
        // that line reaches 11 and a later line's box has its top at 15, the answer is 0.8 x 15 =
        // 12.
        if (top_extent) top = std::max(top, i == 0 ? BoxGlyphTop(font, run, font_size) : 0.8 * box.y2);
        builder.GetBuilder().ResetElement();
    }
    // The height depends on the line count alone: three lines at size 16 give 57.6, even if they
    // are empty.
    out.Set(0, 0, widest, lines * 1.2 * font_size);
    if (top_extent) *top_extent = top;
    return out;
}

Rect& MeasureTextLines(Rect& out, const Font& font, const UString& text, bool unicode, double* top_extent,
                       double font_size) {
    return MeasureTextLinesAs(out, font, text, unicode, true, top_extent, font_size);
}

namespace {

// What the filling does with the lines it makes: Begin once the box is known
// to hold text, Line for each line filled.
class BoxLinePlacer {
public:
    virtual ~BoxLinePlacer() = default;
    virtual void Begin() {}
    // Called from the top line down, after Begin. The line is a local of the filling loop, so a
    // placer that needs it later must copy it.
    virtual void Line(const UString& line, double x, double y) = 0;
};

// Puts the units into reading order, measures them all, then fills lines greedily. Once Begin has
// been called, a false return comes before the first Line and with remaining empty.
bool FillBoxLines(const Rect& box, const UString& text, const Font& font, ElementBuilder& builder, bool unicode,
                  bool char_mode, BoxLinePlacer& placer, UString& remaining) {
    remaining = UString();
    if (text.Empty()) return true;
    const bool rtl = HasBoxRightToLeftChar(text);
    const UString visual = LogicalToVisual(text, rtl ? 1 : 0, false);
    const double width = box.Width();
    const double height = box.Height();
    // A box with a non-finite corner would place lines nowhere.
    if (!box.IsFinite() || !(width >= kBoxMinWidth)) {
        remaining = visual;
        return true;
    }

    std::vector<UString> units;
    if (visual.Empty()) {
        units.emplace_back(Unicode{0x0A});
    } else {
        SplitTextIntoRuns(visual, units, char_mode);
    }
    // Back into reading order, paragraph by paragraph; the break that ends a
    // paragraph stays last.
    for (std::size_t start = 0; start < units.size();) {
        std::size_t end = start;
        while (end < units.size() && !StartsWithBoxBreak(units[end])) ++end;
        // The split gave units in display order. For right-to-left text the whole paragraph is
        // turned round, and then the stretches running against the text's direction are turned
        // back on their own. In left-to-right text only those stretches are reversed.
        if (rtl) std::reverse(units.begin() + start, units.begin() + end);
        for (std::size_t i = start; i < end;) {
            if (IsBoxUnitRightToLeft(units[i], rtl) == rtl) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < end && IsBoxUnitRightToLeft(units[j], rtl) != rtl) ++j;
            std::reverse(units.begin() + i, units.begin() + j);
            i = j;
        }
        start = end + 1;
    }

    // Lines that fit: a last line is kept when more than a fifth of it shows.
    Int64 max_lines = 0;
    // A height of 42 holds two whole lines with 3.6 left over, so two; a height of 43 leaves 4.6,
    // so three. The count is clamped to the Int32 range before the cast. It is tested only after a
    // line is placed, so even a box of no height gets its first line.
    if (height > 0) {
        const double whole = std::floor(height / kBoxLinePitch);
        max_lines = whole >= static_cast<double>(std::numeric_limits<Int32>::max())
                        ? std::numeric_limits<Int32>::max()
                        : static_cast<Int64>(whole) + (height - whole * kBoxLinePitch > 3.84 ? 1 : 0);
    }

    placer.Begin();

    std::vector<double> widths(units.size());
    std::vector<double> tops(units.size());
    // All units are measured before any line is placed, so a word that is too wide is found while
    // no line is out yet. In character mode a unit wider than the box is let through and gets a
    // line to itself.
    for (std::size_t i = 0; i < units.size(); ++i) {
        Rect r;
        MeasureTextLines(r, font, units[i], unicode, &tops[i], kBoxFontSize);
        widths[i] = r.x2;
        if (!char_mode && widths[i] > width && widths[i] > 1) return false;
    }

    // Fits the first baseline to boxes about one line high. Height 16 gives a base of 16; heights
    // 14 and 18 both give fill 0.875, so base 14 and allowance 2; height 40 keeps 12.8 and 3.2.
    // Base and allowance add up to 16 in each case, the lowest the first baseline can lie.
    const double fill = 1 - std::fabs(height / kBoxFontSize - 1);
    double base = kBoxDefaultAscent;
    double allowance = kBoxFontSize - kBoxDefaultAscent;
    if (fill >= 1) {
        base = kBoxFontSize;
        allowance = 0;
    } else if (fill > 0.8) {
        base = fill * kBoxFontSize;
        allowance = (1 - fill) * kBoxFontSize;
    }

    // The line is kept as unit numbers, so that putting a unit in front
    // costs no copy of the line: the run of units against the text's
    // direction, and the body (the rest of the line). Left-to-right text
    // reads body then run, right-to-left text run then body.
    std::deque<std::size_t> body;
    std::deque<std::size_t> run;
    // Closes the run against the text's direction by joining it to the body on the side where
    // reading goes on: the right end for left-to-right text, the left end for right-to-left.
    const auto end_run = [&]() {
        if (rtl) {
            body.insert(body.begin(), run.begin(), run.end());
        } else {
            body.insert(body.end(), run.begin(), run.end());
        }
        run.clear();
    };
    // The rightmost unit of the line as it stands. Line breaks are placed at that end in both
    // directions, so this is where the loop finds them.
    const auto last_unit = [&]() -> const UString* {
        const std::deque<std::size_t>& tail = rtl ? (body.empty() ? run : body) : (run.empty() ? body : run);
        return tail.empty() ? nullptr : &units[tail.back()];
    };
    double line_width = 0;
    double line_top = 0;
    double ascent = kBoxDefaultAscent;
    Int64 line_number = 1;
    std::size_t next = 0;
    bool full = false;
    for (;; ++next) {
        const bool exhausted = next >= units.size();
        const UString* last = last_unit();
        // The exhausted test must come first, as widths[next] does not exist past the end. The
        // near-zero width test lets an overwide unit onto an empty line instead of flushing
        // forever. In a box 100 wide, a line at 90 is flushed before a unit of 15, which then
        // opens the next line.
        const bool flush = exhausted || (last && EndsWithBoxBreak(*last)) ||
                           (line_width > 0.001 && line_width + widths[next] > width);
        if (flush && last) {
            end_run();
            UString line;
            for (std::size_t u : body) line += units[u];
            body.clear();
            // The ascent is settled by the first line and kept, so later baselines stay exactly
            // 19.2 apart.
            if (line_number == 1) ascent = std::max(kBoxDefaultAscent, line_top);
            // With base 12.8 and allowance 3.2, a first line reaching 14 has its baseline 14 below
            // the box top and the second at 33.2; one reaching 20 is held at 16.
            const double y = box.y2 - (std::max(0.0, std::min(ascent - base, allowance)) + base +
                                       static_cast<double>(line_number - 1) * kBoxLinePitch);
            if (unicode) {
                while (EndsWithBoxBreak(line)) line.Resize(line.GetLength() - 1);
            }
            placer.Line(line, box.x1, y);
            line_width = 0;
            if (++line_number > max_lines) {
                // Leaving here keeps next on the unit that has not been placed, which is where the
                // remaining text starts.
                full = true;
                break;
            }
        }
        if (exhausted) break;
        const UString& unit = units[next];
        // A lone space that would open a line is dropped, at the start of the text as well as
        // after a wrap.
        if (!last_unit() && unit.GetLength() == 1 && unit.GetAt(0) == 0x20) continue;
        const bool unit_rtl = IsBoxUnitRightToLeft(unit, rtl);
        if (!rtl) {
            if (unit_rtl) {
                // Units against the direction go in front of each other: for left-to-right a and d
                // around right-to-left B and C, read as a B C d, the line becomes a C B d.
                run.push_front(next);
            } else {
                end_run();
                body.push_back(next);
            }
        } else if (StartsWithBoxBreak(unit)) {
            // A break goes to the right end even in right-to-left text. Pushed to the front like
            // other units, it would be missed by last_unit and the line would not end.
            end_run();
            body.push_back(next);
        } else if (!unit_rtl) {
            // Left-to-right units keep their order inside right-to-left text: read as A b c D, the
            // line becomes D b c A.
            run.push_back(next);
        } else {
            end_run();
            body.push_front(next);
        }
        line_width += widths[next];
        if (line_number == 1) line_top = std::max(line_top, tops[next]);
    }

    if (full) {
        // The rest is joined in reading order of its units, and is empty if the last line allowed
        // also took the last unit. The early return for a narrow box gives the display order
        // instead.
        for (std::size_t i = next; i < units.size(); ++i) remaining += units[i];
    }
    return true;
}

// Each line a text element of the font at size 16, placed by its text
// matrix, written when asked and handed to the sink when there is one.
class BoxElementPlacer final : public BoxLinePlacer {
public:
    BoxElementPlacer(const Font& font, ElementWriter* writer, ElementBuilder& builder, bool unicode,
                     iBoxLineSink* sink)
        : m_font(font), mp_writer(writer), m_builder(builder), m_unicode(unicode), mp_sink(sink) {}

    void Begin() override {
        // The empty run sets the font and size on the builder, which the Unicode runs made in Line
        // rely on because they name no font themselves. It is made even without a writer.
        Element& font_element = m_builder.CreateTextRunWithFont("", 0, m_font, kBoxFontSize);
        if (mp_writer) mp_writer->WriteElement(font_element);
    }
    void Line(const UString& line, double x, double y) override {
        Element* element = nullptr;
        if (m_unicode) {
            element = &m_builder.CreateUnicodeTextRun(line.CGetBuffer(), line.GetLength());
        } else {
            // Kept in a member so that the buffer stays unchanged after this call, until the next
            // line is converted.
            m_bytes = line.ConvertToAscii(true);
            element = &m_builder.CreateTextRunWithFont(m_bytes.data(), static_cast<Int32>(m_bytes.size()), m_font,
                                                       kBoxFontSize);
        }
        element->SetTextMatrix(1, 0, 0, 1, x, y);
        if (mp_writer) mp_writer->WriteElement(*element);
        if (mp_sink) mp_sink->PlaceLine(line, *element, x, y);
    }

private:
    const Font& m_font;
    ElementWriter* mp_writer;
    ElementBuilder& m_builder;
    bool m_unicode;
    iBoxLineSink* mp_sink;
    std::string m_bytes;
};

}  // namespace

bool LayoutTextInBox(const Rect& box, const UString& text, const Font& font, ElementWriter& writer,
                     ElementBuilder& builder, bool unicode, bool write_elements, bool char_mode,
                     UString& remaining) {
    // With write_elements off the runs are still made on the builder, and remaining and the answer
    // come out the same.
    BoxElementPlacer placer(font, write_elements ? &writer : nullptr, builder, unicode, nullptr);
    return FillBoxLines(box, text, font, builder, unicode, char_mode, placer, remaining);
}

bool LayoutTextLinesInBox(const Rect& box, const UString& text, const Font& font, ElementBuilder& builder,
                          bool unicode, bool char_mode, iBoxLineSink& sink, UString& remaining) {
    BoxElementPlacer placer(font, nullptr, builder, unicode, &sink);
    return FillBoxLines(box, text, font, builder, unicode, char_mode, placer, remaining);
}

}  // namespace kzr::PDF
