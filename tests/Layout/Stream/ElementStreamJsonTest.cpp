// The JSON form of element streams: each operation's object becomes exactly
// that call with those arguments, nested lists and clip paths arrive as
// well-formed record spans, and a fault anywhere refuses the whole text
// before the handler has seen any of it.
#include "Layout/Stream/ElementStreamJson.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "FontSupport/FontRequest.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/ResourcePolicy.h"
#include "Layout/Stream/ContentDispatch.h"
#include "Layout/Style/GradientFill.h"
#include "Layout/Style/ImageDescription.h"
#include "Support/ScratchDir.h"

namespace kzr::Layout {
namespace {

// Every call as one line of text.
class ElementJsonLog : public NullContentStream {
public:
    // One line per call, in call order. A call that carries elements adds its own line first and
    // those of its elements after it, where it replays them. The tests compare these strings
    // exactly, so changing the format of a method means changing the case table too.
    std::vector<std::string> lines;

    void MoveTo(Int32 dx, Int32 dy) override { Add("MoveTo", dx, dy); }
    void LineTo(Int32 dx, Int32 dy) override { Add("LineTo", dx, dy); }
    void CurveTo(const CurveSegment& c) override { Add("CurveTo", c.m_x1, c.m_y1, c.m_x2, c.m_y2, c.m_x3, c.m_y3); }
    void QuadTo(const QuadSegment& q) override { Add("QuadTo", q.m_x1, q.m_y1, q.m_x2, q.m_y2); }
    void ArcTo(const ArcSegment& a) override {
        std::ostringstream s;
        s << "ArcTo " << a.m_rx << ' ' << a.m_ry << ' ' << a.m_dx << ' ' << a.m_dy << ' ' << a.m_rotation << ' '
          << a.m_flags;
        lines.push_back(s.str());
    }
    void Rect(Int32 x, Int32 y, Int32 w, Int32 h) override { Add("Rect", x, y, w, h); }
    void ClosePath() override { Add("ClosePath"); }
    void AddPathElements(ElementSpan els) override {
        lines.push_back("AddPathElements " + std::to_string(els.m_count));
        // Names the iContentHandler version explicitly: it replays the records as calls on this
        // same log. The lines of the path elements therefore follow the line with the count.
        iContentHandler::AddPathElements(els);
    }
    void SetLineWidth(Int32 w) override { Add("SetLineWidth", w); }
    void SetStrokeGradient(const GradientFill& g) override { Gradient("SetStrokeGradient", g); }
    void SetStrokeColor(UInt32 c) override { Hex("SetStrokeColor", c); }
    void SetFillColor(UInt32 c) override { Hex("SetFillColor", c); }
    void SetFillGradient(const GradientFill& g) override { Gradient("SetFillGradient", g); }
    void SetLineStartCap(Int32 v) override { Add("SetLineStartCap", v); }
    void SetLineEndCap(Int32 v) override { Add("SetLineEndCap", v); }
    void SetLineJoin(Int32 v) override { Add("SetLineJoin", v); }
    void SetMiterLimit(double v) override { lines.push_back("SetMiterLimit " + Num(v)); }
    // Zero lengths are a valid call and give the bare word SetDash, which one of the cases
    // expects.
    void SetDash(const Int32* d, UInt32 n) override {
        std::string s = "SetDash";
        for (UInt32 i = 0; i < n; ++i) s += " " + std::to_string(d[i]);
        lines.push_back(s);
    }
    void SetFillRule(Int32 v) override { Add("SetFillRule", v); }
    void SetBlendMode(Int32 v) override { Add("SetBlendMode", v); }
    void Signal(const StringRef& t) override { lines.push_back("Signal " + t.ToString()); }
    void BeginTag(const StringRef& t) override { lines.push_back("BeginTag " + t.ToString()); }
    void EndTag(const StringRef& t) override { lines.push_back("EndTag " + t.ToString()); }
    void SetTextState(const TextState& t) override {
        std::ostringstream s;
        // std::hex stays in force until it is undone. Without the std::dec after the colours, an
        // outline width of 16 would be logged as 10.
        s << "SetTextState " << t.m_flags << ' ' << t.m_font_size << ' ' << t.m_char_spacing << ' '
          << t.m_horizontal_stretch << ' ' << std::hex << t.m_fill_color << ' ' << t.m_outline_color << std::dec
          << ' ' << t.m_outline_width << " [" << t.m_font_name.ToString() << "]";
        lines.push_back(s.str());
    }
    void SetFont(FontRequest& r, const Int32 m[3], FreeTypeFace* face) override {
        // Of the face only its presence is logged, because a pointer value differs from run to run
        // and could not stand in an expected line.
        lines.push_back("SetFont " + std::string(r.GetFullName().GetStringRef().ToString()) + " " +
                        std::to_string(m[0]) + " " + std::to_string(m[1]) + " " + std::to_string(m[2]) +
                        (face ? " face" : ""));
    }
    void AddGlyphs(const PositionedGlyphSpan& g) override {
        std::string s = "AddGlyphs";
        // Each glyph is put in brackets of its own, so a value that slips from one glyph into the
        // next changes the line even when the sequence of numbers stays the same.
        for (UInt32 i = 0; i < g.m_count; ++i) {
            const PositionedGlyph& p = g.m_data[i];
            s += " [" + std::to_string(p.m_x) + " " + std::to_string(p.m_y) + " " + std::to_string(p.m_glyph) + " " +
                 std::to_string(p.m_advance) + " " + std::to_string(p.m_character) + " " +
                 std::to_string(p.m_byte_count) + "]";
        }
        lines.push_back(s);
    }
    void OnBoundingBox(Int32 x, Int32 y, Int32 w, Int32 h, Int32 k) override { Add("OnBoundingBox", x, y, w, h, k); }
    void OnImage(const ImageDescription& i) override {
        std::ostringstream s;
        // The image bytes are turned into a string by their stated size, not up to a terminator.
        // The flags are the only value in hexadecimal; the sizes and tile counts are decimal.
        s << "OnImage " << i.m_width << 'x' << i.m_height << " flags " << std::hex << i.m_content_flags << std::dec
          << " bytes " << std::string(reinterpret_cast<const char*>(i.m_data), i.m_data_size) << " path "
          << i.m_path << " crop " << i.m_left_crop << ',' << i.m_top_crop << ',' << i.m_right_crop << ','
          << i.m_bottom_crop << " opacity " << i.m_opacity << " tiles " << i.m_num_tiles_x << ','
          << i.m_num_tiles_y << " angle " << i.m_rotation;
        lines.push_back(s.str());
    }
    void SetMarker(Int32 v) override { Add("SetMarker", v); }
    void AddBasicElements(ElementSpan els) override {
        lines.push_back("AddBasicElements " + std::to_string(els.m_count));
        // Replays through the dispatcher for the basic subset, which steps over page elements. The
        // count in the line above is that of the records handed in, so it can be larger than what
        // the following lines account for.
        iContentHandler::AddBasicElements(els);
    }
    void BeginPage(Int32 w, Int32 h) override { Add("BeginPage", w, h); }
    void EndPage() override { Add("EndPage"); }
    void BeginDocument() override { Add("BeginDocument"); }
    void EndDocument() override { Add("EndDocument"); }
    void Link(const LinkDescription& l) override {
        lines.push_back("Link " + std::to_string(l.m_x) + " " + std::to_string(l.m_y) + " " +
                        std::to_string(l.m_width) + " " + std::to_string(l.m_height) + " [" + l.m_target.ToString() +
                        "]");
    }
    // A clip path is logged within the line of its own call, in braces, and not as separate lines.
    // It is the shape of the clip and not drawing, so it must not look like calls made on the
    // handler.
    void SetClip(ElementSpan path) override { lines.push_back("SetClip " + Path(path)); }
    void PushClip(const StringRef& n, ElementSpan path) override {
        lines.push_back("PushClip " + n.ToString() + " " + Path(path));
    }
    void PushRegionClip(const StringRef& n, Int32 a, Int32 b, Int32 c, Int32 d) override {
        lines.push_back("PushRegionClip " + n.ToString() + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                        std::to_string(c) + " " + std::to_string(d));
    }
    void PopClip(const StringRef& n) override { lines.push_back("PopClip " + n.ToString()); }
    void PushTransform(const StringRef& n, const Common::Matrix2D& m) override {
        lines.push_back("PushTransform " + n.ToString() + " " + Num(m.a) + " " + Num(m.b) + " " + Num(m.c) + " " +
                        Num(m.d) + " " + Num(m.h) + " " + Num(m.v));
    }
    void PopTransform(const StringRef& n) override { lines.push_back("PopTransform " + n.ToString()); }
    void NamedSpan(const StringRef& n, const StringRef& t) override {
        lines.push_back("NamedSpan " + n.ToString() + " " + t.ToString());
    }
    void AddElements(ElementSpan els) override {
        lines.push_back("AddElements " + std::to_string(els.m_count));
        // Here the elements come back as calls of their own, page operations included. For an
        // AddElements inside another, only the outer one leaves an AddElements line, since the
        // inner list was copied into its records.
        iContentHandler::AddElements(els);
    }
    void Comment(const StringRef& t) override { lines.push_back("Comment " + t.ToString()); }
    void MarkPosition(Int32 k, const Int32 r[4]) override { Add("MarkPosition", k, r[0], r[1], r[2], r[3]); }
    void OnInternalData(const InternalStreamData& d) override {
        // One half of each pair is logged, the low one of the first and the high one of the
        // second. In the case table second is 21474836480, which is 5 times 2 to the 32nd, so its
        // high half prints as 5.
        lines.push_back("OnInternalData " + std::to_string(d.m_data_type) + " " +
                        std::to_string(d.m_first.m_pair.lo) + " " + std::to_string(d.m_second.m_pair.hi));
    }
    void AddAttachedElements(iFloatingContentInserter* in, ElementSpan els) override {
        // Attached elements are counted but not replayed, because they are not content at this
        // point of the stream.
        lines.push_back("AddAttachedElements " + std::string(in ? "inserter " : "") + std::to_string(els.m_count));
    }
    void AddReference(iContentNode* o, Int32 v) override {
        lines.push_back("AddReference " + std::string(o ? "object " : "") + std::to_string(v));
    }
    void PushOffset(bool r, double d) override { lines.push_back("PushOffset " + std::to_string(r) + " " + Num(d)); }
    void PopOffset(bool r, double d) override { lines.push_back("PopOffset " + std::to_string(r) + " " + Num(d)); }
    void Flush() override { Add("Flush"); }

private:
    template <typename... T>
    void Add(const char* op, T... values) {
        // Joins the name and the values with spaces: "MoveTo", -5 and 7 become "MoveTo -5 7".
        // Without values the fold expands to nothing and the name stands alone, as for ClosePath.
        std::string s = op;
        ((s += " " + std::to_string(values)), ...);
        lines.push_back(s);
    }
    void Hex(const char* op, UInt32 c) {
        // Prints neither a prefix nor leading zeros, so a colour of 0 is logged as 0 and opaque
        // black as ff000000.
        std::ostringstream s;
        s << op << ' ' << std::hex << c;
        lines.push_back(s.str());
    }
    static std::string Num(double v) {
        // Stream output shortens doubles: 4.0 prints as 4 and 2.5 as 2.5, where std::to_string
        // would give 4.000000. The expected lines are written in the short form.
        std::ostringstream s;
        s << v;
        return s.str();
    }
    void Gradient(const char* op, const GradientFill& g) {
        std::ostringstream s;
        s << op << ' ' << g.m_kind << ' ' << g.m_start_x << ' ' << g.m_start_y << ' ' << g.m_direction_x << ' '
          << g.m_direction_y;
        // Each stop is written as location, colon, colour. A location of 0.25 with the colour
        // 4278255360 becomes 0.25:ff00ff00.
        for (UInt32 i = 0; i < g.StopCount(); ++i) s << " " << g.Stops()[i].m_location << ':' << std::hex
                                                      << g.Stops()[i].m_color << std::dec;
        lines.push_back(s.str());
    }
    // The records of a path replayed through the path dispatcher.
    static std::string Path(ElementSpan path) {
        // A log of its own keeps the path's lines apart from those of the handler being tested.
        ElementJsonLog inner;
        // Calls the base version and not the override of this class, which would put an
        // "AddPathElements" line with the count in front of the geometry.
        inner.iContentHandler::AddPathElements(path);
        std::string s = "{";
        // The string starts out as the opening brace alone, so a size above 1 means that an
        // element has been written and a separator is due. An empty path gives {}.
        for (const std::string& line : inner.lines) s += (s.size() > 1 ? "; " : "") + line;
        return s + "}";
    }
};

std::vector<std::string> ElementJsonReplay(const std::string& elements) {
    ElementJsonLog log;
    ElementStreamJsonReader reader;
    // The argument is what stands between the brackets, so it may hold several objects separated
    // by commas. StringRef refers to the joined temporary string, which lives until the end of
    // this statement and so covers the whole Replay call.
    reader.Replay(StringRef("{\"elements\": [" + elements + "]}"), log);
    return log.lines;
}

// The message of the refusal, and that nothing reached the handler.
std::string ElementJsonRefusal(const std::string& text) {
    ElementJsonLog log;
    ElementStreamJsonReader reader;
    try {
        reader.Replay(StringRef(text), log);
    } catch (const LayoutException& e) {
        // Checked on every refusal, not just in a test of its own. It holds only if the reader has
        // gone through the whole text, nested lists included, before it makes its first call on
        // the handler.
        EXPECT_TRUE(log.lines.empty()) << text;
        return e.GetMessage();
    }
    // Reached only when nothing was thrown. The empty string returned afterwards contains none of
    // the expected messages, so the caller's own check fails as well.
    ADD_FAILURE() << "accepted: " << text;
    return "";
}

// json holds bare elements without the enclosing object, which ElementJsonReplay adds.
struct ElementJsonCase {
    const char* json;
    // The complete log and not a selection: an extra call or a missing one fails the case. The
    // counts in lines such as "AddPathElements 3" are records, here 2 for the MoveTo and 1 for the
    // ClosePath.
    std::vector<std::string> calls;
};

// One object per operation of the interface, with its call.
const ElementJsonCase kElementJsonCases[] = {
    {R"({"op": "MoveTo", "dx": -5, "dy": 7})", {"MoveTo -5 7"}},
    {R"({"op": "LineTo", "dx": 2147483647, "dy": -2147483648})", {"LineTo 2147483647 -2147483648"}},
    {R"({"op": "CurveTo", "points": [1, 2, 3, 4, 5, 6]})", {"CurveTo 1 2 3 4 5 6"}},
    {R"({"op": "QuadTo", "points": [1, 2, 3, 4]})", {"QuadTo 1 2 3 4"}},
    {R"({"op": "ArcTo", "rx": 10, "ry": 20, "dx": 30, "dy": 40, "rotation": 0.5, "flags": 3})",
     {"ArcTo 10 20 30 40 0.5 3"}},
    {R"({"op": "ArcTo", "rx": 1, "ry": 1, "dx": 2, "dy": 0})", {"ArcTo 1 1 2 0 0 1"}},
    {R"({"op": "Rect", "x": 1, "y": 2, "width": 30, "height": 40})", {"Rect 1 2 30 40"}},
    {R"({"op": "ClosePath"})", {"ClosePath"}},
    {R"({"op": "AddPathElements", "elements": [{"op": "MoveTo", "dx": 1, "dy": 2}, {"op": "ClosePath"}]})",
     {"AddPathElements 3", "MoveTo 1 2", "ClosePath"}},
    {R"({"op": "SetLineWidth", "width": 40})", {"SetLineWidth 40"}},
    {R"({"op": "SetStrokeGradient", "kind": 2, "geometry": [0, 0, 100, 0],
         "stops": [[0, "#FF0000"], [0.25, 4278255360], [1, "#800000FF"]]})",
     {"SetStrokeGradient 2 0 0 100 0 0:ffff0000 0.25:ff00ff00 1:800000ff"}},
    {R"({"op": "SetStrokeColor", "color": "#80ff0000"})", {"SetStrokeColor 80ff0000"}},
    {R"({"op": "SetFillColor", "color": 4278190080})", {"SetFillColor ff000000"}},
    {R"({"op": "SetFillGradient", "kind": 1, "geometry": [1, 2, 3, 4], "stops": [[0, 0], [1, "#FFFFFF"]]})",
     {"SetFillGradient 1 1 2 3 4 0:0 1:ffffffff"}},
    {R"({"op": "SetLineStartCap", "value": 1})", {"SetLineStartCap 1"}},
    {R"({"op": "SetLineEndCap", "value": 3})", {"SetLineEndCap 3"}},
    {R"({"op": "SetLineJoin", "value": 2})", {"SetLineJoin 2"}},
    {R"({"op": "SetMiterLimit", "value": 4})", {"SetMiterLimit 4"}},
    {R"({"op": "SetDash", "lengths": [40, 20, 10]})", {"SetDash 40 20 10"}},
    {R"({"op": "SetDash", "lengths": []})", {"SetDash"}},
    {R"({"op": "SetFillRule", "value": 2})", {"SetFillRule 2"}},
    {R"({"op": "SetBlendMode", "value": 5})", {"SetBlendMode 5"}},
    {R"({"op": "Signal", "text": "{{lang}}de"})", {"Signal {{lang}}de"}},
    {R"({"op": "BeginTag", "text": "<P>"})", {"BeginTag <P>"}},
    {R"({"op": "EndTag", "text": "<P>"})", {"EndTag <P>"}},
    {R"({"op": "SetTextState", "size": 400, "flags": 3, "char_spacing": 2, "stretch": 0.5, "fill": "#112233",
         "outline": 0, "outline_width": 8, "font": "Serif"})",
     {"SetTextState 3 400 2 0.5 ff112233 0 8 [Serif]"}},
    {R"({"op": "SetTextState"})", {"SetTextState 0 480 0 1 ff000000 ff000000 0 []"}},
    {R"({"op": "SetFont", "name": "Liberation Sans Bold", "metrics": [360, -84, 7]})",
     {"SetFont Liberation Sans Bold 360 -84 7"}},
    {R"({"op": "AddGlyphs", "glyphs": [[0, 0, 43, 347, 72, 1], [347, -2, -1, 0, 0, 0]]})",
     {"AddGlyphs [0 0 43 347 72 1] [347 -2 -1 0 0 0]"}},
    {R"({"op": "AddGlyphs", "glyphs": []})", {"AddGlyphs"}},
    {R"({"op": "OnBoundingBox", "x": 1, "y": 2, "width": 3, "height": 4, "kind": 16})",
     {"OnBoundingBox 1 2 3 4 16"}},
    {R"({"op": "OnImage", "width": 400, "height": 300, "data": "aGVsbG8=", "path": "a.png",
         "crop": [0.25, 0, 0.5, 0], "mirror_x": true, "opacity": 0.5, "repeat": [-2, 3], "angle": 90})",
     {"OnImage 400x300 flags 659 bytes hello path a.png crop 0.25,0,0.5,0 opacity 0.5 tiles -2,3 angle 90"}},
    {R"({"op": "OnImage", "width": 1, "height": 2})",
     {"OnImage 1x2 flags 0 bytes  path  crop 0,0,0,0 opacity 1 tiles 1,1 angle 0"}},
    {R"({"op": "SetMarker", "value": -3})", {"SetMarker -3"}},
    {R"({"op": "AddBasicElements", "elements": [{"op": "LineTo", "dx": 1, "dy": 1}]})",
     {"AddBasicElements 2", "LineTo 1 1"}},
    {R"({"op": "BeginPage", "width": 24480, "height": 31680})", {"BeginPage 24480 31680"}},
    {R"({"op": "EndPage"})", {"EndPage"}},
    {R"({"op": "BeginDocument"})", {"BeginDocument"}},
    {R"({"op": "EndDocument"})", {"EndDocument"}},
    {R"({"op": "Link", "x": 1, "y": 2, "width": 3, "height": 4, "target": "#top"})", {"Link 1 2 3 4 [#top]"}},
    {R"({"op": "Link", "x": 1, "y": 2, "width": 3, "height": 4})", {"Link 1 2 3 4 []"}},
    {R"({"op": "SetClip", "path": [{"op": "Rect", "x": 0, "y": 0, "width": 9, "height": 8}]})",
     {"SetClip {Rect 0 0 9 8}"}},
    {R"({"op": "SetClip", "path": []})", {"SetClip {}"}},
    {R"({"op": "PushClip", "name": "c1", "path": [{"op": "MoveTo", "dx": 1, "dy": 1},
         {"op": "QuadTo", "points": [1, 2, 3, 4]}, {"op": "CurveTo", "points": [1, 2, 3, 4, 5, 6]},
         {"op": "ArcTo", "rx": 5, "ry": 5, "dx": 10, "dy": 0, "flags": 2}, {"op": "ClosePath"}]})",
     {"PushClip c1 {MoveTo 1 1; QuadTo 1 2 3 4; CurveTo 1 2 3 4 5 6; ArcTo 5 5 10 0 0 2; ClosePath}"}},
    {R"({"op": "PushRegionClip", "name": "r", "kinds": [1, 2, 3, 4]})", {"PushRegionClip r 1 2 3 4"}},
    {R"({"op": "PopClip", "name": "c1"})", {"PopClip c1"}},
    {R"({"op": "PushTransform", "name": "t", "matrix": [1, 0, 0, -1, 2.5, 3]})",
     {"PushTransform t 1 0 0 -1 2.5 3"}},
    {R"({"op": "PopTransform", "name": "t"})", {"PopTransform t"}},
    {R"({"op": "NamedSpan", "name": "n", "text": "value"})", {"NamedSpan n value"}},
    // Nested lists are recorded into one span, the inner list's records
    // copied into the outer one.
    {R"({"op": "AddElements", "elements": [{"op": "EndPage"},
         {"op": "AddElements", "elements": [{"op": "SetMarker", "value": 2}]}]})",
     {"AddElements 2", "EndPage", "SetMarker 2"}},
    {R"({"op": "Comment", "text": "c"})", {"Comment c"}},
    {R"({"op": "MarkPosition", "kind": 3, "rect": [1, 2, 3, 4]})", {"MarkPosition 3 1 2 3 4"}},
    {R"({"op": "OnInternalData", "kind": 2, "first": 7, "second": 21474836480})", {"OnInternalData 2 7 5"}},
    {R"({"op": "AddAttachedElements", "elements": [{"op": "ClosePath"}]})", {"AddAttachedElements 1"}},
    {R"({"op": "AddReference", "value": 9})", {"AddReference 9"}},
    {R"({"op": "PushOffset", "relative": true, "depth": 1.5})", {"PushOffset 1 1.5"}},
    {R"({"op": "PopOffset", "depth": -2})", {"PopOffset 0 -2"}},
    {R"({"op": "Flush"})", {"Flush"}},
};

