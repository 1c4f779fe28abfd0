// The drawing records run through the converter: the path each writes (read
// back from the content), the current position and the kept path they
// leave, records whose counts claim more than they hold, extreme
// coordinates, and what the figures look like once rendered.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Common/WarningCapture.h"
#include "PDF/EMF/EMF_ConvertBase.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"
#include "EmfTestUtil.h"

namespace kzr::PDF::EMF {
namespace drawing_records_test {

using testing::ConverterRun;
using testing::EmfBytes;
using testing::SpacedTokens;
using Bytes = std::vector<UInt8>;

// A picture of 100 x 50 logical units on a box of 100 x 50 points (y up):
// a logical (x, y) is written as (x, 50 - y). Slot 1 is a red pen, slot 2
// a blue brush, both selected.
EmfBytes Inked() {
    // Three handles for two objects, because slot 0 is reserved for the picture itself.
    EmfBytes::HeaderFields h;
    h.handles = 3;
    EmfBytes b;
    // An object has to be created in its slot before it can be selected. With the header these are
    // five records, a number PolyDrawBezierWithoutItsPointsFails relies on to find the record it
    // dispatches.
    b.Header(h)
        .Rec(EMR_CREATEPEN, {1, 0, 1, 0, 0x000000FF})
        .Rec(EMR_CREATEBRUSHINDIRECT, {2, 0, 0x00FF0000, 0})
        .Rec(EMR_SELECTOBJECT, {1})
        .Rec(EMR_SELECTOBJECT, {2});
    return b;
}

UInt32 U(Int32 v) { return static_cast<UInt32>(v); }

// A poly record of 32-bit points: bounds, count, points.
void Poly(EmfBytes& b, UInt32 type, std::vector<Int32> xy, Int32 claimed = -1) {
    // Without claimed the count is the true one, half the number of coordinates. A claimed count
    // replaces just that field, which makes a record that promises more than it holds.
    std::vector<UInt32> f = {0, 0, 0, 0, U(claimed < 0 ? Int32(xy.size() / 2) : claimed)};
    for (Int32 v : xy) f.push_back(U(v));
    b.U32(type);
    // The size stays true whatever count is claimed: 8 bytes for type and size, then the fields. A
    // triangle has 5 + 6 = 11 fields, so 52 bytes.
    b.U32(UInt32(8 + 4 * f.size()));
    for (UInt32 v : f) b.U32(v);
}

// The 16-bit form: two signed halves per word.
void Poly16(EmfBytes& b, UInt32 type, std::vector<Int16> xy) {
    b.U32(type);
    b.U32(UInt32(8 + 20 + 2 * xy.size()));
    for (UInt32 v : {0u, 0u, 0u, 0u, UInt32(xy.size() / 2)}) b.U32(v);
    // x goes in the low half, y in the high half. Without the cast to UInt16 a negative x would
    // fill the upper half with ones: -5 has to become 0x0000FFFB before y is put in.
    for (std::size_t i = 0; i + 1 < xy.size(); i += 2) b.U32(UInt16(xy[i]) | (UInt32(UInt16(xy[i + 1])) << 16));
}

// EMR_POLYDRAW: points, then one type byte each, padded.
void PolyDraw(EmfBytes& b, std::vector<Int32> xy, std::vector<UInt8> types) {
    // The 20 bytes are the bounds, left at 0, and the count at offset 16. The count comes from
    // types, so xy should hold two numbers for each type byte.
    std::string payload(20, '\0');
    const UInt32 n = UInt32(types.size());
    std::memcpy(&payload[16], &n, 4);
    for (Int32 v : xy) payload.append(reinterpret_cast<const char*>(&v), 4);
    // Of the type bytes used in the tests, 6 starts a figure, 2 is a line end and 4 a curve point;
    // 1 added to the last two closes the figure, giving 3 and 5. 9 is none of these.
    payload.append(types.begin(), types.end());
    b.RecBytes(EMR_POLYDRAW, payload);
}

ConverterRun Convert(EmfBytes& b, bool eof = true) {
    // The EOF record is appended to the caller's own picture, so a picture should go through here
    // once.
    if (eof) b.Eof();
    ConverterRun run;
    run.options.m_targetBox = Rect(0, 0, 100, 50);
    run.Run(b.Bytes());
    run.ExpectSoundContent();
    return run;
}

// The content from the first path on (the header's q and state before it
// are left out).
std::string Drawn(const ConverterRun& run) {
    const std::string s = SpacedTokens(run.content);
    const std::size_t at = s.find(" m ");
    // No moveto means nothing was drawn. The empty string holds none of the unwanted runs, which
    // is what the cases that must not paint expect.
    if (at == std::string::npos) return "";
    // Two steps back over the operands: in " q 0 50 m " the first finds the space before 50, the
    // second the one before 0. The result keeps its leading space, so a run of whole tokens can
    // match at position 0.
    std::size_t start = s.rfind(' ', at - 1);
    start = s.rfind(' ', start - 1);
    return s.substr(start);
}

TEST(EmfDrawingRecords, RecordsWriteTheirPaths) {
    struct Case {
        const char* name;
        std::function<void(EmfBytes&)> records;
        // Runs of whole tokens the content must hold, and the drawn part
        // (from the first path on) must not.
        std::vector<std::string> wanted;
        std::vector<std::string> unwanted;
    };
    // In the expected text m, l and c move, draw a line and draw a curve; h closes the figure, S
    // strokes, f* fills by the even-odd rule and B* does both. The triangle's (25, 40) appears as
    // 25 10, since 50 - 40 = 10.
    const Case cases[] = {
        {"polygon outside a bracket: one element, stroked and filled",
         [](EmfBytes& b) { Poly(b, EMR_POLYGON, {10, 10, 40, 10, 25, 40}); },
         {" 10 40 m 40 40 l 25 10 l h B* "}, {" S "}},
        {"polygon inside a bracket only adds its figure",
         [](EmfBytes& b) {
             b.Rec(EMR_BEGINPATH, {});
             Poly(b, EMR_POLYGON, {10, 10, 40, 10, 25, 40});
             b.Rec(EMR_ENDPATH, {});
         },
         {}, {" B* ", " S ", " f* "}},
        {"polyline is open and not filled", [](EmfBytes& b) { Poly(b, EMR_POLYLINE, {0, 0, 10, 10, 20, 0}); },
         {" 0 50 m 10 40 l 20 50 l S "}, {" h "}},
        {"polyline-to starts at the current position",
         [](EmfBytes& b) {
             // The polyline leaves the current position on its last point (20, 0), from which
             // LINETO goes on: its path begins with 20 50.
             b.Rec(EMR_MOVETOEX, {5, 5});
             Poly(b, EMR_POLYLINETO, {10, 10, 20, 0});
             b.Rec(EMR_LINETO, {30, 30});
         },
         {" 5 45 m 10 40 l 20 50 l S ", " 20 50 m 30 20 l S "}, {}},
        {"16-bit points are signed", [](EmfBytes& b) { Poly16(b, EMR_POLYLINE16, {-5, 10, 20, -3}); },
         {" -5 40 m 20 53 l S "}, {}},
        {"Bezier ending on its start closes its figure",
         [](EmfBytes& b) { Poly(b, EMR_POLYBEZIER, {0, 0, 10, 0, 10, 10, 0, 10, -10, 10, -10, 0, 0, 0}); },
         {" 0 50 m 10 50 10 40 0 40 c -10 40 -10 50 0 50 c h S "}, {" B* "}},
        {"Bezier-to is stroked at once, from the current position",
         [](EmfBytes& b) {
             b.Rec(EMR_MOVETOEX, {1, 1});
             Poly(b, EMR_POLYBEZIERTO, {10, 0, 10, 10, 0, 10});
             b.Rec(EMR_LINETO, {2, 2});
         },
         {" 1 49 m 10 50 10 40 0 40 c S ", " 0 40 m 2 48 l S "}, {}},
        {"a Bezier tail short of a whole curve is left out",
         [](EmfBytes& b) { Poly(b, EMR_POLYBEZIER, {0, 0, 10, 0, 10, 10, 0, 10, 5, 5}); },
         {" 0 50 m 10 50 10 40 0 40 c S "}, {" 5 45 "}},
        {"poly-polygon closes and fills each figure",
         [](EmfBytes& b) {
             // After the bounds come 2 figures, 6 points in total, 3 points for each figure, then
             // the points. A single B* paints both, so the even-odd rule counts them together.
             b.Rec(EMR_POLYPOLYGON, {0, 0, 0, 0, 2, 6, 3, 3, 0, 0, 10, 0, 0, 10, 20, 20, 30, 20, 20, 30});
         },
         {" 0 50 m 10 50 l 0 40 l h 20 30 m 30 30 l 20 20 l h B* "}, {}},
        {"poly-polyline leaves its figures open",
         [](EmfBytes& b) { b.Rec(EMR_POLYPOLYLINE, {0, 0, 0, 0, 2, 4, 2, 2, 0, 0, 1, 1, 5, 5, 6, 6}); },
         {" 0 50 m 1 49 l 5 45 m 6 44 l S "}, {" h "}},
        {"PolyDraw ending 4 4 5 draws the curve and closes",
         [](EmfBytes& b) { PolyDraw(b, {0, 0, 10, 0, 10, 10, 0, 10}, {6, 4, 4, 5}); },
         {" 0 50 m 0 50 m 10 50 10 40 0 40 c h S "}, {}},
        {"PolyDraw closes only where a type byte says so",
         [](EmfBytes& b) { PolyDraw(b, {0, 0, 10, 0, 10, 10, 20, 20}, {6, 2, 3, 9}); },
         {" 0 50 m 10 50 l 10 40 l h S "}, {" 20 30 "}},
        {"PolyDraw leaves an open figure open", [](EmfBytes& b) { PolyDraw(b, {0, 0, 10, 0, 10, 10}, {6, 2, 2}); },
         {" 0 50 m 10 50 l 10 40 l S "}, {" h "}},
        {"an arc whose radial points share a ray has no curve",
         [](EmfBytes& b) { b.Rec(EMR_ARC, {0, 0, 20, 20, 20, 10, 30, 10}); }, {" 20 40 m S "}, {" c "}},
        {"a pie joins the centre to its arc and back",
         [](EmfBytes& b) { b.Rec(EMR_PIE, {0, 0, 20, 20, 20, 10, 10, 0}); }, {" 10 40 m 20 40 l ", " 10 40 l h B* "},
         {}},
        {"a rectangle inside a bracket joins the open path",
         [](EmfBytes& b) {
             // FILLPATH and not RECTANGLE does the painting, hence f* without a stroke. The first
             // of the two movetos begins a subpath that stays empty and marks nothing.
             b.Rec(EMR_BEGINPATH, {});
             b.Rec(EMR_RECTANGLE, {0, 0, 10, 10});
             b.Rec(EMR_ENDPATH, {});
             b.Rec(EMR_FILLPATH, {0, 0, 0, 0});
         },
         {" 0 50 m 0 50 m 10 50 l 10 40 l 0 40 l h f* "}, {" S ", " B* "}},
        {"FILLPATH after a self-painting polyline fills it again",
         [](EmfBytes& b) {
             // A record that paints itself leaves its path behind for a later path record. The
             // first FILLPATH uses it up; if the second still found it, f* would be followed by
             // the same path again.
             Poly(b, EMR_POLYLINE, {0, 0, 10, 0, 10, 10});
             b.Rec(EMR_FILLPATH, {0, 0, 0, 0});
             b.Rec(EMR_FILLPATH, {0, 0, 0, 0});
         },
         {" 0 50 m 10 50 l 10 40 l S ", " 0 50 m 10 50 l 10 40 l f* "}, {" f* 0 50 m "}},
        {"FILLPATH with the bracket still open paints that bracket",
         [](EmfBytes& b) {
             // Two paths compete here, the kept one of the polyline and the one in the open
             // bracket. The bracket wins, and the polyline must not be painted a second time.
             Poly(b, EMR_POLYLINE, {30, 30, 40, 40});
             b.Rec(EMR_BEGINPATH, {});
             Poly(b, EMR_POLYGON, {0, 0, 10, 0, 10, 10});
             b.Rec(EMR_STROKEANDFILLPATH, {0, 0, 0, 0});
         },
         {" 0 50 m 0 50 m 10 50 l 10 40 l h B* "}, {" 30 20 m 40 10 l B* "}},
        {"ABORTPATH forgets the path",
         [](EmfBytes& b) {
             b.Rec(EMR_BEGINPATH, {});
             Poly(b, EMR_POLYGON, {0, 0, 10, 0, 10, 10});
             b.Rec(EMR_ABORTPATH, {});
             b.Rec(EMR_STROKEPATH, {0, 0, 0, 0});
         },
         {}, {" S ", " B* "}},
        {"SETPIXELV inside a bracket fills the whole path with its colour",
         [](EmfBytes& b) {
             // A pixel is a square of one logical unit, here (5, 5) to (6, 6). In a bracket it
             // joins the line already there, and one fill covers both: 0x0000FF00 is green,
             // written 0 1 0 rg.
             b.Rec(EMR_BEGINPATH, {});
             b.Rec(EMR_MOVETOEX, {20, 20});
             b.Rec(EMR_LINETO, {30, 20});
             b.Rec(EMR_SETPIXELV, {5, 5, 0x0000FF00});
         },
         {" 0 1 0 rg ", " 20 30 m 30 30 l 5 45 m 6 45 l 6 44 l 5 44 l h f* "}, {" S "}},
        {"an open bracket at EOF is outlined, not filled",
         [](EmfBytes& b) {
             b.Rec(EMR_BEGINPATH, {});
             Poly(b, EMR_POLYGON, {0, 0, 10, 0, 10, 10});
         },
         {" h S "}, {" B* ", " f* "}},
        {"MOVETOEX in a bracket starts a figure; CLOSEFIGURE closes it",
         [](EmfBytes& b) {
             b.Rec(EMR_BEGINPATH, {});
             b.Rec(EMR_MOVETOEX, {1, 1});
             b.Rec(EMR_LINETO, {9, 1});
             b.Rec(EMR_LINETO, {9, 9});
             b.Rec(EMR_CLOSEFIGURE, {});
             b.Rec(EMR_ENDPATH, {});
             b.Rec(EMR_STROKEPATH, {0, 0, 0, 0});
         },
         {" 1 49 m 9 49 l 9 41 l h S "}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmfBytes b = Inked();
        c.records(b);
        const ConverterRun run = Convert(b);
        EXPECT_EQ(run.converter->GetOutcome(), EmfOutcome::e_full);
        const std::string drawn = Drawn(run);
        const std::string all = SpacedTokens(run.content);
        // Wanted runs are searched in the whole content, because colour operators such as 0 1 0 rg
        // can stand before the first path. Unwanted ones are searched in the drawn part, so the
        // set-up cannot trip them.
        for (const std::string& w : c.wanted) EXPECT_NE(all.find(w), std::string::npos) << w << "\n" << drawn;
        for (const std::string& w : c.unwanted) EXPECT_EQ(drawn.find(w), std::string::npos) << w << "\n" << drawn;
    }
}

TEST(EmfDrawingRecords, CurrentPositionAndArcDirection) {
    // ROUNDRECT forces clockwise arcs for itself only; a corner larger than
    // the box is the box.
    EmfBytes b = Inked();
    // With the direction set to 1 beforehand, one left over from ROUNDRECT would show below. The
    // 100 x 100 corner is cut to 20 x 10, which makes the figure an ellipse: it starts at the
    // middle of the left side, (0, 5), written 0 45, and passes the top middle (10, 0), written 10
    // 50.
    b.Rec(EMR_SETARCDIRECTION, {1});
    b.Rec(EMR_ROUNDRECT, {0, 0, 20, 10, 100, 100});
    b.Rec(EMR_MOVETOEX, {3, 4});
    ConverterRun run = Convert(b, false);
    EXPECT_EQ(run.converter->CurrentDC().m_arcDirection, 1u);
    EXPECT_NE(Drawn(run).find(" 0 45 m "), std::string::npos) << Drawn(run);
    EXPECT_NE(Drawn(run).find(" 10 50 "), std::string::npos) << Drawn(run);
    const auto p = run.converter->MapPoint(3, 4);
    // The position is kept in mapped form, so it is compared with MapPoint's result and not with
    // (3, 4).
    EXPECT_EQ(run.converter->CurrentDC().m_currentX, p.first);
    EXPECT_EQ(run.converter->CurrentDC().m_currentY, p.second);

    // PolyDraw that places nothing keeps the current position.
    EmfBytes d = Inked();
    d.Rec(EMR_MOVETOEX, {7, 8});
    PolyDraw(d, {1, 1}, {9});
    ConverterRun run2 = Convert(d, false);
    const auto q = run2.converter->MapPoint(7, 8);
    EXPECT_EQ(run2.converter->CurrentDC().m_currentX, q.first);
    EXPECT_EQ(run2.converter->CurrentDC().m_currentY, q.second);
}

TEST(EmfDrawingRecords, RecordsClaimingMoreThanTheyHoldAreDropped) {
    struct Case {
        const char* name;
        std::function<void(EmfBytes&)> record;
    };
    // Some counts would slip through 32-bit arithmetic: 0x40000000 points of 4 bytes are 2^32
    // bytes, which wraps to 0, and the figure counts 0xFFFFFFFF and 2 add up to 1. A comparison
    // with the record's size has to avoid that wrap. 0x7FC00000 is a float NaN.
    const Case cases[] = {
        {"polyline count past its points", [](EmfBytes& b) { Poly(b, EMR_POLYLINE, {0, 0, 10, 10}, 1000); }},
        {"polygon count near 2^31", [](EmfBytes& b) { Poly(b, EMR_POLYGON, {0, 0, 10, 10}, -1 & 0x7FFFFFFF); }},
        {"polyline16 count past its points",
         [](EmfBytes& b) { b.Rec(EMR_POLYLINE16, {0, 0, 0, 0, 0xFFFFFFFF, 0x00050005}); }},
        {"poly-polygon polygon count past the record",
         [](EmfBytes& b) { b.Rec(EMR_POLYPOLYGON, {0, 0, 0, 0, 0xFFFFFFFF, 2, 1, 0, 0, 5, 5}); }},
        {"poly-polygon counts past the point total",
         [](EmfBytes& b) { b.Rec(EMR_POLYPOLYGON, {0, 0, 0, 0, 2, 2, 0xFFFFFFFF, 2, 0, 0, 5, 5}); }},
        {"poly-polyline total past its points",
         [](EmfBytes& b) { b.Rec(EMR_POLYPOLYLINE16, {0, 0, 0, 0, 1, 0x40000000, 2, 0, 0}); }},
        {"PolyDraw type bytes missing",
         [](EmfBytes& b) { b.Rec(EMR_POLYDRAW, {0, 0, 0, 0, 2, 0, 0, 5, 5}); }},
        {"a Bezier start on the second-to-last point", [](EmfBytes& b) { PolyDraw(b, {0, 0, 10, 0, 10, 10}, {6, 4, 4}); }},
        {"an arc record cut short", [](EmfBytes& b) { b.Rec(EMR_ARC, {0, 0, 10, 10, 5}); }},
        {"an angle arc with a NaN sweep", [](EmfBytes& b) { b.Rec(EMR_ANGLEARC, {5, 5, 3, 0, 0x7FC00000}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmfBytes b = Inked();
        c.record(b);
        // The record after it still draws, outside any bracket.
        b.Rec(EMR_RECTANGLE, {60, 10, 70, 20});
        Common::WarningCapture warnings;
        const ConverterRun run = Convert(b);
        EXPECT_EQ(run.converter->GetOutcome(), EmfOutcome::e_partial);
        const std::string drawn = Drawn(run);
        // Nothing of the dropped record was drawn before it.
        EXPECT_EQ(drawn.find(" 60 40 m "), 0u) << drawn;
        // This adds what position 0 cannot show: the rectangle is complete and painted, so the
        // dropped record left no bracket open.
        EXPECT_NE(drawn.find(" 60 40 m 70 40 l 70 30 l 60 30 l h B* "), std::string::npos) << drawn;
    }
}

TEST(EmfDrawingRecords, PolyDrawBezierWithoutItsPointsFails) {
    EmfBytes b = Inked();
    // A curve takes three points, and the type 4 here sits on the last point, so the two after it
    // are absent.
    PolyDraw(b, {0, 0, 10, 0, 10, 10}, {6, 2, 4});
    b.Eof();
    ConverterRun run;
    run.Run(b.Bytes());
    EMF_ConvertBase& conv = *run.converter;
    const Bytes bytes = b.Bytes();
    // The PolyDraw record is the one after the header and the four object
    // records: dispatched alone it throws the message.
    UInt64 pos = 0;
    // Records lie end to end, so the sizes of the first five add up to the offset of the sixth.
    for (int i = 0; i < 5; ++i) pos += EmfRecord(bytes.data() + pos, bytes.size() - pos).Size();
    const EmfRecord record(bytes.data() + pos, bytes.size() - pos);
    ASSERT_EQ(record.Type(), UInt32(EMR_POLYDRAW));
    try {
        conv.DispatchRecord(record);
        ADD_FAILURE() << "no exception";
    } catch (const Common::Exception& e) {
        EXPECT_NE(std::string(e.GetMessage()).find("Not enough data provided to complete bezier curve"),
                  std::string::npos);
    }
}

TEST(EmfDrawingRecords, ExtremeCoordinatesStayFinite) {
    const Int32 lo = INT32_MIN, hi = INT32_MAX;
    EmfBytes b = Inked();
    // The largest world scale the mapping takes, then every shape at the
    // ends of the 32-bit range.
    b.RecF(EMR_SETWORLDTRANSFORM, {1e6f, 0, 0, -1e6f, 3e9f, -3e9f});
    // From lo to hi is 2^32 - 1, more than a signed 32-bit difference can hold, so widths and
    // centres need a wider type.
    Poly(b, EMR_POLYGON, {lo, lo, hi, lo, hi, hi});
    Poly(b, EMR_POLYBEZIER, {lo, hi, hi, lo, lo, lo, hi, hi});
    b.Rec(EMR_ELLIPSE, {U(lo), U(lo), U(hi), U(hi)});
    b.Rec(EMR_ROUNDRECT, {U(lo), U(lo), U(hi), U(hi), U(hi), U(lo)});
    b.Rec(EMR_ARC, {U(lo), U(lo), U(hi), U(hi), U(hi), 0, U(lo), 0});
    b.Rec(EMR_PIE, {U(hi), U(hi), U(lo), U(lo), 0, U(hi), 0, U(lo)});
    // The radius is 2^32 - 1. As float bits, the start angle is the largest finite value and the
    // sweep its negative.
    b.Rec(EMR_ANGLEARC, {U(hi), U(lo), 0xFFFFFFFF, 0x7F7FFFFF, 0xFF7FFFFF});
    b.Rec(EMR_SETPIXELV, {U(hi), U(hi), 0});
    b.Rec(EMR_RECTANGLE, {U(lo), U(hi), U(hi), U(lo)});
    Poly16(b, EMR_POLYLINE16, {-32768, 32767, 32767, -32768});
    const ConverterRun run = Convert(b);
    EXPECT_EQ(run.converter->GetOutcome(), EmfOutcome::e_full);
    // Curves must really be in the output, or the check for finite numbers could pass on an empty
    // drawing.
    EXPECT_NE(Drawn(run).find(" c "), std::string::npos);
}

TEST(EmfDrawingRecords, AnOpenPathHoldsABoundedNumberOfPoints) {
    // Two records of 2^21 points each fill an open bracket past its bound:
    // the second is dropped, the first stays.
    std::vector<Int16> half(UInt64(1) << 22);
    // 2^22 coordinates are 2^21 points. The remainder by 97 keeps the values small, so the number
    // of points is the one thing out of the ordinary.
    for (std::size_t i = 0; i < half.size(); ++i) half[i] = Int16(i % 97);
    EmfBytes b = Inked();
    b.Rec(EMR_BEGINPATH, {});
    Poly16(b, EMR_POLYLINE16, half);
    Poly16(b, EMR_POLYLINE16, half);
    Poly16(b, EMR_POLYLINE16, {1, 2, 3, 4});
    b.Rec(EMR_ABORTPATH, {});
    b.Rec(EMR_RECTANGLE, {60, 10, 70, 20});
    Common::WarningCapture warnings;
    const ConverterRun run = Convert(b);
    EXPECT_EQ(run.converter->GetOutcome(), EmfOutcome::e_partial);
    EXPECT_EQ(warnings.Count(), 1u);
    EXPECT_TRUE(warnings.Contains("more points than a path may hold"));
    EXPECT_NE(Drawn(run).find(" 60 40 m 70 40 l 70 30 l 60 30 l h B* "), std::string::npos);
}

// The picture rendered at 72 dpi on its 100 x 50 box: dark pixels (grey
// below 128) by logical unit, row j being logical y = j.
struct Rendered {
    // While ok is false, dark is empty and At must not be called. Otherwise At takes x from 0 to
    // 99 and y from 0 to 49: (50, 25) is entry 2550.
    bool ok = false;
    std::vector<bool> dark;
    bool At(int x, int y) const { return dark[y * 100 + x]; }
};

Rendered Render(EmfBytes& b) {
    Rendered out;
    const Bytes picture = b.Eof().Bytes();
    auto doc = Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
    PDFDoc::PagePushBack(*doc, Page(CreateBlankPageDict(*doc, Rect(0, 0, 100, 50))));
    EMF2PDF_Base base(*doc);
    EMF_ConvertOptions options;
    options.m_targetBox = Rect(0, 0, 100, 50);
    EmfOutcome outcome = EmfOutcome::e_failed;
    EXPECT_NE(base.ReadAndPlace(PDFDoc::GetPage(*doc, 1), picture.data(), picture.size(), options, outcome),
              nullptr);
    EXPECT_EQ(outcome, EmfOutcome::e_full);
    const UInt8* data = nullptr;
    UInt64 size = 0;
    doc->Save(data, size, SDF::SDFDoc::e_no_object_streams, nullptr, "%PDF-1.7");
    support::ScratchDir dir;
    const std::string file = dir.Write("draw.pdf", std::string(reinterpret_cast<const char*>(data), size));
    if (support::HaveTool("qpdf")) EXPECT_EQ(support::RunCommand({"qpdf", "--check", file}).status, 0);
    // At 72 dpi a point is a pixel, so the image is 100 x 50. -gray gives one byte per pixel, and
    // -singlefile keeps the page number out of the file name, so that draw.pgm can be read next.
    if (support::RunCommand({"pdftoppm", "-r", "72", "-gray", "-singlefile", file, dir.File("draw")}).status != 0)
        return out;
    const std::string pgm = support::ReadFile(dir.File("draw.pgm"));
    const std::string header = "P5\n100 50\n255\n";
    // Another size or depth would shift the pixel lookup, so the header must match to the byte and
    // be followed by exactly 100 * 50 bytes.
    if (pgm.substr(0, header.size()) != header || pgm.size() != header.size() + 5000) return out;
    // The cast matters where char is signed: white, 255, would read as -1 and count as dark.
    for (std::size_t i = 0; i < 5000; ++i) out.dark.push_back(UInt8(pgm[header.size() + i]) < 128);
    out.ok = true;
    return out;
}

TEST(EmfDrawingRecords, FiguresRenderWhereTheyBelong) {
    if (!support::HaveTool("pdftoppm")) KZR_SKIP_MISSING("pdftoppm (poppler-utils)");
    EmfBytes::HeaderFields h;
    h.handles = 3;
    auto picture = [&] {
        EmfBytes b;
        // A black pen 2 units wide, a black brush.
        b.Header(h)
            .Rec(EMR_CREATEPEN, {1, 0, 2, 0, 0})
            .Rec(EMR_CREATEBRUSHINDIRECT, {2, 0, 0, 0})
            .Rec(EMR_SELECTOBJECT, {1})
            .Rec(EMR_SELECTOBJECT, {2});
        return b;
    };
    {
        SCOPED_TRACE("a filled ellipse under a rotating world transform");
        EmfBytes b = picture();
        // 90 degrees about (50, 25): the 40 x 10 box becomes 10 x 40.
        b.RecF(EMR_SETWORLDTRANSFORM, {0, 1, -1, 0, 75, -25});
        // The transform is x' = 75 - y and y' = x - 25: corner (30, 20) goes to (55, 5), (70, 30)
        // to (45, 45), and the centre (50, 25) stays.
        b.Rec(EMR_ELLIPSE, {30, 20, 70, 30});
        const Rendered r = Render(b);
        ASSERT_TRUE(r.ok);
        EXPECT_TRUE(r.At(50, 25));
        EXPECT_TRUE(r.At(50, 10));
        EXPECT_TRUE(r.At(50, 40));
        EXPECT_FALSE(r.At(35, 25));
        EXPECT_FALSE(r.At(65, 25));
    }
    {
        SCOPED_TRACE("an angle arc from 90 degrees sweeping 90 more lies upper left");
        EmfBytes b = picture();
        b.Rec(EMR_MOVETOEX, {50, 5});
        // Angles run counter-clockwise, so the arc goes from the top to the left end at (30, 25).
        // Halfway, 20 * cos 45 = 14.1 puts it at (35.9, 10.9), close to a pixel corner, which is
        // why one dark pixel of three will do.
        b.Rec(EMR_ANGLEARC, {50, 25, 20, 0x42B40000, 0x42B40000});  // 90, 90
        const Rendered r = Render(b);
        ASSERT_TRUE(r.ok);
        // On the circle at 135 degrees (up and left) and nowhere below.
        EXPECT_TRUE(r.At(36, 11) || r.At(35, 11) || r.At(36, 10));
        // The arc ends at y = 25 and the pen reaches 1 unit past it, so rows from 27 on are clear.
        // A start angle measured downward would put the arc there.
        for (int y = 27; y < 50; ++y) {
            for (int x = 0; x < 100; ++x) EXPECT_FALSE(r.At(x, y)) << x << "," << y;
        }
    }
    {
        SCOPED_TRACE("a chord fills the upper half of its circle");
        EmfBytes b = picture();
        // The box comes first, then the start (70, 25) and the end (30, 25). Counter-clockwise
        // from right to left goes over the top, and the chord closes the shape along y = 25.
        b.Rec(EMR_CHORD, {30, 5, 70, 45, 70, 25, 30, 25});
        const Rendered r = Render(b);
        ASSERT_TRUE(r.ok);
        EXPECT_TRUE(r.At(50, 15));
        EXPECT_FALSE(r.At(50, 35));
    }
}

}  // namespace drawing_records_test
}  // namespace kzr::PDF::EMF
