/*
 * Turns handler calls into strings that can be compared one by one. Each override hands Add the
 * operation's name, its integer arguments and, where there are any, its doubles, strings,
 * addresses or element records as a text tail. Add joins them into one line and appends it to the
 * shared list, so the order of lines is the order of calls. The private helpers fix how each kind
 * of value is spelled, which is what makes equal arguments give equal text.
 */
#pragma once
// A content handler that writes every call it receives, arguments and all,
// as one line of text: two handlers that saw the same calls have equal logs.
#include <cstdio>
#include <string>
#include <vector>

#include "Layout/Model/NullContentStream.h"
#include "Layout/Style/GradientFill.h"
#include "Layout/Style/ImageDescription.h"

namespace kzr::Layout::buffertest {

// An operation that is not overridden here falls through to NullContentStream and leaves no line,
// so two logs could match although that call differed. A new operation needs an override of its
// own.
class BufferCallLog : public NullContentStream {
public:
    // Grows by one line per logged call and is not cleared here; use a fresh log for each run to
    // be compared.
    std::vector<std::string> m_lines;

    void MoveTo(Int32 dx, Int32 dy) override { Add("MoveTo", {dx, dy}); }
    void LineTo(Int32 dx, Int32 dy) override { Add("LineTo", {dx, dy}); }
    void CurveTo(const CurveSegment& c) override { Add("CurveTo", {c.m_x1, c.m_y1, c.m_x2, c.m_y2, c.m_x3, c.m_y3}); }
    void QuadTo(const QuadSegment& q) override { Add("QuadTo", {q.m_x1, q.m_y1, q.m_x2, q.m_y2}); }
    // The rotation is a double and goes into the tail, as the integer list would cut it: radii 400
    // and 200, end (500, 100), flags 1 and rotation 0.5 give "ArcTo 400 200 500 100 1 | 0.5".
    void ArcTo(const ArcSegment& a) override {
        Add("ArcTo", {a.m_rx, a.m_ry, a.m_dx, a.m_dy, a.m_flags}, Num(a.m_rotation));
    }
    void Rect(Int32 x, Int32 y, Int32 w, Int32 h) override { Add("Rect", {x, y, w, h}); }
    void ClosePath() override { Add("ClosePath", {}); }
    void SetLineWidth(Int32 v) override { Add("SetLineWidth", {v}); }
    void SetStrokeGradient(const GradientFill& g) override { Add("SetStrokeGradient", {}, Gradient(g)); }
    // Widened to 64 bits, so that 0xFF000000 is logged as 4278190080 and not as a negative number.
    void SetStrokeColor(UInt32 v) override { Add("SetStrokeColor", {static_cast<Int64>(v)}); }
    void SetFillColor(UInt32 v) override { Add("SetFillColor", {static_cast<Int64>(v)}); }
    void SetFillGradient(const GradientFill& g) override { Add("SetFillGradient", {}, Gradient(g)); }
    void SetLineStartCap(Int32 v) override { Add("SetLineStartCap", {v}); }
    void SetLineEndCap(Int32 v) override { Add("SetLineEndCap", {v}); }
    void SetLineJoin(Int32 v) override { Add("SetLineJoin", {v}); }
    void SetMiterLimit(double v) override { Add("SetMiterLimit", {}, Num(v)); }
    // A null pointer with count 0 is a valid empty range and logs the bare name.
    void SetDash(const Int32* lengths, UInt32 count) override {
        std::vector<Int64> values(lengths, lengths + count);
        Add("SetDash", values);
    }
    void SetFillRule(Int32 v) override { Add("SetFillRule", {v}); }
    void SetBlendMode(Int32 v) override { Add("SetBlendMode", {v}); }
    void Signal(const StringRef& t) override { Add("Signal", {}, Text(t)); }
    void BeginTag(const StringRef& t) override { Add("BeginTag", {}, Text(t)); }
    void EndTag(const StringRef& t) override { Add("EndTag", {}, Text(t)); }
    void SetTextState(const TextState& s) override {
        Add("SetTextState",
            {s.m_unused, s.m_flags, s.m_font_size, s.m_char_spacing, s.m_fill_color, s.m_outline_color,
             s.m_outline_width},
            Num(s.m_horizontal_stretch) + " " + Text(s.m_font_name));
    }
    // Reads three metrics, so the pointer must lead to at least that many.
    void SetFont(FontRequest&, const Int32* metrics, FreeTypeFace* face) override {
        Add("SetFont", {metrics[0], metrics[1], metrics[2]}, Pointer(face));
    }
    // Six numbers per glyph in one flat list: two glyphs give twelve, and an empty span leaves the
    // name alone.
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override {
        std::vector<Int64> values;
        for (UInt32 i = 0; i < glyphs.m_count; ++i) {
            const PositionedGlyph& g = glyphs.m_data[i];
            values.insert(values.end(), {g.m_x, g.m_y, g.m_glyph, g.m_advance, g.m_character, g.m_byte_count});
        }
        Add("AddGlyphs", values);
    }
    void OnBoundingBox(Int32 x, Int32 y, Int32 w, Int32 h, Int32 kind) override {
        Add("OnBoundingBox", {x, y, w, h, kind});
    }
    // The image data is logged by address and size, not by content, so two logs agree only if both
    // handlers were given the same buffer.
    void OnImage(const ImageDescription& i) override {
        Add("OnImage",
            {i.m_data_size, i.m_content_flags, i.m_width, i.m_height, i.m_num_tiles_x, i.m_num_tiles_y,
             static_cast<Int64>(i.m_package)},
            Pointer(i.m_data) + " " + Num(i.m_left_crop) + " " + Num(i.m_top_crop) + " " + Num(i.m_right_crop) + " " +
                Num(i.m_bottom_crop) + " " + Num(i.m_opacity) + " " + Num(i.m_rotation) + " " +
                Num(i.m_rotation_lat) + " " + Num(i.m_rotation_lon) + " " + Num(i.m_rotation_rev) + " " +
                Num(i.m_embedded_rotation) + " " + i.m_path);
    }
    void SetMarker(Int32 v) override { Add("SetMarker", {v}); }
    void BeginPage(Int32 w, Int32 h) override { Add("BeginPage", {w, h}); }
    void EndPage() override { Add("EndPage", {}); }
    void BeginDocument() override { Add("BeginDocument", {}); }
    void EndDocument() override { Add("EndDocument", {}); }
    void Link(const LinkDescription& l) override {
        Add("Link", {l.m_x, l.m_y, l.m_width, l.m_height}, Text(l.m_target));
    }
    // The path is logged by its records and not by its address, so a copy of the same elements
    // gives the same line.
    void SetClip(ElementSpan path) override { Add("SetClip", {path.m_count}, Records(path)); }
    void PushClip(const StringRef& name, ElementSpan path) override {
        Add("PushClip", {path.m_count}, Text(name) + " " + Records(path));
    }
    void PushRegionClip(const StringRef& name, Int32 a, Int32 b, Int32 c, Int32 d) override {
        Add("PushRegionClip", {a, b, c, d}, Text(name));
    }
    void PopClip(const StringRef& name) override { Add("PopClip", {}, Text(name)); }
    void PushTransform(const StringRef& name, const Common::Matrix2D& m) override {
        Add("PushTransform", {},
            Text(name) + " " + Num(m.a) + " " + Num(m.b) + " " + Num(m.c) + " " + Num(m.d) + " " + Num(m.h) + " " +
                Num(m.v));
    }
    void PopTransform(const StringRef& name) override { Add("PopTransform", {}, Text(name)); }
    void NamedSpan(const StringRef& name, const StringRef& text) override {
        Add("NamedSpan", {}, Text(name) + " " + Text(text));
    }
    void Comment(const StringRef& t) override { Add("Comment", {}, Text(t)); }
    // The rectangle must hold four values.
    void MarkPosition(Int32 kind, const Int32* r) override { Add("MarkPosition", {kind, r[0], r[1], r[2], r[3]}); }
    // Both values are logged as raw halves whatever m_data_type says, so no case per type is
    // needed.
    void OnInternalData(const InternalStreamData& d) override {
        Add("OnInternalData", {d.m_data_type, d.m_first.m_pair.lo, d.m_first.m_pair.hi, d.m_second.m_pair.lo,
                               d.m_second.m_pair.hi});
    }
    void AddAttachedElements(iFloatingContentInserter* inserter, ElementSpan els) override {
        Add("AddAttachedElements", {els.m_count}, Pointer(inserter) + " " + Records(els));
    }
    void AddReference(iContentNode* object, Int32 value) override { Add("AddReference", {value}, Pointer(object)); }
    void PushOffset(bool relative, double depth) override { Add("PushOffset", {relative}, Num(depth)); }
    void PopOffset(bool relative, double depth) override { Add("PopOffset", {relative}, Num(depth)); }

private:
    // MoveTo(3, -4) becomes "MoveTo 3 -4". The " | " appears only with a tail, so ClosePath is
    // logged as its name alone.
    void Add(const char* op, std::vector<Int64> values, const std::string& tail = std::string()) {
        std::string line = op;
        for (Int64 v : values) line += " " + std::to_string(v);
        if (!tail.empty()) line += " | " + tail;
        m_lines.push_back(line);
    }
    // 17 significant digits are enough to tell any two different finite doubles apart; 0.1 prints
    // as 0.10000000000000001. Fewer digits could make unequal arguments look equal. The longest
    // result, with sign, point and exponent, fits the buffer.
    static std::string Num(double v) {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", v);
        return text;
    }
    // Built from pointer and length, so no terminator is needed and embedded zero bytes are kept.
    // The quotes keep an empty string visible as ''.
    static std::string Text(const StringRef& t) { return "'" + std::string(t.data(), t.size()) + "'"; }
    // Addresses mean something only within one process, so compare logs from the same run and do
    // not store them as expected text.
    static std::string Pointer(const void* p) {
        char text[24];
        std::snprintf(text, sizeof text, "%p", p);
        return text;
    }
    static std::string Records(ElementSpan span) {
        std::string out;
        for (UInt32 i = 0; i < span.m_count; ++i) {
            out += std::to_string(span.m_data[i].m_pair.lo) + ":" + std::to_string(span.m_data[i].m_pair.hi) + " ";
        }
        return out;
    }
    // Each stop follows the five leading numbers as location@colour; without stops those numbers
    // stand alone.
    static std::string Gradient(const GradientFill& g) {
        std::string out = std::to_string(g.m_kind) + " " + std::to_string(g.m_start_x) + " " +
                          std::to_string(g.m_start_y) + " " + std::to_string(g.m_direction_x) + " " +
                          std::to_string(g.m_direction_y);
        for (UInt32 i = 0; i < g.StopCount(); ++i) {
            out += " " + Num(g.Stops()[i].m_location) + "@" + std::to_string(g.Stops()[i].m_color);
        }
        return out;
    }
};

}  // namespace kzr::Layout::buffertest