// The table also fixes what left-out members become. An ArcTo without rotation and flags gets 0
// and 1, and a SetTextState with no members gets size 480, stretch 1 and opaque black. Six-digit
// colours are made opaque, so #112233 arrives as ff112233, while numbers are taken as they are and
// 0 stays 0.
TEST(ElementStreamJsonTest, EachOperationBecomesItsCall) {
    for (const ElementJsonCase& c : kElementJsonCases) {
        EXPECT_EQ(ElementJsonReplay(c.json), c.calls) << c.json;
    }
}

TEST(ElementStreamJsonTest, ElementsArriveInOrderAndAreCounted) {
    ElementJsonLog log;
    ElementStreamJsonReader reader;
    reader.Replay(StringRef(R"({"elements": [{"op": "BeginPage", "width": 40, "height": 40},
        {"op": "AddElements", "elements": [{"op": "MoveTo", "dx": 1, "dy": 1}]}, {"op": "EndPage"}]})"),
                  log);
    // The nested MoveTo arrives between the page calls, at the place where its list stands in the
    // text.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"BeginPage 40 40", "AddElements 2", "MoveTo 1 1", "EndPage"}));
    // Counts JSON objects at every depth: three in the outer list and one inside AddElements. The
    // 2 in the "AddElements 2" line is the number of records of that one MoveTo.
    EXPECT_EQ(reader.ElementCount(), 4u);
}

