/*
 * Turns handler traffic into comparable text and supplies hand-made records to feed to a reader.
 * The logging half formats arguments with a few small free functions and appends one string per
 * callback to a public vector, so call order is the vector's order. The building half appends
 * eight-byte records through chainable methods that end in one push, and then hands them out as a
 * borrowed span or as an owned copy. The two halves share no state, so a test can use either
 * alone.
 */
#pragma once
// Helpers of the element-stream tests: a content handler that writes every
// call as one line of text with its arguments, and a builder that writes
// element records by hand, field by field, as the record format lays them
// out (independent of the recorders).
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FontSupport/FontRequest.h"
#include "Layout/Stream/iContentHandler.h"

namespace kzr::Layout::stream_test {

// The quotes make an empty string visible as ''. Null data is replaced by "", which is valid only
// together with a size of 0, because the size is still used as the length. Quotes inside the text
// are not escaped.
inline std::string Str(const StringRef& s) { return "'" + std::string(s.data() ? s.data() : "", s.size()) + "'"; }
// Taking long long lets signed, unsigned and bool arguments widen without loss, so a UInt32 above
// the Int32 range logs as a positive number and true logs as 1.
inline std::string N(long long v) { return std::to_string(v); }
// %g keeps six significant digits and drops trailing zeros: 1.0 logs as 1 and 0.1234567 as
// 0.123457. Two doubles that differ only beyond that produce the same text.
inline std::string D(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}
// Fixed width keeps leading zeros, so 0xFF logs as 000000FF and the alpha byte of a colour is
// visible even when it is 0.
inline std::string Hex(UInt32 v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

class CallLog : public iContentHandler {
public:
    // Grows by one entry per callback and is not cleared here, so a test that reuses the log for a
    // second run has to clear it itself.
    std::vector<std::string> calls;

    void MoveTo(Int32 dx, Int32 dy) override { Add("MoveTo " + N(dx) + " " + N(dy)); }
    void LineTo(Int32 dx, Int32 dy) override { Add("LineTo " + N(dx) + " " + N(dy)); }
    void CurveTo(const CurveSegment& c) override {
        Add("CurveTo " + N(c.m_x1) + " " + N(c.m_y1) + " " + N(c.m_x2) + " " + N(c.m_y2) + " " + N(c.m_x3) + " " +
            N(c.m_y3));
    }
    void QuadTo(const QuadSegment& q) override {
        Add("QuadTo " + N(q.m_x1) + " " + N(q.m_y1) + " " + N(q.m_x2) + " " + N(q.m_y2));
    }
    void ArcTo(const ArcSegment& a) override {
        Add("ArcTo " + N(a.m_rx) + " " + N(a.m_ry) + " " + N(a.m_dx) + " " + N(a.m_dy) + " " + D(a.m_rotation) + " " +
            N(a.m_flags));
    }
    void Rect(Int32 x, Int32 y, Int32 w, Int32 h) override {
        Add("Rect " + N(x) + " " + N(y) + " " + N(w) + " " + N(h));
    }
    void ClosePath() override { Add("ClosePath"); }
    void SetLineWidth(Int32 w) override { Add("SetLineWidth " + N(w)); }
    void SetStrokeGradient(const GradientFill& g) override { Add("SetStrokeGradient " + Grad(g)); }
    void SetStrokeColor(UInt32 c) override { Add("SetStrokeColor " + Hex(c)); }
    void SetFillColor(UInt32 c) override { Add("SetFillColor " + Hex(c)); }
    void SetFillGradient(const GradientFill& g) override { Add("SetFillGradient " + Grad(g)); }
    void SetLineStartCap(Int32 c) override { Add("SetLineStartCap " + N(c)); }
    void SetLineEndCap(Int32 c) override { Add("SetLineEndCap " + N(c)); }
    void SetLineJoin(Int32 j) override { Add("SetLineJoin " + N(j)); }
    void SetMiterLimit(double l) override { Add("SetMiterLimit " + D(l)); }
    // The separator goes before each length, so a count of 0 logs plain SetDash with no trailing
    // space, and lengths is not read then.
    void SetDash(const Int32* lengths, UInt32 count) override {
        std::string s = "SetDash";
        for (UInt32 i = 0; i < count; ++i) s += " " + N(lengths[i]);
        Add(s);
    }
    void SetFillRule(Int32 r) override { Add("SetFillRule " + N(r)); }
    void SetBlendMode(Int32 m) override { Add("SetBlendMode " + N(m)); }
    void Signal(const StringRef& t) override { Add("Signal " + Str(t)); }
    void BeginTag(const StringRef& t) override { Add("BeginTag " + Str(t)); }
    void EndTag(const StringRef& t) override { Add("EndTag " + Str(t)); }
    void SetTextState(const TextState& s) override {
        Add("SetTextState " + N(s.m_unused) + " " + Hex(s.m_flags) + " " + N(s.m_font_size) + " " +
            N(s.m_char_spacing) + " " + D(s.m_horizontal_stretch) + " " + Hex(s.m_fill_color) + " " +
            Hex(s.m_outline_color) + " " + N(s.m_outline_width) + " " + Str(s.m_font_name));
    }
    // Only the presence of the face is logged, since its address would differ from run to run. All
    // three metrics are read.
    void SetFont(FontRequest& request, const Int32 metrics[3], FreeTypeFace* face) override {
        Add("SetFont " + Str(request.GetFamilyName()) + " " + N(metrics[0]) + " " + N(metrics[1]) + " " + N(metrics[2]) +
            (face ? " face" : " noface"));
    }
    // Brackets keep the six numbers of one glyph together, so a run of n glyphs has n groups, and
    // an empty span logs the bare name.
    void AddGlyphs(const PositionedGlyphSpan& g) override {
        std::string s = "AddGlyphs";
        for (UInt32 i = 0; i < g.m_count; ++i) {
            const PositionedGlyph& p = g.m_data[i];
            s += " [" + N(p.m_x) + " " + N(p.m_y) + " " + N(p.m_glyph) + " " + N(p.m_advance) + " " +
                 N(p.m_character) + " " + N(p.m_byte_count) + "]";
        }
        Add(s);
    }
    void OnBoundingBox(Int32 x, Int32 y, Int32 w, Int32 h, Int32 kind) override {
        Add("OnBoundingBox " + N(x) + " " + N(y) + " " + N(w) + " " + N(h) + " " + N(kind));
    }
    // The words between the values mark the groups in this long line. The package is reduced to 0
    // or 1. The data is logged as m_data_size raw bytes in quotes, or as none when the pointer is
    // null, whatever the size says.
    void OnImage(const ImageDescription& i) override {
        Add("OnImage " + N(i.m_data_size) + " " + Hex(i.m_content_flags) + " " + N(i.m_width) + " " + N(i.m_height) +
            " crop " + D(i.m_left_crop) + " " + D(i.m_top_crop) + " " + D(i.m_right_crop) + " " +
            D(i.m_bottom_crop) + " pkg " + N(i.m_package != 0) + " tilt " + D(i.m_rotation_lat) + " " +
            D(i.m_rotation_lon) + " " + D(i.m_rotation_rev) + " op " + D(i.m_opacity) + " src " +
            D(i.m_embedded_rotation) + " path " + Str(i.m_path) + " tiles " + N(i.m_num_tiles_x) + " " +
            N(i.m_num_tiles_y) + " angle " + D(i.m_rotation) + " data " +
            (i.m_data ? Str(StringRef(reinterpret_cast<const char*>(i.m_data), i.m_data_size)) : "none"));
    }
    void SetMarker(Int32 m) override { Add("SetMarker " + N(m)); }
    void BeginPage(Int32 w, Int32 h) override { Add("BeginPage " + N(w) + " " + N(h)); }
    void EndPage() override { Add("EndPage"); }
    void BeginDocument() override { Add("BeginDocument"); }
    void EndDocument() override { Add("EndDocument"); }
    void Link(const LinkDescription& l) override {
        Add("Link " + N(l.m_x) + " " + N(l.m_y) + " " + N(l.m_width) + " " + N(l.m_height) + " " + Str(l.m_target));
    }
    void SetClip(ElementSpan path) override { Add("SetClip " + N(path.m_count)); }
    // The first record is read as a header only when the span has one. An empty path therefore
    // logs its count of 0 and no type.
    void PushClip(const StringRef& name, ElementSpan path) override {
        Add("PushClip " + Str(name) + " " + N(path.m_count) +
            (path.m_count ? " first " + N(path.m_data[0].m_op_and_int.m_element_type) : ""));
    }
    void PushRegionClip(const StringRef& name, Int32 a, Int32 b, Int32 c, Int32 d) override {
        Add("PushRegionClip " + Str(name) + " " + N(a) + " " + N(b) + " " + N(c) + " " + N(d));
    }
    void PopClip(const StringRef& name) override { Add("PopClip " + Str(name)); }
    void PushTransform(const StringRef& name, const Common::Matrix2D& m) override {
        Add("PushTransform " + Str(name) + " " + D(m.a) + " " + D(m.b) + " " + D(m.c) + " " + D(m.d) + " " +
            D(m.h) + " " + D(m.v));
    }
    void PopTransform(const StringRef& name) override { Add("PopTransform " + Str(name)); }
    void NamedSpan(const StringRef& name, const StringRef& text) override {
        Add("NamedSpan " + Str(name) + " " + Str(text));
    }
    void Comment(const StringRef& t) override { Add("Comment " + Str(t)); }
    void MarkPosition(Int32 kind, const Int32 r[4]) override {
        Add("MarkPosition " + N(kind) + " " + N(r[0]) + " " + N(r[1]) + " " + N(r[2]) + " " + N(r[3]));
    }
    // Logs the low half of the first record but the high half of the second. The other two halves
    // do not appear, so a difference in them goes unnoticed by a comparison of logs.
    void OnInternalData(const InternalStreamData& d) override {
        Add("OnInternalData " + N(d.m_data_type) + " " + N(d.m_first.m_pair.lo) + " " + N(d.m_second.m_pair.hi));
    }
    // The std::string wrapper is needed because the conditional yields a plain char pointer, and
    // two char pointers cannot be added.
    void AddAttachedElements(iFloatingContentInserter* inserter, ElementSpan els) override {
        Add(std::string("AddAttachedElements ") + (inserter ? "inserter " : "none ") + N(els.m_count));
    }
    void AddReference(iContentNode* object, Int32 value) override {
        Add(std::string("AddReference ") + (object ? "object " : "none ") + N(value));
    }
    void PushOffset(bool relative, double depth) override { Add("PushOffset " + N(relative) + " " + D(depth)); }
    void PopOffset(bool relative, double depth) override { Add("PopOffset " + N(relative) + " " + D(depth)); }
    void Flush() override { Add("Flush"); }

private:
    void Add(std::string s) { calls.push_back(std::move(s)); }
    // Stops follow the geometry as location:colour, so stops at 0 and 1 end the text with "
    // 0:FFB00000 1:FF0000B0". Without stops only the kind and the four coordinates remain.
    static std::string Grad(const GradientFill& g) {
        std::string s = N(g.m_kind) + " " + N(g.m_start_x) + " " + N(g.m_start_y) + " " + N(g.m_direction_x) + " " +
                        N(g.m_direction_y);
        for (UInt32 i = 0; i < g.StopCount(); ++i) s += " " + D(g.Stops()[i].m_location) + ":" + Hex(g.Stops()[i].m_color);
        return s;
    }
};

// Writes records by hand. Every record starts zero.
class Records {
public:
    // Type and integer share a single record, so an element's arguments start in the record after
    // it.
    Records& Header(UInt32 type, Int32 m) {
        uStreamContent r = Zero();
        r.m_op_and_int.m_element_type = type;
        r.m_op_and_int.m_int = m;
        return Push(r);
    }
    Records& Pair(Int32 lo, Int32 hi) {
        uStreamContent r = Zero();
        r.m_pair.lo = lo;
        r.m_pair.hi = hi;
        return Push(r);
    }
    Records& UPair(UInt32 lo, UInt32 hi) {
        uStreamContent r = Zero();
        r.m_upair.lo = lo;
        r.m_upair.hi = hi;
        return Push(r);
    }
    Records& Double(double d) {
        uStreamContent r = Zero();
        r.m_double = d;
        return Push(r);
    }
    // Stores the address itself. What it points to is neither copied nor owned, and must live as
    // long as the records are read.
    Records& Pointer(const void* p) {
        uStreamContent r = Zero();
        r.m_pointer = p;
        return Push(r);
    }
    // The bytes zero-padded to whole records, starting at byte `offset` of
    // the first (the earlier bytes of that record set already by Pair etc.
    // are kept when offset is 4).
    Records& Bytes(const std::string& bytes, UInt32 offset = 0) {
        // With "hello world" and offset 4, "hell" completes the last record and the remaining
        // seven bytes fill one new record with a zero at its end. A nonzero offset needs an
        // existing record and must be below 8, or 8 - offset would wrap.
        std::string padded = bytes;
        if (offset != 0) {
            uStreamContent& last = m_records.back();
            std::memcpy(last.m_text + offset, padded.data(), std::min<std::size_t>(padded.size(), 8 - offset));
            padded.erase(0, std::min<std::size_t>(padded.size(), 8 - offset));
        }
        // Text whose length is a multiple of 8 gets no extra zero record, so its reader has to
        // know the length. Nothing left means no record is added.
        for (std::size_t at = 0; at < padded.size(); at += 8) {
            uStreamContent r = Zero();
            std::memcpy(r.m_text, padded.data() + at, std::min<std::size_t>(8, padded.size() - at));
            Push(r);
        }
        return *this;
    }
    // The source must not lie inside this builder's own vector, because a push may reallocate it
    // while the loop still reads from the old address.
    Records& Raw(const uStreamContent* records, UInt32 count) {
        for (UInt32 i = 0; i < count; ++i) Push(records[i]);
        return *this;
    }

    UInt32 size() const { return static_cast<UInt32>(m_records.size()); }
    // The span borrows the vector's storage. Appending may move that storage, so take the span
    // after the last record and keep the builder alive while it is used.
    ElementSpan Span() const { return ElementSpan{m_records.data(), size()}; }
    // A heap copy of exactly the records, so that a read past them is a
    // sanitizer error.
    std::unique_ptr<uStreamContent[]> Exact() const {
        // A vector may hold spare capacity behind its last record, which would hide a short
        // overrun. The returned pointer carries no count, so callers pair it with size().
        std::unique_ptr<uStreamContent[]> copy(new uStreamContent[m_records.size()]);
        std::memcpy(copy.get(), m_records.data(), m_records.size() * sizeof(uStreamContent));
        return copy;
    }
    std::vector<uStreamContent>& Vector() { return m_records; }

private:
    static uStreamContent Zero() {
        uStreamContent r;
        // Clears the bytes that the member written next does not cover, so the content of a record
        // is fully determined.
        std::memset(&r, 0, sizeof r);
        return r;
    }
    Records& Push(const uStreamContent& r) {
        m_records.push_back(r);
        return *this;
    }
    std::vector<uStreamContent> m_records;
};

}  // namespace kzr::Layout::stream_test
