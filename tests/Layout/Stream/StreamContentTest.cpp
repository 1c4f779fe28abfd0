// The element record format and its replay: sizes by the element table,
// every element reaching its operation with the arguments laid out in its
// records, the replay levels stepping over what they do not understand,
// and damaged streams refused before anything past an element is read.
// The fixtures are written record by record (Records), not by a recorder.
#include "Layout/Stream/StreamContent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "FontSupport/FontRequest.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Stream/ContentDispatch.h"
#include "Layout/Stream/StreamTestLog.h"

namespace kzr::Layout {
namespace {

using stream_test::CallLog;
using stream_test::Records;
using StreamCalls = std::vector<std::string>;

// The message of the layout assertion a call raises, or "" when none.
template <class F>
std::string StreamAssertionOf(F&& f) {
    // Only layout assertions are caught. Another exception type leaves this function and fails the
    // test, so "" means that the call returned normally.
    try {
        f();
    } catch (const LayoutAssertException& e) {
        return e.GetMessage();
    }
    return "";
}

// ElementSize needs nothing but the header, so one record is enough to ask for a size, even where
// the element itself would be longer.
uStreamContent StreamHeaderOf(UInt32 type, Int32 m) {
    uStreamContent r;
    std::memset(&r, 0, sizeof r);
    r.m_op_and_int.m_element_type = type;
    r.m_op_and_int.m_int = m;
    return r;
}

TEST(StreamElementSize, FollowsTheTableAndTheIntOfTheHeader) {
    struct Case {
        UInt32 type;
        Int32 m;
        UInt32 size;
    };
    // The int of the header counts something different from type to type: all records for
    // eTextState (6 gives 6), the records after the header for eFillGradient (4 gives 5), 32-bit
    // values, two to a record, for eDash (3 gives 1 + 2), and bytes, eight to a record, for
    // eSignal (8 gives 1 + 1, 9 gives 1 + 2).
    const Case cases[] = {
        {eMoveRelative, 0, 2},      {eCurveRelative, 0, 4},     {eArcRelative, 3, 4},
        {eRect, 99, 3},             {eSignal, 0, 1},            {eSignal, 9, 3},
        {eSignal, 8, 2},            {eLink, 3, 3},              {eTextState, 6, 6},
        {eFillGradient, 4, 5},      {eStrokeGradient, 6, 7},    {eDash, 0, 1},
        {eDash, 3, 3},              {eFont, 5, 5},              {eNamedSpan, 16, 4},
        {ePushTransform, 1, 8},     {ePushClip, 3, 5},          {eNestedBuffer, -1, 1},
        {eReference, 7, 2},         {eAttachedElements, 0, 2},  {eGlyphs, 3, 3},
        // Bytes rule: an m of -1 adds nothing (truncation toward zero).
        {eComment, -1, 1},
        // Nothing: the invalid type, a code past the table, counts made
        // zero or negative by m.
        {eInvalidElement, 0, 0},    {eNumElementTypes, 0, 0},   {0xFFFFFFFFu, 5, 0},
        {eTextState, 0, 0},         {eSetClip, -1, 0},          {eSetClip, -1000, 0},
        {eSignal, -100, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ElementSize(StreamHeaderOf(c.type, c.m)), c.size) << "type " << c.type << " m " << c.m;
    }
    // Link element sizes by target length.
    EXPECT_EQ(NumStreamElementsRequired(0), 3u);
    // The record with the target's length also holds its first four characters. Four characters
    // therefore need no further record, and the fifth starts a new one.
    EXPECT_EQ(NumStreamElementsRequired(4), 4u);
    EXPECT_EQ(NumStreamElementsRequired(5), 5u);
}

// One hand-written element of every type that has an operation, and what
// the full dispatcher must call for it.
struct StreamElementCase {
    const char* name;
    // A lambda without captures converts to this plain function pointer. What a row refers to must
    // therefore be a literal or have static storage, like the two objects below.
    void (*write)(Records&);
    const char* call;  // "" when nothing is called
};

// The "glyphs by reference" row stores the address of this array in its record, so the array has
// to outlive every replay.
const PositionedGlyph kStreamGlyphs[2] = {{1, 2, 3, 4, 65, 1}, {5, 6, 7, 8, 66, 0}};
// Only the address is used. It fills pointer fields for which the log prints a fixed word or a 1,
// so no address gets into the expected texts.
int g_stream_token = 0;

// Three tests walk this table: the full dispatch, the lower levels and the pass-through handler. A
// new row takes part in all of them, so the type conditions in the latter two have to fit it too.
const StreamElementCase kStreamElements[] = {
    {"move", [](Records& r) { r.Header(eMoveRelative, 0).Pair(10, -20); }, "MoveTo 10 -20"},
    {"line", [](Records& r) { r.Header(eLineRelative, 0).Pair(-5, 7); }, "LineTo -5 7"},
    {"curve", [](Records& r) { r.Header(eCurveRelative, 0).Pair(1, 2).Pair(3, 4).Pair(5, 6); },
     "CurveTo 1 2 3 4 5 6"},
    {"quad", [](Records& r) { r.Header(eQuadRelative, 0).Pair(1, 2).Pair(3, 4); }, "QuadTo 1 2 3 4"},
    {"arc", [](Records& r) { r.Header(eArcRelative, 3).Pair(40, 20).Pair(80, 0).Double(0.5); },
     "ArcTo 40 20 80 0 0.5 3"},
    {"close", [](Records& r) { r.Header(eClosePath, 0); }, "ClosePath"},
    {"rect", [](Records& r) { r.Header(eRect, 0).Pair(1, 2).Pair(30, 40); }, "Rect 1 2 30 40"},
    {"line width", [](Records& r) { r.Header(eDrawingState, eStateLineWidth).Pair(14, 0); }, "SetLineWidth 14"},
    {"stroke colour", [](Records& r) { r.Header(eDrawingState, eStateStrokeColor).UPair(0xFF102030u, 0); },
     "SetStrokeColor FF102030"},
    {"fill colour", [](Records& r) { r.Header(eDrawingState, eStateFillColor).UPair(0x80FFFFFFu, 0); },
     "SetFillColor 80FFFFFF"},
    {"start cap", [](Records& r) { r.Header(eDrawingState, eStateLineStartCap).Pair(1, 0); }, "SetLineStartCap 1"},
    {"end cap", [](Records& r) { r.Header(eDrawingState, eStateLineEndCap).Pair(3, 0); }, "SetLineEndCap 3"},
    {"state 6", [](Records& r) { r.Header(eDrawingState, 6).Pair(3, 0); }, ""},
    {"state 11", [](Records& r) { r.Header(eDrawingState, 11).Pair(3, 0); }, ""},
    {"join", [](Records& r) { r.Header(eDrawingState, eStateLineJoin).Pair(2, 0); }, "SetLineJoin 2"},
    {"miter", [](Records& r) { r.Header(eDrawingState, eStateMiterLimit).Double(4.25); }, "SetMiterLimit 4.25"},
    {"fill rule", [](Records& r) { r.Header(eDrawingState, eStateFillRule).Pair(2, 0); }, "SetFillRule 2"},
    {"blend", [](Records& r) { r.Header(eDrawingState, eStateBlendMode).Pair(5, 0); }, "SetBlendMode 5"},
    // Inner stops stored 0.7 then 0.3 come out sorted between the ends.
    {"fill gradient",
     [](Records& r) {
         // The second values of the last two pairs are the start colour and the number of inner
         // stops. The int is 8: four fixed records plus two (offset, colour) for each of the two
         // inner stops. The end colours take the offsets 0 and 1.
         r.Header(eFillGradient, 8).Pair(10, 20).Pair(30, 40).UPair(2, 0xFF0000FFu).UPair(0xFFFF0000u, 2);
         r.Double(0.7).UPair(0xFF00FF00u, 0).Double(0.3).UPair(0xFF777777u, 0);
     },
     "SetFillGradient 2 10 20 30 40 0:FF0000FF 0.3:FF777777 0.7:FF00FF00 1:FFFF0000"},
    {"stroke gradient",
     [](Records& r) { r.Header(eStrokeGradient, 4).Pair(0, 0).Pair(5, 5).UPair(1, 0xFF000000u).UPair(0xFFFFFFFFu, 0); },
     "SetStrokeGradient 1 0 0 5 5 0:FF000000 1:FFFFFFFF"},
    {"dash", [](Records& r) { r.Header(eDash, 3).Pair(40, 20).Pair(10, 0); }, "SetDash 40 20 10"},
    {"no dash", [](Records& r) { r.Header(eDash, 0); }, "SetDash"},
    {"text state",
     [](Records& r) {
         // The int 7 counts the header, five fixed records and one record of name. The name's
         // length, 5, is the second half of the last fixed record.
         r.Header(eTextState, 7).UPair(9, TextState::kBold | TextState::kDirectionUp).Pair(480, -4).Double(1.5);
         r.UPair(0xFF000000u, 0xFF00FF00u).Pair(20, 5).Bytes("Arial");
     },
     "SetTextState 9 00008001 480 -4 1.5 FF000000 FF00FF00 20 'Arial'"},
    {"text state without name",
     [](Records& r) { r.Header(eTextState, 6).UPair(0, 0).Pair(400, 0).Double(1).UPair(0, 0).Pair(0, 0); },
     "SetTextState 0 00000000 400 0 1 00000000 00000000 0 ''"},
    {"glyphs by reference", [](Records& r) { r.Header(eGlyphs, 3).Pointer(kStreamGlyphs).UPair(2, 0); },
     "AddGlyphs [1 2 3 4 65 1] [5 6 7 8 66 0]"},
    {"glyphs inline",
     [](Records& r) {
         // A null pointer says that the glyphs follow in the element itself. One glyph has six
         // 32-bit values and takes three records, hence 6 in total; by reference the element stays
         // at 3.
         r.Header(eGlyphs, 6).Pointer(nullptr).UPair(1, 0).Pair(9, 8).Pair(7, 6).Pair(90, 0);
     },
     "AddGlyphs [9 8 7 6 90 0]"},
    {"page", [](Records& r) { r.Header(eBeginPage, 0).Pair(24480, 31680); }, "BeginPage 24480 31680"},
    {"end page", [](Records& r) { r.Header(eEndPage, 0); }, "EndPage"},
    {"bounding box", [](Records& r) { r.Header(eBoundingBox, 16).Pair(1, 2).Pair(3, 4); },
     "OnBoundingBox 1 2 3 4 16"},
    {"link without target", [](Records& r) { r.Header(eLink, 3).Pair(1, 2).Pair(3, 4); }, "Link 1 2 3 4 ''"},
    {"link", [](Records& r) { r.Header(eLink, 5).Pair(1, 2).Pair(3, 4).UPair(5, 0).Bytes("#top1", 4); },
     "Link 1 2 3 4 '#top1'"},
    {"begin document", [](Records& r) { r.Header(eBeginDocument, 0); }, "BeginDocument"},
    {"end document", [](Records& r) { r.Header(eEndDocument, 0); }, "EndDocument"},
    {"signal", [](Records& r) { r.Header(eSignal, 9).Bytes("{{x}}abcd"); }, "Signal '{{x}}abcd'"},
    {"empty signal", [](Records& r) { r.Header(eSignal, 0); }, "Signal ''"},
    {"comment", [](Records& r) { r.Header(eComment, 2).Bytes("hi"); }, "Comment 'hi'"},
    {"marker", [](Records& r) { r.Header(eMarker, -7); }, "SetMarker -7"},
    {"image",
     [](Records& r) {
         // crop, provider, tilt, opacity, source angle, path, repeat, angle
         const UInt32 flags = 0x01 | 0x02 | 0x100 | 0x10 | 0x20 | 0x40 | 0x200 | 0x400;
         // The flags tell which optional parts follow. Here 4 fixed records, 2 for the crop, 1
         // pointer, 3 for the tilt, 1 opacity, 1 source angle, 2 for the path, 1 repeat and 1
         // angle make 16.
         r.Header(eImage, 16).Pointer("abc").UPair(3, flags).Pair(400, 300);
         float crops[4] = {0.25f, 0.5f, 0.125f, 0.0f};
         uStreamContent two[2];
         // Four floats are 16 bytes and fill exactly two records. Copying the bytes avoids writing
         // the floats through a pointer of the wrong type.
         std::memcpy(two, crops, sizeof crops);
         // The parts do not follow the order of their flag bits: the tilt (0x100) stands before
         // the opacity (0x10).
         r.Raw(two, 2).Pointer(&g_stream_token).Double(1).Double(2).Double(3).Double(0.5).Double(90);
         // The text starts four bytes into the record that holds its length 7. "pic." fills the
         // second half of that record and "png" goes into the next.
         r.UPair(7, 0).Bytes("pic.png", 4).Pair(-2, 3).Double(45);
     },
     "OnImage 3 00000773 400 300 crop 0.25 0.5 0.125 0 pkg 1 tilt 1 2 3 op 0.5 src 90 path 'pic.png' tiles -2 3 "
     "angle 45 data 'abc'"},
    {"plain image", [](Records& r) { r.Header(eImage, 4).Pointer(nullptr).UPair(0, 0x0C).Pair(10, 20); },
     "OnImage 0 0000000C 10 20 crop 0 0 0 0 pkg 0 tilt 0 0 0 op 1 src 0 path '' tiles 1 1 angle 0 data none"},
    {"inline image", [](Records& r) { r.Header(eImage, 6).Pointer(nullptr).UPair(9, 0x80).Pair(1, 1).Bytes("123456789"); },
     "OnImage 9 00000080 1 1 crop 0 0 0 0 pkg 0 tilt 0 0 0 op 1 src 0 path '' tiles 1 1 angle 0 data '123456789'"},
    {"position", [](Records& r) { r.Header(ePosition, 4).Pair(1, 2).Pair(3, 4); }, "MarkPosition 4 1 2 3 4"},
    {"attached",
     [](Records& r) { r.Header(eAttachedElements, 2).Pointer(&g_stream_token).Header(eMoveRelative, 0).Pair(1, 1); },
     "AddAttachedElements inserter 2"},
    {"internal data", [](Records& r) { r.Header(eInternalData, 2).Pair(11, 0).Pair(0, 3); }, "OnInternalData 2 11 3"},
    {"begin tag", [](Records& r) { r.Header(eBeginTag, 3).Bytes("<P>"); }, "BeginTag '<P>'"},
    {"end tag", [](Records& r) { r.Header(eEndTag, 1).Bytes("P"); }, "EndTag 'P'"},
    {"named span", [](Records& r) { r.Header(eNamedSpan, 24).UPair(9, 3).Bytes("long name").Bytes("txt"); },
     "NamedSpan 'long name' 'txt'"},
    {"set clip", [](Records& r) { r.Header(eSetClip, 3).Header(eRect, 0).Pair(0, 0).Pair(5, 5); }, "SetClip 3"},
    {"remove clip", [](Records& r) { r.Header(eSetClip, 0); }, "SetClip 0"},
    {"push clip",
     [](Records& r) { r.Header(ePushClip, 4).UPair(3, 3).Bytes("box").Header(eRect, 0).Pair(0, 0).Pair(5, 5); },
     "PushClip 'box' 3 first 7"},
    {"pop clip", [](Records& r) { r.Header(ePopClip, 3).Bytes("box"); }, "PopClip 'box'"},
    {"push transform",
     [](Records& r) {
         // The int counts only the records of the name; the header and six doubles come on top, 8
         // in all. No length is stored, the name simply ends where the zero padding begins.
         r.Header(ePushTransform, 1).Double(1).Double(0).Double(0).Double(-1).Double(40).Double(80).Bytes("abc");
     },
     "PushTransform 'abc' 1 0 0 -1 40 80"},
    {"pop transform", [](Records& r) { r.Header(ePopTransform, 3).Bytes("abc"); }, "PopTransform 'abc'"},
    {"push offset", [](Records& r) { r.Header(ePushOffset, 1).Double(2.5); }, "PushOffset 1 2.5"},
    {"pop offset", [](Records& r) { r.Header(ePopOffset, 0).Double(-1); }, "PopOffset 0 -1"},
    {"region clip", [](Records& r) { r.Header(ePushRegionClip, 3).UPair(2, 2).Bytes("rc").Pair(1, 2).Pair(3, 4); },
     "PushRegionClip 'rc' 1 2 3 4"},
    {"reference", [](Records& r) { r.Header(eReference, 12).Pointer(&g_stream_token); }, "AddReference object 12"},
};

TEST(StreamDispatch, EveryElementReachesItsOperationWithItsArguments) {
    for (const StreamElementCase& c : kStreamElements) {
        Records records;
        c.write(records);
        // The element is exactly as long as the table says.
        EXPECT_EQ(ElementSize(records.Span().m_data[0]), records.size()) << c.name;
        // A heap copy of exactly this length lets a sanitizer notice a decoder that reads even one
        // record too many.
        const auto exact = records.Exact();
        CallLog log;
        // The return value is the number of records used up. It must be right for the two drawing
        // states that call nothing as well, or the replay would lose its place.
        EXPECT_EQ(DispatchElement(log, exact.get()), records.size()) << c.name;
        const StreamCalls expected = *c.call ? StreamCalls{c.call} : StreamCalls{};
        EXPECT_EQ(log.calls, expected) << c.name;
        // The replay loop gives the same.
        CallLog replayed;
        replayed.AddElements(ElementSpan{exact.get(), records.size()});
        EXPECT_EQ(replayed.calls, expected) << c.name;
    }
}

TEST(StreamDispatch, FontElementCarriesTheSerializedRequest) {
    FontRequest wanted;
    wanted.SetFamilyName("Liberation Serif");
    ElementVector records;
    // The header, two pairs of metrics and the face pointer come first. The serialized request is
    // appended behind these four records.
    records.Resize(4);
    records[0].m_op_and_int.m_element_type = eFont;
    records[1].m_pair.lo = 800;
    records[1].m_pair.hi = -200;
    records[2].m_pair.lo = 50;
    records[3].m_pointer = &g_stream_token;
    {
        AppendingByteStream<ElementVector> bytes(records);
        wanted.Serialize(bytes);
        // The int of a font element is the byte length of the request, which is known only once
        // Serialize has finished. The size is then four records plus those bytes rounded up to
        // whole records.
        records[0].m_op_and_int.m_int = static_cast<Int32>(bytes.Written());
    }
    // ASSERT, because a wrong size would stop the replay below with a layout assertion instead of
    // a clear failure here.
    ASSERT_EQ(ElementSize(records[0]), records.size());
    CallLog log;
    log.AddElements(ElementSpan{records.data(), records.size()});
    EXPECT_EQ(log.calls, StreamCalls{"SetFont 'Liberation Serif' 800 -200 50 face"});
}

TEST(StreamDispatch, LowerLevelsStepOverWhatTheyDoNotTake) {
    Records page;
    page.Header(eBeginPage, 0).Pair(24480, 31680).Header(eLineRelative, 0).Pair(1, 1).Header(eEndPage, 0);
    CallLog basic;
    // The page elements are not part of the basic level. It has to step over both records of
    // eBeginPage to arrive at the line.
    basic.AddBasicElements(page.Span());
    EXPECT_EQ(basic.calls, StreamCalls{"LineTo 1 1"});

    Records path;
    path.Header(eMoveRelative, 0).Pair(10, 20).Header(eLineRelative, 0).Pair(5, 0).Header(eClosePath, 0);
    CallLog full, only_path;
    full.AddElements(path.Span());
    only_path.AddPathElements(path.Span());
    const StreamCalls expected = {"MoveTo 10 20", "LineTo 5 0", "ClosePath"};
    EXPECT_EQ(full.calls, expected);
    EXPECT_EQ(only_path.calls, expected);

    // Every type above the path level passes the path level by, and every
    // type outside the basic subset passes the basic level by.
    for (const StreamElementCase& c : kStreamElements) {
        Records records;
        c.write(records);
        const UInt32 type = records.Span().m_data[0].m_op_and_int.m_element_type;
        CallLog p, b;
        // The clip and attached rows carry path elements inside them. A level that skipped only
        // the header would come upon the inner move or rectangle and make a call that must not
        // happen here.
        p.AddPathElements(records.Span());
        b.AddBasicElements(records.Span());
        // This and the next condition compare type codes as ranges, so they depend on the order of
        // the enumeration. A type inserted between eMoveRelative and eRect, or between
        // eDrawingState and eGlyphs, would change what is expected here.
        const bool in_path = type >= eMoveRelative && type <= eRect;
        const bool in_basic = in_path || (type >= eDrawingState && type <= eGlyphs) || type == eBoundingBox ||
                              type == eSignal || type == eMarker || type == eImage || type == eBeginTag ||
                              type == eEndTag;
        EXPECT_EQ(p.calls.size(), in_path ? 1u : 0u) << c.name;
        // Drawing states 6 and 11 belong to the basic level by their type but have no operation,
        // so their empty call text expects zero calls.
        EXPECT_EQ(b.calls.size(), in_basic && *c.call ? 1u : 0u) << c.name;
    }

    // A nested buffer must be resolved before a full replay; the lower
    // levels step over it.
    Records nested;
    // The int 4 adds nothing to the size of a nested buffer. It takes one record, and the line
    // starts right behind it.
    nested.Header(eNestedBuffer, 4).Header(eLineRelative, 0).Pair(2, 2);
    CallLog n1, n2, n3;
    EXPECT_EQ(StreamAssertionOf([&] { n1.AddElements(nested.Span()); }),
              "false && \"Nested buffers should never reach this place!\"");
    n2.AddBasicElements(nested.Span());
    n3.AddPathElements(nested.Span());
    EXPECT_EQ(n2.calls, StreamCalls{"LineTo 2 2"});
    EXPECT_EQ(n3.calls, StreamCalls{"LineTo 2 2"});

    // An empty span calls nothing.
    CallLog empty;
    // A default span has no records, and the walk must not look for a first header.
    empty.AddElements(ElementSpan{});
    EXPECT_TRUE(empty.calls.empty());
}

TEST(StreamDispatch, DefaultRectangleLeavesThePen) {
    // Rect is not overridden, so the inherited version runs and breaks the rectangle into moves,
    // lines and a close that this class can follow.
    struct Pen : NullContentStream {
        // 64-bit sums let the steps with extreme lengths below add up without overflow in the test
        // itself.
        long long x = 0, y = 0;
        std::string path;
        void MoveTo(Int32 dx, Int32 dy) override { x += dx, y += dy, path += "m"; }
        void LineTo(Int32 dx, Int32 dy) override { x += dx, y += dy, path += "l"; }
        void ClosePath() override { path += "h"; }
    } pen;
    Records r;
    r.Header(eMoveRelative, 0).Pair(3, 4).Header(eRect, 0).Pair(10, 20).Pair(30, 40);
    pen.AddElements(r.Span());
    // The first m is the stream's own move. The rectangle adds a move to its corner, four lines,
    // the close and a move back by (-10, -20), so the pen ends at (3, 4) again.
    EXPECT_EQ(pen.path, "mmllllhm");
    EXPECT_EQ(pen.x, 3);
    EXPECT_EQ(pen.y, 4);

    // The most negative lengths: the steps still add up to nothing in
    // 32-bit arithmetic (and negating them is no overflow).
    Pen extreme;
    const Int32 low = std::numeric_limits<Int32>::min();
    // The negative of this value does not fit into an Int32. The 64-bit sum may therefore miss
    // zero by multiples of 2^32, and the casts below remove those: -4294967296 as UInt32 is 0.
    extreme.Rect(low, low, low, low);
    EXPECT_EQ(static_cast<UInt32>(extreme.x), 0u);
    EXPECT_EQ(static_cast<UInt32>(extreme.y), 0u);
}

TEST(StreamDispatch, HandlerExceptionsStopTheReplayUnchanged) {
    struct Failing : CallLog {
        // The exception comes from the second of four elements. The close and the gradient behind
        // it must not run, and the message must arrive unwrapped.
        void LineTo(Int32, Int32) override { throw LayoutException("false", __LINE__, __FILE__, "LineTo", "line refused", 0); }
    } handler;
    Records r;
    r.Header(eMoveRelative, 0).Pair(1, 1).Header(eLineRelative, 0).Pair(2, 2).Header(eClosePath, 0);
    r.Header(eFillGradient, 6).Pair(0, 0).Pair(0, 0).UPair(1, 1).UPair(2, 1).Double(0.5).UPair(3, 0);
    try {
        handler.AddElements(r.Span());
        ADD_FAILURE() << "no exception";
    } catch (const LayoutException& e) {
        EXPECT_STREQ(e.GetMessage(), "line refused");
    }
    EXPECT_EQ(handler.calls, StreamCalls{"MoveTo 1 1"});

    // A gradient with heap stops freed when its handler throws (the
    // sanitizer sees any leak).
    struct FailingGradient : CallLog {
        void SetFillGradient(const GradientFill&) override { throw LayoutException("false", __LINE__, __FILE__, "SetFillGradient", "gradient refused", 0); }
    } gradient;
    Records g;
    // Two inner stops and the two ends make four stops, all in place by the time the handler is
    // called and throws.
    g.Header(eFillGradient, 8).Pair(0, 0).Pair(0, 0).UPair(1, 1).UPair(2, 2).Double(0.5).UPair(3, 0);
    g.Double(0.6).UPair(4, 0);
    EXPECT_THROW(gradient.AddBasicElements(g.Span()), LayoutException);
}

// Streams whose headers are damaged: refused with the check that failed,
// before any operation of the damaged element runs.
TEST(StreamDispatch, DamagedHeadersAreRefused) {
    struct Case {
        const char* name;
        void (*write)(Records&);
        const char* assertion;
        // A replay does not check the whole stream in advance. Intact elements in front of the
        // damage have already reached the handler when the assertion comes, and this field names
        // them.
        const char* calls_before;  // what was dispatched before the damage
    };
    // Three checks take part. A size of 0 fails "num_els > 0", since the walk could not advance. A
    // type code beyond the table fails the range check. An element longer than the span fails the
    // end check: the curve needs 4 records and has 3, and a signal of 0x7FFFFFFF bytes claims over
    // 268 million where 2 exist.
    const Case cases[] = {
        {"invalid type", [](Records& r) { r.Header(eInvalidElement, 0); }, "num_els > 0", ""},
        {"type past the table", [](Records& r) { r.Header(eMoveRelative, 0).Pair(1, 1).Header(41, 0); },
         "op < eNumElementTypes && op != eInvalidElement", "MoveTo 1 1"},
        {"records rule with m 0", [](Records& r) { r.Header(eTextState, 0).Pair(0, 0); }, "num_els > 0", ""},
        {"curve cut to two records", [](Records& r) { r.Header(eCurveRelative, 0).Pair(1, 2).Pair(3, 4); },
         "index == els.size()", ""},
        {"count far past the span", [](Records& r) { r.Header(eSignal, 0x7FFFFFFF).Bytes("x"); },
         "index == els.size()", ""},
    };
    for (const Case& c : cases) {
        Records records;
        c.write(records);
        const auto exact = records.Exact();
        CallLog log;
        EXPECT_EQ(StreamAssertionOf([&] { log.AddElements(ElementSpan{exact.get(), records.size()}); }), c.assertion)
            << c.name;
        const StreamCalls before = *c.calls_before ? StreamCalls{c.calls_before} : StreamCalls{};
        EXPECT_EQ(log.calls, before) << c.name;
        // The lower levels walk the same way.
        CallLog basic, path;
        // The lower levels run into the same assertion, even for elements that they would only
        // step over, because they need the size of those as well.
        EXPECT_EQ(StreamAssertionOf([&] { basic.AddBasicElements(ElementSpan{exact.get(), records.size()}); }), c.assertion)
            << c.name;
        EXPECT_EQ(StreamAssertionOf([&] { path.AddPathElements(ElementSpan{exact.get(), records.size()}); }), c.assertion)
            << c.name;
    }
}

// Elements whose record count is right by their header but whose inner
// lengths (a name, a target, a stop count, a path, image parts) claim more
// than the element holds. Each element sits at the very end of a heap block
// of its own size, so a decoder that trusted the inner length would read
// past it (a sanitizer error); the sound decoder refuses it.
TEST(StreamDispatch, InnerLengthsAreCheckedAgainstTheRecordCount) {
    struct Case {
        const char* name;
        void (*write)(Records&);
    };
    // The length 0xFFFFFFF9 tests the arithmetic: adding 7 to round up to whole records wraps to 0
    // in 32 bits, and a check made on that result would pass. The other rows miss by small
    // amounts, such as a name of 9 bytes in one record of 8, or two inline glyphs that need 6
    // records and have 3. Small negative lengths, such as -5 for a signal, still give a size of 1,
    // so the walk lets them through and the decoder has to refuse them.
    const Case cases[] = {
        {"text state name longer than the element",
         [](Records& r) { r.Header(eTextState, 7).UPair(0, 0).Pair(400, 0).Double(1).UPair(0, 0).Pair(0, 9).Bytes("Arial"); }},
        {"text state name length near 4 GiB",
         [](Records& r) { r.Header(eTextState, 6).UPair(0, 0).Pair(400, 0).Double(1).UPair(0, 0).UPair(0, 0xFFFFFFF9u); }},
        {"text state shorter than its fields", [](Records& r) { r.Header(eTextState, 3).UPair(0, 0).Pair(1, 1); }},
        {"gradient with more inner stops than records",
         [](Records& r) { r.Header(eFillGradient, 6).Pair(0, 0).Pair(1, 1).UPair(1, 0).UPair(0, 2).Double(0.5).UPair(0, 0); }},
        {"gradient with a negative stop count",
         [](Records& r) { r.Header(eStrokeGradient, 4).Pair(0, 0).Pair(1, 1).UPair(1, 0).Pair(0, -1); }},
        {"gradient shorter than its fields", [](Records& r) { r.Header(eFillGradient, 2).Pair(0, 0).Pair(1, 1); }},
        {"link target past the element",
         [](Records& r) { r.Header(eLink, 4).Pair(0, 0).Pair(1, 1).UPair(5, 0).Bytes("abcd", 4); }},
        {"link shorter than its box", [](Records& r) { r.Header(eLink, 2).Pair(0, 0); }},
        {"named span strings past the element", [](Records& r) { r.Header(eNamedSpan, 8).UPair(8, 1).Bytes("12345678"); }},
        {"push clip path longer than the element",
         [](Records& r) { r.Header(ePushClip, 2).UPair(1, 2).Bytes("c").Header(eClosePath, 0); }},
        {"push clip name longer than the element",
         [](Records& r) { r.Header(ePushClip, 1).UPair(20, 0).Bytes("c"); }},
        {"region clip name longer than the element",
         [](Records& r) { r.Header(ePushRegionClip, 2).UPair(9, 2).Pair(1, 2).Pair(3, 4); }},
        {"region clip without its kinds", [](Records& r) { r.Header(ePushRegionClip, 0).UPair(0, 2); }},
        {"image path past the element",
         [](Records& r) { r.Header(eImage, 5).Pointer(nullptr).UPair(0, 0x40).Pair(1, 1).UPair(100, 0).Bytes("abcd", 4); }},
        {"inline image data past the element",
         [](Records& r) { r.Header(eImage, 5).Pointer(nullptr).UPair(64, 0x80).Pair(1, 1).Bytes("12345678"); }},
        {"image flags with more parts than records",
         [](Records& r) { r.Header(eImage, 5).Pointer(nullptr).UPair(0, 0x01 | 0x10 | 0x400).Pair(1, 1).Double(1); }},
        {"image shorter than its fields", [](Records& r) { r.Header(eImage, 2).Pointer(nullptr); }},
        {"inline glyphs past the element",
         [](Records& r) { r.Header(eGlyphs, 6).Pointer(nullptr).UPair(2, 0).Pair(1, 1).Pair(1, 1).Pair(1, 1); }},
        {"glyphs without their count", [](Records& r) { r.Header(eGlyphs, 2).Pointer(nullptr); }},
        {"dash with a negative count", [](Records& r) { r.Header(eDash, -1); }},
        {"signal with a negative length", [](Records& r) { r.Header(eSignal, -5); }},
        {"pop clip with a negative length", [](Records& r) { r.Header(ePopClip, -8); }},
        {"font with a negative length",
         [](Records& r) { r.Header(eFont, -3).Pair(0, 0).Pair(0, 0).Pointer(nullptr); }},
        {"font request bytes cut short",
         [](Records& r) { r.Header(eFont, 8).Pair(0, 0).Pair(0, 0).Pointer(nullptr).Bytes("\x01\x02\x03\x04\x05\x06\x07\x08"); }},
        {"attached elements with a negative count", [](Records& r) { r.Header(eAttachedElements, -1); }},
        {"internal data of an unknown kind", [](Records& r) { r.Header(eInternalData, 3).Pair(0, 0).Pair(0, 0); }},
    };
    for (const Case& c : cases) {
        Records records;
        c.write(records);
        const UInt32 n = ElementSize(records.Span().m_data[0]);
        // The element claims no more records than it has: only its inner
        // lengths are wrong.
        ASSERT_LE(n, records.size()) << c.name;
        // With a size of 0 the walk itself would refuse the element, and the row would no longer
        // test the decoder.
        ASSERT_GT(n, 0u) << c.name;
        Records cut;
        // The copy ends with the element's last record, so nothing behind it can hide a read past
        // the end.
        cut.Raw(records.Span().m_data, n);
        const auto exact = cut.Exact();
        CallLog log;
        const std::string refused = StreamAssertionOf([&] { log.AddElements(ElementSpan{exact.get(), n}); });
        // Which check refuses the element is left open, but it has to be a layout assertion and it
        // has to come before the handler is called.
        EXPECT_NE(refused, "") << c.name;
        EXPECT_TRUE(log.calls.empty()) << c.name << ": " << (log.calls.empty() ? "" : log.calls[0]);
    }
}

TEST(StreamDecoders, InternalDataKinds) {
    // StreamHeaderOf serves as a quick way to fill a record here. The same eight bytes read as a
    // pair give the type as lo and the int as hi, so a is (1, 2) and b is (3, 4).
    const uStreamContent a = StreamHeaderOf(1, 2), b = StreamHeaderOf(3, 4);
    for (Int32 kind : {0, 1, 2}) {
        const InternalStreamData d = MakeInternalData(kind, a, b);
        EXPECT_EQ(d.m_data_type, kind);
        EXPECT_EQ(d.m_first.m_pair.hi, 2);
        EXPECT_EQ(d.m_second.m_pair.lo, 3);
    }
    // One value just above the range and one just below it, so that both halves of the condition
    // are tested.
    for (Int32 kind : {3, -1}) {
        EXPECT_EQ(StreamAssertionOf([&] { MakeInternalData(kind, a, b); }),
                  "data_type < InternalStreamData::kNumTypes && data_type >= 0");
    }
}

TEST(StreamDecoders, PushTransformNameLosesOnlyTrailingZeros) {
    Records r;
    r.Header(ePushTransform, 2).Double(1).Double(0).Double(0).Double(1).Double(0).Double(0);
    // The name takes two records, 16 bytes with the zero pair below. Stripping zeros from the end
    // leaves three bytes, and the zero between the letters stays.
    r.Bytes(std::string("a\0b", 3));
    r.Pair(0, 0);
    const PushTransformArgs args = DecodePushTransform(r.Span().m_data);
    EXPECT_EQ(args.m_name.size(), 3u);
    // The length is passed on purpose: read as a C string, the name would end after "a".
    EXPECT_EQ(std::string(args.m_name.data(), 3), std::string("a\0b", 3));
    // A name of only zeros is empty.
    Records z;
    z.Header(ePushTransform, 1).Double(1).Double(0).Double(0).Double(1).Double(0).Double(0).Pair(0, 0);
    EXPECT_TRUE(DecodePushTransform(z.Span().m_data).m_name.empty());
}

TEST(StreamDecoders, GradientStopsOutsideTheEndsSortAroundThem) {
    Records r;
    r.Header(eFillGradient, 8).Pair(0, 0).Pair(0, 0).UPair(1, 1).UPair(2, 2);
    // The offsets are neither clamped to 0..1 nor kept between the ends. The stop at -0.5 moves in
    // front of the start colour and the one at 1.5 goes behind the end colour.
    r.Double(1.5).UPair(3, 0).Double(-0.5).UPair(4, 0);
    Gradient g;
    DecodeGradient(r.Span().m_data, g);
    ASSERT_EQ(g.StopCount(), 4u);
    const double want[] = {-0.5, 0, 1, 1.5};
    const UInt32 colours[] = {4, 1, 2, 3};
    for (UInt32 i = 0; i < 4; ++i) {
        EXPECT_EQ(g.Stops()[i].m_location, want[i]);
        EXPECT_EQ(g.Stops()[i].m_color, colours[i]);
    }
    // Equal offsets keep their stored order; a NaN offset takes 0.
    Records e;
    e.Header(eFillGradient, 10).Pair(0, 0).Pair(0, 0).UPair(1, 1).UPair(2, 3);
    // The NaN stop counts as offset 0 and follows the start colour, which was there first. The two
    // stops at 0.5 stay as 7, 8. The order 1, 9, 7, 8, 2 therefore needs a stable sort and a
    // replacement of NaN before any comparison.
    e.Double(0.5).UPair(7, 0).Double(0.5).UPair(8, 0).Double(std::nan("")).UPair(9, 0);
    // The same gradient is used again. Decoding replaces its four earlier stops: the count is 5,
    // not 9.
    DecodeGradient(e.Span().m_data, g);
    ASSERT_EQ(g.StopCount(), 5u);
    const UInt32 order[] = {1, 9, 7, 8, 2};
    for (UInt32 i = 0; i < 5; ++i) EXPECT_EQ(g.Stops()[i].m_color, order[i]) << i;
}

TEST(StreamDecoders, FindNextReplacementSplitsAtTheMarker) {
    Records none;
    none.Header(eMoveRelative, 0).Pair(1, 1).Header(eEndPage, 0);
    ReplacementSplit s = FindNextReplacement(none.Span());
    EXPECT_EQ(s.m_before.m_count, 0u);
    // Without a marker the rest is the whole span. Since before is empty in this case too, the
    // start of the rest is what tells it from a marker at the very front.
    EXPECT_EQ(s.m_rest.m_data, none.Span().m_data);
    EXPECT_EQ(s.m_rest.m_count, 3u);

    Records marked;
    // The move has indices 0 and 1, the marker 2 to 4 and the end of the page 5. Before is thus
    // two records long, and the rest starts at index 4 with two records.
    marked.Header(eMoveRelative, 0).Pair(1, 1).Header(eInternalData, 2).Pair(0, 0).Pair(0, 5).Header(eEndPage, 0);
    s = FindNextReplacement(marked.Span());
    EXPECT_EQ(s.m_before.m_data, marked.Span().m_data);
    EXPECT_EQ(s.m_before.m_count, 2u);
    // The rest starts at the marker's second value.
    EXPECT_EQ(s.m_rest.m_data, marked.Span().m_data + 4);
    EXPECT_EQ(s.m_rest.m_count, 2u);
    // The rest begins with a value of the marker, not with an element header. Whoever walks on
    // from here has to take this record off first.
    EXPECT_EQ(s.m_rest.m_data[0].m_pair.hi, 5);

    // A marker first: before is empty as without one, but rest starts at
    // the marker's last record, not at the span's start.
    Records first;
    first.Header(eInternalData, 2).Pair(0, 0).Pair(0, 9).Header(eEndPage, 0);
    s = FindNextReplacement(first.Span());
    EXPECT_EQ(s.m_before.m_count, 0u);
    EXPECT_EQ(s.m_rest.m_data, first.Span().m_data + 2);
    EXPECT_EQ(s.m_rest.m_count, 2u);

    // Other internal data kinds are no markers.
    Records other;
    // Kind 1 has the same three records as a marker, so the decision must come from the int of the
    // header, not from the element type alone.
    other.Header(eInternalData, 1).Pair(0, 0).Pair(0, 0);
    EXPECT_EQ(FindNextReplacement(other.Span()).m_rest.m_count, 3u);
    EXPECT_EQ(FindNextReplacement(ElementSpan{}).m_rest.m_count, 0u);

    // A marker cut off by the span's end is refused, not read past.
    Records cut;
    // The marker needs three records and only two are left, which takes the index to 5 in a span
    // of 4.
    cut.Header(eMoveRelative, 0).Pair(1, 1).Header(eInternalData, 2).Pair(0, 0);
    const auto exact = cut.Exact();
    EXPECT_EQ(StreamAssertionOf([&] { FindNextReplacement(ElementSpan{exact.get(), cut.size()}); }), "index == els.size()");
    Records zero;
    zero.Header(eInvalidElement, 0);
    EXPECT_EQ(StreamAssertionOf([&] { FindNextReplacement(zero.Span()); }), "num_els > 0");
}

TEST(StreamByteAppender, KeepsTheVectorExactlyAsLongAsThePayload) {
    ElementVector v;
    v.Resize(2);
    // This record lies in front of the appended bytes. Its value is checked again after growing,
    // to show that the stream leaves what was there untouched.
    v[1].m_pair.lo = 77;
    AppendingByteStream<ElementVector> out(v);
    // Growing by nothing gives a null pointer and adds no record.
    EXPECT_EQ(out.Grow(0), nullptr);
    EXPECT_EQ(v.size(), 2u);
    std::memcpy(out.Grow(5), "hello", 5);
    EXPECT_EQ(v.size(), 3u);
    // Eleven bytes need two records. The new piece starts at byte 5 of the third record and runs
    // on into the fourth, so the text is contiguous across the border.
    std::memcpy(out.Grow(6), " world", 6);
    EXPECT_EQ(v.size(), 4u);
    EXPECT_EQ(out.GetStringRef().ToString(), "hello world");
    EXPECT_EQ(v[1].m_pair.lo, 77);
    // Taken back bytes are zero again, also within the last record.
    out.Shrink(9);
    EXPECT_EQ(v.size(), 3u);
    EXPECT_EQ(out.GetStringRef().ToString(), "he");
    for (int i = 2; i < 8; ++i) EXPECT_EQ(v[2].m_text[i], 0) << i;
    // These three bytes lie in the record already there, directly behind "he", and show no trace
    // of the former text.
    char* more = out.Grow(3);
    EXPECT_EQ(more[0], 0);
    EXPECT_EQ(more[2], 0);
    // Taking back more than was written stops at zero and does not eat into the two records in
    // front.
    out.Shrink(100);
    EXPECT_EQ(out.Written(), 0u);
    EXPECT_EQ(v.size(), 2u);
    out.Grow(20);
    // Clear removes the three records of the 20 bytes and, like Shrink, leaves the two leading
    // ones.
    out.Clear();
    EXPECT_EQ(v.size(), 2u);
    EXPECT_TRUE(out.GetStringRef().empty());
}

TEST(StreamPassThrough, ForwardsEveryOperationAndCountsAllButTheMarkers) {
    // Every element, replayed through a pass-through handler, reaches the
    // target as it would directly.
    CallLog direct, target;
    PassThroughContentHandler pass(&target);
    UInt32 expected_count = 0;
    for (const StreamElementCase& c : kStreamElements) {
        Records records;
        c.write(records);
        direct.AddElements(records.Span());
        // Both handlers replay the same records, so the target's log has to match the direct one
        // in content and in order over the whole table.
        pass.AddElements(records.Span());
        const UInt32 type = records.Span().m_data[0].m_op_and_int.m_element_type;
        // Drawing-state elements of unknown sub-kinds call nothing.
        const bool counted = *c.call && type != ePosition && type != eInternalData && type != eAttachedElements &&
                             type != eReference;
        // The four types excluded above are still forwarded and appear in the target's log; they
        // just do not raise the count. A row with an empty call adds nothing either.
        expected_count += counted ? 1 : 0;
    }
    // Both sides are flushed to keep the logs comparable. The flush has no share in
    // expected_count, so the handler must not count it.
    pass.Flush();
    direct.Flush();
    EXPECT_EQ(target.calls, direct.calls);
    EXPECT_EQ(pass.ForwardedCount(), expected_count);
}

}  // namespace
}  // namespace kzr::Layout