struct ElementJsonBadCase {
    // The whole text, unlike the bare elements of ElementJsonCase, because some rows are broken at
    // the outermost level.
    const char* text;
    const char* message;  // a part of the refusal
};

const ElementJsonBadCase kElementJsonBadCases[] = {
    {"{\"elements\": [", "malformed JSON at byte"},
    {"[]", "not an object with a list \"elements\""},
    {R"({"elements": {}})", "not an object with a list \"elements\""},
    {R"({"elements": [3]})", "element 1 (): not an object"},
    {R"({"elements": [{"dx": 1}]})", "element 1 (): missing member op"},
    {R"({"elements": [{"op": "Teleport"}]})", "element 1 (): unknown operation Teleport"},
    {R"({"elements": [{"op": "EndPage"}, {"op": "MoveTo", "dx": 1}]})", "element 2 (MoveTo): missing member dy"},
    {R"({"elements": [{"op": "MoveTo", "dx": 2147483648, "dy": 0}]})", "not a 32-bit integer: dx"},
    {R"({"elements": [{"op": "MoveTo", "dx": 1.5, "dy": 0}]})", "not a 32-bit integer: dx"},
    {R"({"elements": [{"op": "MoveTo", "dx": "1", "dy": 0}]})", "not a 32-bit integer: dx"},
    {R"({"elements": [{"op": "SetFillColor", "color": "#12345"}]})", "not a colour"},
    {R"({"elements": [{"op": "SetFillColor", "color": "#GG0000"}]})", "not a colour"},
    {R"({"elements": [{"op": "SetFillColor", "color": -1}]})", "not a colour"},
    {R"({"elements": [{"op": "SetFillColor", "color": 4294967296}]})", "not a colour"},
    {R"({"elements": [{"op": "CurveTo", "points": [1, 2, 3]}]})", "wrong number of values in points"},
    {R"({"elements": [{"op": "SetFillGradient", "kind": 1, "geometry": [0, 0, 1, 1], "stops": [[0, 0]]}]})",
     "two or more stops needed"},
    {R"({"elements": [{"op": "SetFillGradient", "kind": 1, "geometry": [0, 0, 1, 1], "stops": [[0], [1, 0]]}]})",
     "a stop that is not [offset, color]"},
    {R"({"elements": [{"op": "SetMiterLimit", "value": "x"}]})", "not a number: value"},
    {R"({"elements": [{"op": "AddGlyphs", "glyphs": [[0, 0, 1, 2, 3]]}]})", "a glyph that is not"},
    {R"({"elements": [{"op": "BeginPage", "width": 0, "height": 40}]})", "page size out of range"},
    {R"({"elements": [{"op": "BeginPage", "width": 40, "height": 2147483647}]})", "page size out of range"},
    {R"({"elements": [{"op": "PushClip", "name": "c", "path": [{"op": "EndPage"}]}]})",
     "not a path element (MoveTo to Rect) inside path"},
    {R"({"elements": [{"op": "PushTransform", "name": "t", "matrix": [1, 0, 0, 1, 0]}]})",
     "wrong number of values in matrix"},
    {R"({"elements": [{"op": "OnInternalData", "kind": 3, "first": 0, "second": 0}]})", "kind out of range"},
    {R"({"elements": [{"op": "OnImage", "width": 1, "height": 1, "crop": [0, 0, 2, 0]}]})",
     "a crop fraction outside 0 to 1"},
    {R"({"elements": [{"op": "OnImage", "width": 1, "height": 1, "data": "a*b="}]})", "not Base64 text: data"},
    {R"({"elements": [{"op": "SetFont", "name": "A", "request": "00"}]})", "both name and request given"},
    {R"({"elements": [{"op": "SetFont", "request": "zz"}]})", "not the text of a font request"},
    {R"({"elements": [{"op": "SetFont", "name": "A", "face": {"file": "a.ttf"}}]})",
     "font file not allowed or not readable: a.ttf"},
    {R"({"elements": [{"op": "Signal", "text": 5}]})", "not a text: text"},
    // The fault comes last: the good elements before it never reach the handler.
    {R"({"elements": [{"op": "BeginPage", "width": 40, "height": 40}, {"op": "EndPage"}, {"op": "Oops"}]})",
     "element 3 (): unknown operation Oops"},
};

// Messages count elements from 1. The parentheses hold the operation once it has been recognised,
// so an unknown or missing op leaves them empty. Several rows sit right beside an accepted value:
// 2147483648 is refused where the call table takes 2147483647, and 4294967296 is the first number
// too large for a 32-bit colour.
TEST(ElementStreamJsonTest, FaultsRefuseTheWholeText) {
    for (const ElementJsonBadCase& c : kElementJsonBadCases) {
        // Looks for a part of the message, so rows can leave out the element number or, for
        // malformed JSON, the byte position. The row with a font file is refused here because this
        // reader was given no ResourcePolicy.
        EXPECT_NE(ElementJsonRefusal(c.text).find(c.message), std::string::npos) << c.text;
    }
}

TEST(ElementStreamJsonTest, PagesRequiredKeepContentOnPages) {
    struct PageCase {
        // Bare elements again, with the words PAGE and END standing for the two page objects
        // defined below.
        const char* elements;
        const char* refusal;  // null: accepted
    };
    const char* page = R"({"op": "BeginPage", "width": 40, "height": 40})";
    const char* end = R"({"op": "EndPage"})";
    const PageCase cases[] = {
        {R"({"op": "BeginDocument"}, {"op": "Signal", "text": "s"}, {"op": "Comment", "text": "c"}, {"op": "Flush"},
            {"op": "EndDocument"})", nullptr},
        {R"({"op": "SetFont", "name": "A"}, {"op": "AddGlyphs", "glyphs": []})", "element 1 (SetFont): outside a page"},
        {R"({"op": "MoveTo", "dx": 1, "dy": 1})", "outside a page"},
        {"PAGE, END, {\"op\": \"LineTo\", \"dx\": 1, \"dy\": 1}", "element 3 (LineTo): outside a page"},
        {"PAGE, PAGE", "element 2 (BeginPage): a page is open already"},
        {"END", "element 1 (EndPage): no page is open"},
        // A nested full replay opens and closes pages; the basic and path
        // subsets step over page elements, so they neither open nor close.
        {R"({"op": "AddElements", "elements": [PAGE, {"op": "Flush"}]}, {"op": "LineTo", "dx": 1, "dy": 1}, END)",
         nullptr},
        {R"({"op": "AddBasicElements", "elements": [PAGE]}, {"op": "LineTo", "dx": 1, "dy": 1})", "outside a page"},
        {R"(PAGE, {"op": "AddBasicElements", "elements": [END, {"op": "LineTo", "dx": 1, "dy": 1}]}, END)", nullptr},
        {R"({"op": "AddPathElements", "elements": [{"op": "ClosePath"}]})", "element 2 (ClosePath): outside a page"},
        // A clip's geometry and attached elements are not page content.
        {R"(PAGE, {"op": "PushClip", "name": "c", "path": [{"op": "ClosePath"}]}, END,
            {"op": "AddAttachedElements", "elements": [{"op": "ClosePath"}]})", nullptr},
    };
    for (const PageCase& c : cases) {
        // A copy is needed, because the placeholders are replaced in place.
        std::string elements = c.elements;
        for (const auto& [word, json] : {std::pair<std::string, std::string>{"PAGE", page}, {"END", end}}) {
            // Replaces until the word is no longer found. This ends because the search is
            // case-sensitive and the inserted JSON has BeginPage and EndPage, which contain
            // neither PAGE nor END. A replacement containing its own placeholder would loop for
            // ever.
            for (std::size_t at; (at = elements.find(word)) != std::string::npos;) elements.replace(at, word.size(), json);
        }
        ElementJsonLog log;
        ElementStreamJsonReader reader;
        // The rule is off unless it is switched on for the reader, so it has to be set before
        // Replay. The last check of this test replays without it and gets its MoveTo outside a
        // page accepted.
        reader.RequirePages(true);
        // Stays empty when the text is accepted, which is how the two outcomes are told apart
        // below.
        std::string refusal;
        try {
            reader.Replay(StringRef("{\"elements\": [" + elements + "]}"), log);
        } catch (const LayoutException& e) {
            refusal = e.GetMessage();
            // Page rules are held to the same promise as faults in the JSON: in the row with PAGE,
            // END and a LineTo, the two good page calls must not have reached the handler either.
            EXPECT_TRUE(log.lines.empty()) << elements;
        }
        if (c.refusal) {
            // The positions count nested elements too. A ClosePath inside an AddPathElements is
            // reported as element 2, since the list around it is element 1.
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << elements << "\n" << refusal;
        } else {
            // Comparing with the empty string, and not just testing for it, prints the unexpected
            // refusal when this fails.
            EXPECT_EQ(refusal, "") << elements;
        }
    }
    // Without the requirement the same content is taken as it comes.
    EXPECT_EQ(ElementJsonReplay(R"({"op": "MoveTo", "dx": 1, "dy": 1})"), std::vector<std::string>{"MoveTo 1 1"});
}

TEST(ElementStreamJsonTest, NestingStopsAtTheLimit) {
    // Lists nested one level past the limit are refused, by count not by
    // the stack; the limit itself is accepted.
    const auto nested = [](UInt32 depth) {
        // Builds the given number of AddElements lists, each the only element of the one around
        // it, with a single SetMarker in the innermost. The closing loop has to run as often as
        // the opening one, or the text would be refused as malformed and not for its depth.
        std::string s;
        for (UInt32 i = 0; i < depth; ++i) s += R"({"op": "AddElements", "elements": [)";
        s += R"({"op": "SetMarker", "value": 1})";
        for (UInt32 i = 0; i < depth; ++i) s += "]}";
        return s;
    };
    // Uses the constant itself, so the test keeps to the edge when the limit is changed.
    const std::vector<std::string> calls = ElementJsonReplay(nested(Limits::kMaxNesting));
    // Stops the test here if nothing arrived, because back() on an empty vector is undefined.
    ASSERT_FALSE(calls.empty());
    // The marker comes out last however deep it was, as every inner list is copied into the
    // records of the outer one.
    EXPECT_EQ(calls.back(), "SetMarker 1");
    EXPECT_NE(ElementJsonRefusal("{\"elements\": [" + nested(Limits::kMaxNesting + 1) + "]}")
                  .find("lists nested too deep"),
              std::string::npos);
}

TEST(ElementStreamJsonTest, FontFilesOnlyUnderTheAllowedFolder) {
    // Two folders with a file each; the policy allows only the first. The second test path below
    // reaches the other one through "..", which takes the two to lie side by side.
    support::ScratchDir dir("kzr-element-json");
    support::ScratchDir other("kzr-element-json-other");
    other.Write("outside.ttf", "not a font");
    // Has the same content as the file outside, so a difference between the two refusals comes
    // from the place of the file and not from what is in it.
    dir.Write("broken.ttf", "not a font");
    ResourcePolicy policy;
    // Asserted, because with nothing allowed every file would be refused and the checks on the
    // outside file would prove nothing.
    ASSERT_TRUE(policy.AllowFilesUnder(dir.Path().string()));
    // Returns the message of the refusal, or "accepted" when Replay throws nothing, so each check
    // below is a search in a string. The policy is captured by reference and passed as a pointer,
    // so it has to live as long as the lambda is used.
    const auto refusal = [&](const std::string& file) {
        ElementJsonLog log;
        ElementStreamJsonReader reader(&policy);
        try {
            // The file name goes into the JSON text unescaped, so a name passed here must not
            // contain a quote or a backslash.
            reader.Replay(StringRef(R"({"elements": [{"op": "SetFont", "name": "A", "face": {"file": ")" + file +
                                    R"("}}]})"),
                          log);
        } catch (const LayoutException& e) {
            EXPECT_TRUE(log.lines.empty());
            return std::string(e.GetMessage());
        }
        return std::string("accepted");
    };
    EXPECT_NE(refusal(other.File("outside.ttf")).find("font file not allowed or not readable"), std::string::npos);
    // Here the path starts out relative to the allowed folder and climbs out of it. Comparing the
    // name as written is not enough to refuse it; what counts is where the path ends up.
    EXPECT_NE(refusal("../" + other.Path().filename().string() + "/outside.ttf").find("not allowed"),
              std::string::npos);
    // Inside the folder the file is read, and refused for what it holds.
    EXPECT_EQ(refusal("broken.ttf").find("not allowed"), std::string::npos);
}

}  // namespace
}  // namespace kzr::Layout
