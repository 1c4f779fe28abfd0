// The rewriting of WMF pictures as EMF: fixtures written with libuemf's WMF
// setters, the EMF read back record by record and every record judged by
// libuemf's U_emf_record_safe as well.
#include <gtest/gtest.h>
#include <uemf_safe.h>
#include <uwmf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <unistd.h>
#include <fstream>
#include <functional>
#include <random>
#include <iterator>
#include <string>
#include <vector>

#include "../../../fuzz/WmfConvertFuzz.h"
#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"
#include "PDF/EMF/EmfLimits.h"
#include "PDF/EMF/EmfRecord.h"
#include "PDF/EMF/WMF2EMF.h"

namespace kzr::PDF::EMF {
namespace {

using Bytes = std::vector<UInt8>;

// A WMF assembled from libuemf records (each taken and freed) or raw words.
class Wmf {
public:
    // Placeable: a box of w × h units at 1440 units per inch.
    explicit Wmf(bool placeable, float w_inch = 2.0f, float h_inch = 1.0f) {
        // A null size makes U_WMRHEADER_set write just the plain 18-byte WMF header. With a size
        // it puts the 22-byte placeable header in front, which gives the 40 bytes copied below.
        // Both the pair and the header come from libuemf's allocator and are freed here once the
        // bytes are copied.
        U_PAIRF* size = placeable ? U_PAIRF_set(w_inch, h_inch) : nullptr;
        char* header = U_WMRHEADER_set(size, 1440);
        const size_t n = placeable ? 40 : 18;
        m_bytes.assign(header, header + n);
        std::free(header);
        std::free(size);
    }
    Wmf& Add(char* record) {
        // The length is read from the record itself, so it has to be taken before the record is
        // freed. Add owns the pointer it is given, and the caller must not use it afterwards.
        const UInt32 n = U_wmr_size(reinterpret_cast<U_METARECORD*>(record));
        m_bytes.insert(m_bytes.end(), record, record + n);
        std::free(record);
        return *this;
    }
    // A record of the function and the 16-bit words given.
    Wmf& Raw(UInt16 function, const std::vector<UInt16>& words) {
        // WMF counts a record's size in 16-bit words and includes the three words of its head, two
        // for the size and one for the function. The escape with words {15, 0} gets size 5 and
        // takes 10 bytes. The size always matches the words given, so faults made through Raw lie
        // in the contents and not in the record's length.
        const UInt32 size = 3 + static_cast<UInt32>(words.size());
        std::vector<UInt16> all = {UInt16(size), UInt16(size >> 16), function};
        all.insert(all.end(), words.begin(), words.end());
        const UInt8* p = reinterpret_cast<const UInt8*>(all.data());
        m_bytes.insert(m_bytes.end(), p, p + 2 * all.size());
        return *this;
    }
    Wmf& End() { return Add(U_WMREOF_set()); }
    const Bytes& bytes() const { return m_bytes; }
    // With the header's size and largest-record fields filled in, which
    // other players need.
    Bytes Complete() const {
        Bytes b = m_bytes;
        // The size fields belong to the plain header, which starts at byte 22 when the placeable
        // key is in front and at byte 0 otherwise. The length test keeps b[0] and b[1] within the
        // buffer.
        const size_t h = b.size() >= 4 && b[0] == 0xD7 && b[1] == 0xCD ? 22 : 0;
        UInt32 largest = 0;
        for (size_t off = h + 18; off + 6 <= b.size();) {
            UInt32 words = 0;
            std::memcpy(&words, &b[off], 4);
            // A size below the three words of a record's head is no valid record, and a size of
            // zero would keep the loop at the same offset forever.
            if (words < 3) break;
            largest = std::max(largest, words);
            off += 2 * size_t(words);
        }
        // Both fields count 16-bit words. The total covers the plain header and the records but
        // leaves the placeable header out, hence the subtraction of h. A plain file of one 6-byte
        // end record gives (24 - 0) / 2 = 12 words and a largest record of 3.
        const UInt32 total = UInt32((b.size() - h) / 2);
        std::memcpy(&b[h + 6], &total, 4);
        std::memcpy(&b[h + 12], &largest, 4);
        return b;
    }

private:
    Bytes m_bytes;
};

// A view of one EMF record, with offsets counted from the record's first byte: the type is at 0,
// the size at 4 and the first field at 8. The data pointer aims into the EMF bytes of the
// Converted that made it, so a Rec must not outlive that object. The readers check no bounds, and
// a test has to know the record's size before it reads far into it.
struct Rec {
    UInt32 type;
    UInt32 size;
    const UInt8* data;
    Int32 I32(UInt64 off) const {
        Int32 v = 0;
        // Copying the bytes avoids a misaligned read, since the offsets tests pass need not be
        // multiples of four.
        std::memcpy(&v, data + off, 4);
        return v;
    }
    UInt32 U32(UInt64 off) const { return static_cast<UInt32>(I32(off)); }
    Int16 I16(UInt64 off) const {
        Int16 v = 0;
        std::memcpy(&v, data + off, 2);
        return v;
    }
};

// Owns the EMF that its records point into. Moving it keeps those pointers valid because the
// vector's buffer moves along, while a copy's records would still point into the first object's
// bytes. Body needs at least three records, the two at the front and the end record, or its
// iterators would cross.
struct Converted {
    WmfConversion result;
    std::vector<Rec> records;
    size_t warnings = 0;
    const Rec& Header() const { return records.front(); }
    // The records between the two written first and EMR_EOF.
    std::vector<Rec> Body() const { return {records.begin() + 2, records.end() - 1}; }
};

// Runs the conversion and judges the result in two ways, by the fuzz target's check of the whole
// EMF and by libuemf's check of each record. Failures are reported with EXPECT, so the caller
// still gets the records found so far and can test them further.
Converted Convert(const Bytes& wmf) {
    Common::WarningCapture warnings;
    Converted c;
    c.result = ConvertWmfToEmf(wmf.data(), wmf.size());
    // The count is read right after the conversion, so a warning raised by the checks below cannot
    // add to it.
    c.warnings = warnings.Count();
    EXPECT_EQ(fuzz::CheckConvertedEmf(c.result.emf), "");
    const Bytes& emf = c.result.emf;
    for (UInt64 off = 0; off < emf.size();) {
        EmfRecord r(emf.data() + off, emf.size() - off);
        // A size under the 8 bytes of type and size would barely move the loop forward, or not at
        // all, so the walk stops there. The stop itself raises no failure. A damaged tail shows up
        // through CheckConvertedEmf or through a record count the test does not expect.
        if (!r.IsWhole() || r.Size() < 8) break;
        EXPECT_EQ(U_emf_record_safe(reinterpret_cast<const char*>(r.Data())), 1)
            << "record " << c.records.size() << " of type " << r.Type();
        c.records.push_back({r.Type(), r.Size(), r.Data()});
        off += r.Size();
    }
    return c;
}

U_POINT16 P(int x, int y) { return U_POINT16{Int16(x), Int16(y)}; }
U_RECT16 R(int l, int t, int r, int b) { return U_RECT16{Int16(l), Int16(t), Int16(r), Int16(b)}; }

// A 2 × 2 8-bit DIB with a two-entry colour table and its pixel rows.
struct Dib {
    // The header and its colour table lie in one block because libuemf takes them through a single
    // U_BITMAPINFO pointer. That is 40 bytes of header and 2 entries of 4 bytes, the 48 that the
    // tests expect as the size of the bitmap's info.
    std::vector<char> bmi;
    std::vector<char> px;
    Dib() {
        U_BITMAPINFOHEADER h{};
        h.biSize = 40;
        h.biWidth = 2;
        h.biHeight = 2;
        h.biPlanes = 1;
        h.biBitCount = 8;
        // With 8 bits per pixel a value of zero would mean a full table of 256 entries. Setting 2
        // keeps the table at the 8 bytes appended below.
        h.biClrUsed = 2;
        h.biSizeImage = 8;
        bmi.resize(40 + 8);
        std::memcpy(bmi.data(), &h, 40);
        const UInt8 table[8] = {0, 0, 0xFF, 0, 0xFF, 0, 0, 0};
        std::memcpy(bmi.data() + 40, table, 8);
        // DIB rows are padded to a multiple of four bytes, so each row of two pixels carries two
        // bytes of padding. Two rows give the 8 bytes named in biSizeImage.
        px = {0, 1, 0, 0, 1, 0, 0, 0};
    }
    // The pointer aims into bmi and is valid only while this Dib lives.
    const U_BITMAPINFO* Info() const { return reinterpret_cast<const U_BITMAPINFO*>(bmi.data()); }
};

TEST(Wmf2EmfHeader, WithoutPlaceableOrDrawingIsOneInchAtTheOrigin) {
    Wmf wmf(false);
    wmf.End();
    Converted c = Convert(wmf.bytes());
    EXPECT_TRUE(c.result.header_valid);
    EXPECT_EQ(c.result.status, WmfConvertStatus::Full);
    ASSERT_EQ(c.records.size(), 3u);
    const Rec& h = c.Header();
    EXPECT_EQ(h.size, 108u);
    EXPECT_EQ(h.U32(40), 0x464D4520u);
    EXPECT_EQ(h.U32(44), 0x10000u);
    // The reference device is 16384 units wide, and the viewport extent written as the second
    // record has the same width.
    EXPECT_EQ(h.I32(72), 16384);
    EXPECT_EQ(h.I32(80), 289);  // 16384 / 1440 inch in mm
    // Bounds and frame: one inch, top above bottom.
    EXPECT_EQ(std::vector<Int32>({h.I32(8), h.I32(12), h.I32(16), h.I32(20)}), std::vector<Int32>({0, 0, 1440, 1440}));
    // The frame is in hundredths of a millimetre, so one inch of 1440 units is 2540.
    EXPECT_EQ(std::vector<Int32>({h.I32(24), h.I32(28), h.I32(32), h.I32(36)}), std::vector<Int32>({0, 0, 2540, 2540}));
    EXPECT_EQ(c.records[1].type, 11u);
    EXPECT_EQ(c.records[1].I32(8), 16384);
    EXPECT_EQ(c.records.back().type, 14u);
    EXPECT_EQ(c.records.back().size, 20u);
}

TEST(Wmf2EmfHeader, PlaceableBoxAndWindowExtentGiveBoundsAndFrame) {
    Wmf wmf(true, 2.0f, 1.0f);  // 2880 × 1440 units
    wmf.Add(U_WMRSETWINDOWORG_set(P(0, 0))).Add(U_WMRSETWINDOWEXT_set(P(2880, 1440)));
    // The rectangle reaches only 2000 by 1000, so bounds of 2880 by 1440 can come from the box and
    // the window but not from the drawing alone.
    wmf.Add(U_WMRRECTANGLE_set(R(100, 100, 2000, 1000))).End();
    Converted c = Convert(wmf.bytes());
    const Rec& h = c.Header();
    // The placeable box widens the drawing (up to twice its size).
    EXPECT_EQ(std::vector<Int32>({h.I32(8), h.I32(12), h.I32(16), h.I32(20)}), std::vector<Int32>({0, 0, 2880, 1440}));
    // 2880 units of 1/1440 inch: 5080 hundredths of a millimetre.
    EXPECT_EQ(h.I32(32), 5080);
    EXPECT_EQ(h.I32(36), 2540);
}

TEST(Wmf2EmfHeader, NegativeWindowHeightFlipsYAndFramesFromTheBounds) {
    Wmf wmf(false);
    wmf.Add(U_WMRSETWINDOWEXT_set(P(1000, -1000))).Add(U_WMRRECTANGLE_set(R(10, 20, 300, 400))).End();
    Converted c = Convert(wmf.bytes());
    auto body = c.Body();
    ASSERT_EQ(body.size(), 2u);
    // The window extent keeps its negative height while the y values of the drawing are negated.
    // The rectangle's 20 and 400 become -20 and -400, and the bounds then order them as top -400
    // and bottom -20.
    EXPECT_EQ(body[0].type, 9u);
    EXPECT_EQ(body[0].I32(12), -1000);
    EXPECT_EQ(body[1].type, 43u);
    EXPECT_EQ(std::vector<Int32>({body[1].I32(8), body[1].I32(12), body[1].I32(16), body[1].I32(20)}),
              std::vector<Int32>({10, -20, 300, -400}));
    const Rec& h = c.Header();
    EXPECT_EQ(std::vector<Int32>({h.I32(8), h.I32(12), h.I32(16), h.I32(20)}), std::vector<Int32>({10, -400, 300, -20}));
    // Bottom from the bounds' bottom (-20), top that plus the (negative) extent.
    EXPECT_EQ(h.I32(36), -35);
    // The frame converts units to hundredths of a millimetre by 2540 / 1440. The bottom is -20 ×
    // 2540 / 1440, about -35.3 and so -35, and the extent of -1000 gives about -1763.9, rounded to
    // -1764.
    EXPECT_EQ(h.I32(28), -35 - 1764);
}

TEST(Wmf2EmfHeader, UnitsPerInchAndBoundsDrawnBeforeAFlip) {
    // A placeable header of 576 units per inch: millimetres of the device and frame follow.
    Wmf wmf(true, 2.0f, 1.0f);
    Bytes bytes = wmf.bytes();
    // The units per inch sit at byte 14 of the placeable header, after the key, the handle and the
    // box. They are stored low byte first, so 0x40, 0x02 reads as 0x0240, which is 576.
    const UInt8 u576[2] = {0x40, 0x02};
    std::memcpy(&bytes[14], u576, 2);
    Wmf body(false);
    body.Add(U_WMRRECTANGLE_set(R(0, 100, 50, 300))).Add(U_WMRSETWINDOWEXT_set(P(200, -400))).End();
    // The second Wmf serves only to build records. Its 18-byte header is left out so that they
    // follow straight on the header patched above.
    bytes.insert(bytes.end(), body.bytes().begin() + 18, body.bytes().end());
    Converted c = Convert(bytes);
    const Rec& h = c.Header();
    // 16384 / 576 inch is about 28.44 inches or 722.5 mm, and the expected 722 is the value cut
    // down to a whole number.
    EXPECT_EQ(h.I32(80), 722);  // 16384 / 576 inch
    // The box drawn before the flip is mirrored: its height ends at 0.
    EXPECT_EQ(std::vector<Int32>({h.I32(8), h.I32(12), h.I32(16), h.I32(20)}), std::vector<Int32>({0, -200, 50, 0}));
    EXPECT_EQ(h.I32(32), 882);  // 200 units of 1/576 inch
}

// libwmf's wmf2svg sizes its picture from the same header and drawing: the
// aspect of our bounds must be its aspect, and without a placeable header
// or window its size (libwmf counts both edges).
TEST(Wmf2EmfHeader, BoundsAgreeWithWmf2svg) {
    if (!support::HaveTool("wmf2svg")) KZR_SKIP_MISSING("wmf2svg (libwmf-bin)");
    struct Case {
        const char* name;
        bool placeable;
        float w, h;
        std::function<void(Wmf&)> build;
        // Set where neither a placeable box nor a window scales the picture. Only then are the
        // sizes compared as well as the aspect.
        bool same_size;
    };
    const std::vector<Case> cases = {
        {"placeable 2 by 1", true, 2.0f, 1.0f,
         [](Wmf& w) {
             w.Add(U_WMRSETWINDOWORG_set(P(0, 0))).Add(U_WMRSETWINDOWEXT_set(P(2880, 1440)));
             w.Add(U_WMRRECTANGLE_set(R(100, 100, 2000, 1000)));
         },
         false},
        {"placeable 1 by 3", true, 1.0f, 3.0f, [](Wmf& w) { w.Add(U_WMRELLIPSE_set(R(10, 10, 1400, 4000))); }, false},
        {"window only", false, 0, 0,
         [](Wmf& w) {
             w.Add(U_WMRSETWINDOWORG_set(P(0, 0))).Add(U_WMRSETWINDOWEXT_set(P(900, 300)));
             w.Add(U_WMRRECTANGLE_set(R(0, 0, 900, 300)));
         },
         false},
        {"drawing only", false, 0, 0,
         [](Wmf& w) {
             const U_POINT16 pts[3] = {P(100, 50), P(800, 120), P(300, 250)};
             w.Add(U_WMRPOLYGON_set(3, pts));
         },
         true},
    };
    support::ScratchDir dir("wmf2emf");
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Wmf wmf(tc.placeable, tc.w, tc.h);
        tc.build(wmf);
        wmf.End();
        // wmf2svg needs the size fields that Complete fills in. The same bytes then go to our
        // converter, so both read an identical file.
        const Bytes bytes = wmf.Complete();
        const std::string in = dir.Write("in.wmf", std::string(bytes.begin(), bytes.end()));
        const std::string out = dir.File("out.svg");
        const auto run = support::RunCommand({"wmf2svg", "-o", out, in});
        ASSERT_EQ(run.status, 0) << run.output;
        const std::string svg = support::ReadFile(out);
        double sw = 0, sh = 0;
        const size_t at = svg.find("<svg width=\"");
        ASSERT_NE(at, std::string::npos);
        // Both numbers must be read, or the ratio below would be taken from the zeros set above.
        ASSERT_EQ(std::sscanf(svg.c_str() + at, "<svg width=\"%lf\" height=\"%lf\"", &sw, &sh), 2);
        Converted c = Convert(bytes);
        const Rec& h = c.Header();
        // The width is right minus left, without the extra unit for the second edge. For the
        // polygon with x from 100 to 800 that is 700, and one is added below to match libwmf's
        // 701. A ratio within one percent leaves room for this difference in the other cases.
        const double bw = h.I32(16) - h.I32(8), bh = h.I32(20) - h.I32(12);
        EXPECT_NEAR(bw / bh, sw / sh, 0.01 * sw / sh);
        if (tc.same_size) {
            EXPECT_NEAR(bw + 1, sw, 1.0);
            EXPECT_NEAR(bh + 1, sh, 1.0);
        }
    }
}

// One record family per row: the WMF record (after any set-up records), the
// EMF type expected and its 32-bit fields from offset 8 on.
struct RecordCase {
    const char* name;
    std::function<void(Wmf&)> build;
    UInt32 type;
    // The whole EMF record in bytes, with the 8 bytes of type and size. A record without fields,
    // such as SAVEDC, is therefore 8.
    UInt32 size;
    // Only as many fields as are listed here get compared. A row may stop early and leave the rest
    // of its record unchecked, as the polygon rows do before their points.
    std::vector<Int32> fields;
};

TEST(Wmf2EmfRecords, EachFamilyIsWidenedAndReordered) {
    // The bitmap rows capture this by reference, so it has to live until the last case has been
    // built.
    const Dib dib;
    const std::vector<RecordCase> cases = {
        {"SETBKMODE", [](Wmf& w) { w.Add(U_WMRSETBKMODE_set(2)); }, 18, 12, {2}},
        {"SETROP2", [](Wmf& w) { w.Add(U_WMRSETROP2_set(7)); }, 20, 12, {7}},
        {"SETPOLYFILLMODE", [](Wmf& w) { w.Add(U_WMRSETPOLYFILLMODE_set(2)); }, 19, 12, {2}},
        {"SETSTRETCHBLTMODE", [](Wmf& w) { w.Add(U_WMRSETSTRETCHBLTMODE_set(3)); }, 21, 12, {3}},
        {"SETTEXTALIGN", [](Wmf& w) { w.Add(U_WMRSETTEXTALIGN_set(24)); }, 22, 12, {24}},
        {"SAVEDC", [](Wmf& w) { w.Add(U_WMRSAVEDC_set()); }, 33, 8, {}},
        {"RESTOREDC", [](Wmf& w) { w.Add(U_WMRRESTOREDC_set(-1)); }, 34, 12, {-1}},
        {"SETBKCOLOR", [](Wmf& w) { w.Add(U_WMRSETBKCOLOR_set(U_RGB(1, 2, 3))); }, 25, 12, {0x030201}},
        {"SETTEXTCOLOR", [](Wmf& w) { w.Add(U_WMRSETTEXTCOLOR_set(U_RGB(0xA0, 0xB0, 0xC0))); }, 24, 12, {0xC0B0A0}},
        {"SETWINDOWORG", [](Wmf& w) { w.Add(U_WMRSETWINDOWORG_set(P(-5, 7))); }, 10, 16, {-5, 7}},
        {"SETWINDOWEXT", [](Wmf& w) { w.Add(U_WMRSETWINDOWEXT_set(P(300, 200))); }, 9, 16, {300, 200}},
        // By hand: libuemf writes this record with SETWINDOWEXT's number.
        {"SETVIEWPORTEXT", [](Wmf& w) { w.Raw(0x020E, {20, 30}); }, 11, 16, {30, 20}},
        {"SCALEVIEWPORTEXT", [](Wmf& w) { w.Add(U_WMRSCALEVIEWPORTEXT_set(P(2, 3), P(5, 7))); }, 31, 24, {5, 2, 7, 3}},
        {"MOVETO", [](Wmf& w) { w.Add(U_WMRMOVETO_set(P(-3, 4))); }, 27, 16, {-3, 4}},
        {"LINETO", [](Wmf& w) { w.Add(U_WMRLINETO_set(P(30, -40))); }, 54, 16, {30, -40}},
        {"ELLIPSE", [](Wmf& w) { w.Add(U_WMRELLIPSE_set(R(1, 2, 30, 40))); }, 42, 24, {1, 2, 30, 40}},
        {"RECTANGLE", [](Wmf& w) { w.Add(U_WMRRECTANGLE_set(R(1, 2, 30, 40))); }, 43, 24, {1, 2, 30, 40}},
        {"INTERSECTCLIPRECT", [](Wmf& w) { w.Add(U_WMRINTERSECTCLIPRECT_set(R(5, 6, 7, 8))); }, 30, 24, {5, 6, 7, 8}},
        {"ROUNDRECT", [](Wmf& w) { w.Add(U_WMRROUNDRECT_set(9, 11, R(1, 2, 30, 40))); }, 44, 32, {1, 2, 30, 40, 9, 11}},
        {"ARC", [](Wmf& w) { w.Add(U_WMRARC_set(P(1, 2), P(3, 4), R(0, 0, 50, 60))); }, 45, 40, {0, 0, 50, 60, 1, 2, 3, 4}},
        {"CHORD", [](Wmf& w) { w.Add(U_WMRCHORD_set(P(1, 2), P(3, 4), R(0, 0, 50, 60))); }, 46, 40, {0, 0, 50, 60, 1, 2, 3, 4}},
        {"PIE", [](Wmf& w) { w.Add(U_WMRPIE_set(P(1, 2), P(3, 4), R(0, 0, 50, 60))); }, 47, 40, {0, 0, 50, 60, 1, 2, 3, 4}},
        // Width 2 under height 10: the width is halved, the height kept.
        {"PATBLT", [](Wmf& w) { w.Add(U_WMRPATBLT_set(P(100, 200), P(2, 10), U_PATCOPY)); }, 43, 24, {100, 210, 101, 200}},
        {"SELECTOBJECT", [](Wmf& w) { w.Add(U_WMRSELECTOBJECT_set(4)); }, 37, 12, {5}},
        {"DELETEOBJECT", [](Wmf& w) { w.Add(U_WMRDELETEOBJECT_set(0)); }, 40, 12, {1}},
        {"SELECTPALETTE", [](Wmf& w) { w.Add(U_WMRSELECTPALETTE_set(3)); }, 48, 12, {3}},
        {"CREATEPENINDIRECT", [](Wmf& w) { w.Add(U_WMRCREATEPENINDIRECT_set(U_PEN_set(2, 5, U_RGB(9, 8, 7)))); }, 38, 28,
         {1, 2, 5, 0, 0x070809}},
        {"CREATEBRUSHINDIRECT",
         [](Wmf& w) { w.Add(U_WMRCREATEBRUSHINDIRECT_set(U_WLOGBRUSH_set(2, U_RGB(1, 2, 3), 4))); }, 39, 24,
         {1, 2, 0x030201, 4}},
        {"POLYGON",
         [](Wmf& w) {
             // The bounds come from the points: x from 0 to 20 and y from -5 to 30, then the count
             // of 3. Three points of 4 bytes starting at offset 28 end at 40, and the expected
             // record is 4 bytes longer than that. The points themselves are checked in
             // PointsAndTextBytesFollowTheFixedPart.
             const U_POINT16 pts[3] = {P(0, 0), P(10, -5), P(20, 30)};
             w.Add(U_WMRPOLYGON_set(3, pts));
         },
         86, 32 + 12, {0, -5, 20, 30, 3}},
        {"POLYLINE",
         [](Wmf& w) {
             // Two points from offset 28 end at 36, and the expected record of 44 bytes is 8
             // longer than its points need.
             const U_POINT16 pts[2] = {P(1, 2), P(3, 4)};
             w.Add(U_WMRPOLYLINE_set(2, pts));
         },
         87, 36 + 8, {1, 2, 3, 4, 2}},
        {"POLYPOLYGON",
         [](Wmf& w) {
             // The per-polygon counts are widened from 16 to 32 bits while the points stay 16-bit.
             // The fields after the bounds are 2 polygons, 5 points in total and the counts 3 and
             // 2. The size is 32 + 2 × 4 + 5 × 4 = 60.
             const uint16_t counts[2] = {3, 2};
             const U_POINT16 pts[5] = {P(0, 0), P(4, 0), P(4, 4), P(-1, 9), P(2, 2)};
             w.Add(U_WMRPOLYPOLYGON_set(2, counts, pts));
         },
         91, 32 + 8 + 20, {-1, 0, 4, 9, 2, 5, 3, 2}},
        {"TEXTOUT odd length", [](Wmf& w) { w.Add(U_WMRTEXTOUT_set(P(70, 80), const_cast<char*>("abc"))); }, 108, 56,
         {70, 80, 3, 0x300, 1}},
        {"DIBSTRETCHBLT",
         [&dib](Wmf& w) {
             // The bounds include their last pixel: 10 + 40 - 1 = 49 and 20 + 30 - 1 = 49. The
             // bitmap info of 48 bytes starts at 80 and the pixels follow at 128. The destination
             // size of 40 by 30 comes last in the EMF record, far from the destination's corner.
             w.Add(U_WMRDIBSTRETCHBLT_set(P(10, 20), P(40, 30), P(0, 0), P(2, 2), U_SRCCOPY, dib.Info(), 8,
                                          dib.px.data()));
         },
         81, 80 + 56, {10, 20, 49, 49, 10, 20, 0, 0, 2, 2, 80, 48, 128, 8, 0, U_SRCCOPY, 40, 30}},
        {"STRETCHDIB",
         [&dib](Wmf& w) {
             // This row has a colour usage of 1, where the other two bitmap rows expect 0, which
             // shows that the field is carried over from the record. The bounds end at 1 + 3 - 1 =
             // 3 and 2 + 4 - 1 = 5.
             w.Add(U_WMRSTRETCHDIB_set(P(1, 2), P(3, 4), P(0, 1), P(2, 1), 1, U_SRCCOPY, dib.Info(), 8, dib.px.data()));
         },
         81, 80 + 56, {1, 2, 3, 5, 1, 2, 0, 1, 2, 1, 80, 48, 128, 8, 1, U_SRCCOPY, 3, 4}},
        {"DIBBITBLT",
         [&dib](Wmf& w) {
             // The WMF record has one size for source and destination, so 2 by 2 is expected twice
             // in the EMF record, once for the source and once at the end for the destination.
             w.Add(U_WMRDIBBITBLT_set(P(5, 6), P(2, 2), P(0, 0), U_SRCCOPY, dib.Info(), 8, dib.px.data()));
         },
         81, 80 + 56, {5, 6, 6, 7, 5, 6, 0, 0, 2, 2, 80, 48, 128, 8, 0, U_SRCCOPY, 2, 2}},
        // PATCOPY without a bitmap: a pattern fill, EMR_BITBLT of 100 bytes.
        {"DIBBITBLT PATCOPY",
         [](Wmf& w) { w.Add(U_WMRDIBBITBLT_set(P(5, 6), P(7, 8), P(1, 2), U_PATCOPY, nullptr, 0, nullptr)); }, 76, 100,
         {5, 6, 11, 13, 5, 6, 7, 8, Int32(U_PATCOPY), 1, 2, 0x3F800000, 0, 0, 0x3F800000, 0, 0, 0, 0, 0, 0, 0, 0}},
        // The same without a bitmap header: the bitmap-less form by its size.
        {"DIBSTRETCHBLT PATCOPY",
         [](Wmf& w) {
             // The source size of 3 by 4 does not appear in the expected fields, because
             // EMR_BITBLT has no place for one. The bounds end at 5 + 7 - 1 = 11 and 6 + 8 - 1 =
             // 13.
             w.Add(U_WMRDIBSTRETCHBLT_set(P(5, 6), P(7, 8), P(1, 2), P(3, 4), U_PATCOPY, nullptr, 0, nullptr));
         },
         76, 100, {5, 6, 11, 13, 5, 6, 7, 8, Int32(U_PATCOPY), 1, 2}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // The placeable header affects the EMF header's box only, so each record must come out the
        // same with and without it.
        for (bool placeable : {false, true}) {
            Wmf wmf(placeable);
            tc.build(wmf);
            wmf.End();
            Converted c = Convert(wmf.bytes());
            EXPECT_EQ(c.result.status, WmfConvertStatus::Full);
            EXPECT_EQ(c.warnings, 0u);
            auto body = c.Body();
            ASSERT_EQ(body.size(), 1u);
            EXPECT_EQ(body[0].type, tc.type);
            EXPECT_EQ(body[0].size, tc.size);
            std::vector<Int32> got;
            // The second condition stops at the record's end. A record that is too short then
            // shows as a shorter list of fields and not as a read outside it.
            for (size_t i = 0; i < tc.fields.size() && 8 + 4 * i + 4 <= body[0].size; ++i)
                got.push_back(body[0].I32(8 + 4 * i));
            EXPECT_EQ(got, tc.fields);
        }
    }
}

TEST(Wmf2EmfRecords, SkippedRecordsWriteNothingAndRecordsAfterTheEndAreIgnored) {
    Wmf wmf(true);
    wmf.Add(U_WMRSETMAPMODE_set(8)).Add(U_WMRSETVIEWPORTORG_set(P(1, 1))).Add(U_WMREXCLUDECLIPRECT_set(R(0, 0, 5, 5)));
    wmf.Add(U_WMRSELECTCLIPREGION_set(0)).Add(U_WMRSETPIXEL_set(U_RGB(1, 1, 1), P(3, 3))).Add(U_WMRREALIZEPALETTE_set());
    wmf.Add(U_WMRSCALEWINDOWEXT_set(P(1, 2), P(3, 4))).Add(U_WMROFFSETWINDOWORG_set(P(1, 1)));
    wmf.Raw(0x0626, {15, 0});  // an escape: not known, not written
    wmf.Add(U_WMRSAVEDC_set()).End();
    // This SAVEDC lies after the end record. If it were converted, the body would hold two
    // records.
    wmf.Add(U_WMRSAVEDC_set());
    Converted c = Convert(wmf.bytes());
    EXPECT_EQ(c.result.status, WmfConvertStatus::Full);
    EXPECT_EQ(c.warnings, 0u);
    auto body = c.Body();
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(body[0].type, 33u);
    // The header counts itself, the viewport extent, the one SAVEDC and the end record.
    EXPECT_EQ(c.Header().U32(52), 4u);
}

TEST(Wmf2EmfRecords, PointsAndTextBytesFollowTheFixedPart) {
    Wmf wmf(false);
    const U_POINT16 pts[3] = {P(0, 0), P(10, -5), P(20, 30)};
    // The negative height makes this a flipped picture, so the records that follow show which of
    // their y values change sign.
    wmf.Add(U_WMRSETWINDOWEXT_set(P(100, -100))).Add(U_WMRPOLYGON_set(3, pts));
    // Written by hand: libuemf stores this rectangle right to left.
    wmf.Raw(0x0A32, {12, 11, 3, U_ETO_CLIPPED, 1, 2, 3, 4, 'x' | 'y' << 8, 'z', 7, 8, 9});
    wmf.Add(U_WMRTEXTOUT_set(P(1, 1), const_cast<char*>("hello"))).End();
    Converted c = Convert(wmf.bytes());
    auto body = c.Body();
    ASSERT_EQ(body.size(), 4u);
    // Polygon points stay 16-bit, y flipped.
    EXPECT_EQ(body[1].type, 86u);
    EXPECT_EQ(std::vector<int>({body[1].I16(28), body[1].I16(30), body[1].I16(32), body[1].I16(34), body[1].I16(36),
                                body[1].I16(38)}),
              std::vector<int>({0, 0, 10, 5, 20, -30}));
    // WMF stores y before x, so the words 12, 11 become x 11 and y -12 after the flip. The string
    // keeps its 8-bit characters, three bytes from 76 to 79. One byte of padding puts the 16-bit
    // spacing values at 80.
    const Rec& ext = body[2];
    EXPECT_EQ(ext.type, 84u);
    EXPECT_EQ(ext.I32(36), 11);
    EXPECT_EQ(ext.I32(40), -12);
    EXPECT_EQ(ext.U32(44), 3u);
    EXPECT_EQ(ext.U32(48), 76u);
    EXPECT_EQ(ext.U32(52), UInt32(U_ETO_CLIPPED));
    EXPECT_EQ(ext.I32(56), 1);
    EXPECT_EQ(ext.U32(72), 80u);  // spacing after the string padded to even
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ext.data + 76), 3), "xyz");
    EXPECT_EQ(std::vector<int>({ext.I16(80), ext.I16(82), ext.I16(84)}), std::vector<int>({7, 8, 9}));
    // The rectangle keeps its y values of 2 and 4 even though the picture is flipped, unlike the
    // reference point.
    EXPECT_EQ(std::vector<Int32>({ext.I32(56), ext.I32(60), ext.I32(64), ext.I32(68)}), std::vector<Int32>({1, 2, 3, 4}));
    // Zero-padded to where a UTF-16 string and 32-bit spacing would end.
    EXPECT_EQ(ext.size, 92u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(body[3].data + 36), 5), "hello");
    // The five letters end at 41 and are padded to 44, and the record is 16 bytes longer than
    // that. The three letters of the TEXTOUT row in the table above follow the same sum: 40 + 16 =
    // 56.
    EXPECT_EQ(body[3].size, 60u);
}

// Which text records carry a rectangle: the opaque and clipped options say
// so; right-to-left text without one keeps its string.
TEST(Wmf2EmfRecords, ExtTextOutRectangleByOptionsAndSize) {
    struct Case {
        const char* name;
        std::vector<UInt16> words;
        std::vector<Int32> rect;
        const char* text;
    };
    // The words are y, x, character count and options, then the rectangle if there is one, the
    // string and any spacing. For right-to-left text the length decides. After the options, two
    // characters need one word, spacing makes it three, and a rectangle with the string makes
    // five. Without a rectangle the four fields are expected to be zero.
    const std::vector<Case> cases = {
        {"opaque", {5, 6, 2, U_ETO_OPAQUE, 1, 2, 3, 4, 'a' | 'b' << 8}, {1, 2, 3, 4}, "ab"},
        {"right to left, no rectangle", {5, 6, 2, U_ETO_RTLREADING, 'a' | 'b' << 8}, {0, 0, 0, 0}, "ab"},
        {"right to left with spacing", {5, 6, 2, U_ETO_RTLREADING, 'a' | 'b' << 8, 9, 9}, {0, 0, 0, 0}, "ab"},
        {"right to left with a rectangle", {5, 6, 2, U_ETO_RTLREADING, 1, 2, 3, 4, 'a' | 'b' << 8}, {1, 2, 3, 4}, "ab"},
        {"no options", {5, 6, 2, 0, 'a' | 'b' << 8}, {0, 0, 0, 0}, "ab"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Wmf wmf(false);
        wmf.Raw(0x0A32, tc.words).End();
        Converted c = Convert(wmf.bytes());
        auto body = c.Body();
        ASSERT_EQ(body.size(), 1u);
        EXPECT_EQ(std::vector<Int32>({body[0].I32(56), body[0].I32(60), body[0].I32(64), body[0].I32(68)}), tc.rect);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(body[0].data + 76), 2), tc.text);
    }
}

TEST(Wmf2EmfObjects, SlotsAreReusedLowestFirstAndHandlesAreSlotPlusOne) {
    Wmf wmf(false);
    U_FONT* font = U_FONT_set(-12, 0, 900, 900, 700, 1, 0, 0, 0, 0, 0, 0, 0, const_cast<char*>("Arial"));
    wmf.Add(U_WMRCREATEPENINDIRECT_set(U_PEN_set(0, 1, U_RGB(0, 0, 0))));               // slot 0
    wmf.Add(U_WMRCREATEBRUSHINDIRECT_set(U_WLOGBRUSH_set(0, U_RGB(1, 1, 1), 0)));       // slot 1
    wmf.Add(U_WMRCREATEFONTINDIRECT_set(font));                                         // slot 2
    // Frees the middle slot while a higher one is still in use, which tells reuse of the lowest
    // free slot from plain appending.
    wmf.Add(U_WMRDELETEOBJECT_set(1));
    U_PLTNTRY entry = U_PLTNTRY_set(U_RGB(1, 2, 3));
    U_PALETTE* palette = U_PLTENTRY_set(0x300, 1, &entry);
    wmf.Add(U_WMRCREATEPALETTE_set(palette));                                           // slot 1 again
    wmf.Add(U_WMRCREATEPENINDIRECT_set(U_PEN_set(0, 1, U_RGB(0, 0, 0))));               // slot 3
    wmf.End();
    // The WMF already holds the bytes of the records, so the structures they were built from can
    // go before the conversion.
    std::free(font);
    std::free(palette);
    Converted c = Convert(wmf.bytes());
    auto body = c.Body();
    // Six records create or delete objects but five are written, because the palette takes slot 1
    // without an EMF record. This shows in the last pen: had the palette taken no slot, the pen
    // would have reused slot 1 and got handle 2 and not 4.
    ASSERT_EQ(body.size(), 5u);
    EXPECT_EQ(body[0].U32(8), 1u);
    EXPECT_EQ(body[1].U32(8), 2u);
    EXPECT_EQ(body[2].type, 82u);
    EXPECT_EQ(body[2].size, 332u);
    EXPECT_EQ(body[2].U32(8), 3u);
    EXPECT_EQ(body[2].I32(12), -12);
    EXPECT_EQ(body[2].I32(20), 900);
    EXPECT_EQ(body[2].I32(28), 700);
    EXPECT_EQ(body[2].data[32], 1);  // italic
    // The 8-bit face name is widened to UTF-16. It starts at 40 in a field of 32 characters, so
    // the full name follows at 40 + 64 = 104. Building the string reads up to a terminating zero,
    // so the comparison also needs the name to be terminated.
    const char16_t* face = reinterpret_cast<const char16_t*>(body[2].data + 40);
    EXPECT_EQ(std::u16string(face), u"Arial");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(body[2].data + 104)), u"Arial");
    EXPECT_EQ(body[3].type, 40u);
    EXPECT_EQ(body[3].U32(8), 2u);
    EXPECT_EQ(body[4].type, 38u);
    EXPECT_EQ(body[4].U32(8), 4u);
    // Handles up to 4 are valid: the table has entries 0 to 4.
    EXPECT_EQ(static_cast<UInt16>(c.Header().U32(56)), 5u);
}

TEST(Wmf2EmfObjects, DeletingAnIndexNeverCreatedFreesNoSlot) {
    Wmf wmf(false);
    wmf.Add(U_WMRDELETEOBJECT_set(9));
    wmf.Add(U_WMRCREATEPENINDIRECT_set(U_PEN_set(0, 1, U_RGB(0, 0, 0)))).End();
    Converted c = Convert(wmf.bytes());
    auto body = c.Body();
    // The delete is still written, but it has no effect on the slots. The pen gets slot 0 and
    // handle 1, and the handle count follows the slots in use and not the index 9.
    ASSERT_EQ(body.size(), 2u);
    EXPECT_EQ(body[1].U32(8), 1u);
    EXPECT_EQ(static_cast<UInt16>(c.Header().U32(56)), 2u);
}

TEST(Wmf2EmfObjects, RegionsAndPatternBrushesTakeSlots) {
    const Dib dib;
    Wmf wmf(false);
    U_REGION* region = U_REGION_set(20, 0, 0, R(0, 0, 10, 10), nullptr);
    wmf.Add(U_WMRCREATEREGION_set(region));  // slot 0, nothing written
    std::free(region);
    wmf.Add(U_WMRDIBCREATEPATTERNBRUSH_set(U_BS_DIBPATTERNPT, U_DIB_RGB_COLORS, dib.Info(), 8, dib.px.data(), nullptr));
    wmf.Add(U_WMRSELECTOBJECT_set(1)).End();
    Converted c = Convert(wmf.bytes());
    auto body = c.Body();
    ASSERT_EQ(body.size(), 2u);
    const Rec& brush = body[0];
    // The region took slot 0, so the brush is in slot 1 with handle 2, and selecting index 1 must
    // give that same handle. The bitmap info starts at 32 and the pixels at 32 + 48 = 80.
    EXPECT_EQ(brush.type, 94u);
    EXPECT_EQ(std::vector<UInt32>({brush.U32(8), brush.U32(12), brush.U32(16), brush.U32(20), brush.U32(24),
                                   brush.U32(28)}),
              std::vector<UInt32>({2, 0, 32, 48, 80, 8}));
    EXPECT_EQ(0, std::memcmp(brush.data + 32, dib.bmi.data(), 48));
    EXPECT_EQ(body[1].U32(8), 2u);
}

TEST(Wmf2EmfObjects, CreationsPastTheSlotCapAreDroppedAndTheCountStaysSixteenBit) {
    Wmf wmf(false);
    // Nothing is deleted, so each creation needs a slot of its own and the last three find none.
    const UInt32 n = Limits::kMaxWmfObjects + 3;
    for (UInt32 i = 0; i < n; ++i) wmf.Raw(0x02FC, {0, 0, 0, 0});  // a null brush
    wmf.End();
    Converted c = Convert(wmf.bytes());
    EXPECT_EQ(c.result.status, WmfConvertStatus::Partial);
    EXPECT_EQ(c.result.dropped_records, 3u);
    EXPECT_EQ(c.Body().size(), Limits::kMaxWmfObjects);
    // The handle count is a 16-bit field that also covers the reserved entry 0. A cap raised so
    // far that the cap plus one no longer fits in 16 bits would make this comparison fail.
    EXPECT_EQ(static_cast<UInt16>(c.Header().U32(56)), Limits::kMaxWmfObjects + 1);
}

TEST(Wmf2EmfMalformed, TheIssuesFaultsDropTheRecordAndKeepTheRest) {
    struct Case {
        const char* name;
        std::function<void(Wmf&)> bad;
        bool dropped;  // else converted, bounded
    };
    const std::vector<Case> cases = {
        // Spacing data far past twice the character count: only the string
        // and one spacing value per character are copied.
        {"EXTTEXTOUT tail", [](Wmf& w) {
             // Two characters can use two spacing values, yet 400 words follow the string. The
             // test wants the output sized by the character count and not by what the record
             // holds.
             std::vector<UInt16> words = {5, 6, 2, 0, 'a' | 'b' << 8};
             words.resize(words.size() + 400, 0x4141);
             w.Raw(0x0A32, words);
         }, false},
        {"POLYLINE count past the record", [](Wmf& w) { w.Raw(0x0325, {1000, 1, 2, 3, 4}); }, true},
        {"POLYGON count past the record", [](Wmf& w) { w.Raw(0x0324, {0x7FFF, 1, 2}); }, true},
        {"POLYGON negative count", [](Wmf& w) { w.Raw(0x0324, {0x8000}); }, true},
        {"POLYPOLYGON counts past the record", [](Wmf& w) { w.Raw(0x0538, {2, 0xFFFF, 0xFFFF, 1, 2}); }, true},
        {"POLYPOLYGON polygon count past the record", [](Wmf& w) { w.Raw(0x0538, {0xFFFF, 1}); }, true},
        // The bitmap-less form (size by function number) with SRCCOPY.
        {"DIBSTRETCHBLT without DIB", [](Wmf& w) { w.Raw(0x0B41, {0x0020, 0x00CC, 2, 2, 0, 0, 0, 9, 9, 1, 1}); }, true},
        {"DIBSTRETCHBLT with a short DIB", [](Wmf& w) { w.Raw(0x0B41, {0x0020, 0x00CC, 2, 2, 0, 0, 9, 9, 1, 1, 40, 0}); }, true},
        {"STRETCHDIB colour table past the DIB", [](Wmf& w) {
             // These eleven words are the raster operation in two words, the colour usage, and the
             // source and destination sizes and corners. The DIB starts right after them.
             std::vector<UInt16> words = {0x0020, 0x00CC, 0, 2, 2, 0, 0, 9, 9, 1, 1};
             // A header of 40 bytes with nothing behind it. Its count of used colours is zero,
             // which at 8 bits means 256 entries or 1024 bytes of table, while the DIB ends after
             // the header.
             std::vector<UInt16> header(20, 0);
             header[0] = 40;
             header[7] = 8;                  // 8 bits, 256 colours
             words.insert(words.end(), header.begin(), header.end());
             w.Raw(0x0F43, words);
         }, true},
        {"TEXTOUT length past the record", [](Wmf& w) { w.Raw(0x0521, {500, 0x4141, 1, 2}); }, true},
        {"CREATEFONTINDIRECT short", [](Wmf& w) { w.Raw(0x02FB, {12, 0}); }, true},
        {"RECTANGLE short", [](Wmf& w) { w.Raw(0x041B, {1, 2}); }, true},
        {"SETDIBTODEV short", [](Wmf& w) { w.Raw(0x0D33, {1, 2, 3}); }, true},
        {"STRETCHBLT short", [](Wmf& w) { w.Raw(0x0B23, {0x0020, 0x00CC, 1, 2}); }, true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Wmf wmf(true);
        // The faulty record stands between a SAVEDC and a rectangle. Finding both in the output
        // shows that the converter went on at the right offset after the fault.
        wmf.Add(U_WMRSAVEDC_set());
        tc.bad(wmf);
        wmf.Add(U_WMRRECTANGLE_set(R(1, 2, 3, 4))).End();
        Converted c = Convert(wmf.bytes());
        auto body = c.Body();
        ASSERT_GE(body.size(), 2u);
        EXPECT_EQ(body.front().type, 33u);
        EXPECT_EQ(body.back().type, 43u);
        EXPECT_EQ(body.back().I32(8), 1);
        // A dropped record must leave a trace in all three places: the status, the count and at
        // least one warning. The other case yields a bounded record between its neighbours.
        if (tc.dropped) {
            EXPECT_EQ(body.size(), 2u);
            EXPECT_EQ(c.result.status, WmfConvertStatus::Partial);
            EXPECT_EQ(c.result.dropped_records, 1u);
            EXPECT_GE(c.warnings, 1u);
        } else {
            ASSERT_EQ(body.size(), 3u);
            EXPECT_EQ(body[1].type, 84u);
            // 76 + "ab" + two 16-bit spacing values, padded to two 32-bit ones.
            EXPECT_EQ(body[1].size, 88u);
            EXPECT_EQ(body[1].U32(72), 78u);
        }
    }
}

TEST(Wmf2EmfRecords, DeviceBitmapsAreReadButNotWritten) {
    Wmf wmf(false);
    // A complete record, unlike the short STRETCHBLT among the malformed cases. It counts as
    // converted, so the status stays Full although no EMF record comes of it.
    std::vector<UInt16> words = {0x0020, 0x00CC, 2, 2, 0, 0, 2, 2, 0, 0};
    words.resize(words.size() + 30, 0);
    wmf.Raw(0x0B23, words).Add(U_WMRSAVEDC_set()).End();
    Converted c = Convert(wmf.bytes());
    EXPECT_EQ(c.result.status, WmfConvertStatus::Full);
    ASSERT_EQ(c.Body().size(), 1u);
}

TEST(Wmf2EmfRecords, BitmapBufferIsABmpFileOfTheDib) {
    const Dib dib;
    Bytes packed(dib.bmi.begin(), dib.bmi.end());
    packed.insert(packed.end(), dib.px.begin(), dib.px.end());
    Filters::ByteReader reader(packed.data(), packed.size());
    const Bytes bmp = CreateBitmapBufferFromWMF(reader, packed.size());
    // A BMP file is a 14-byte file header followed by the DIB as it stands. The pixels therefore
    // start at 14 + 40 + 8 = 62, which depends on the colour table having two entries.
    ASSERT_EQ(bmp.size(), 14 + packed.size());
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    UInt32 file_size = 0, bits_at = 0;
    std::memcpy(&file_size, &bmp[2], 4);
    std::memcpy(&bits_at, &bmp[10], 4);
    EXPECT_EQ(file_size, bmp.size());
    EXPECT_EQ(bits_at, 14u + 48u);
    EXPECT_EQ(0, std::memcmp(&bmp[14], packed.data(), packed.size()));

    // The reader holds 10 bytes while 56 are asked for. The call has to throw and leave the reader
    // where it was, which the count of bytes left confirms.
    Filters::ByteReader short_reader(packed.data(), 10);
    try {
        CreateBitmapBufferFromWMF(short_reader, packed.size());
        ADD_FAILURE() << "no failure";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Wrong!");
        EXPECT_STREQ(e.GetConditionalExpression(), "read == size_dib_buffer");
        EXPECT_STREQ(e.GetFunction(), "CreateBitmapBufferFromWMF");
        EXPECT_EQ(short_reader.GetBytesLeft(), 10u);
    }
}

TEST(Wmf2EmfMalformed, EveryTruncationGivesAWholeEmf) {
    const Dib dib;
    Wmf wmf(true);
    const U_POINT16 pts[3] = {P(0, 0), P(10, -5), P(20, 30)};
    wmf.Add(U_WMRSETWINDOWEXT_set(P(100, 100))).Add(U_WMRPOLYGON_set(3, pts));
    wmf.Add(U_WMRTEXTOUT_set(P(1, 1), const_cast<char*>("hello")));
    wmf.Add(U_WMRDIBSTRETCHBLT_set(P(10, 20), P(40, 30), P(0, 0), P(2, 2), U_SRCCOPY, dib.Info(), 8, dib.px.data()));
    wmf.End();
    const Bytes& full = wmf.bytes();
    // The cuts run from no bytes at all to one byte short of the whole file. Even the longest
    // damages the end record, so none of them may be reported as Full.
    for (size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE(n);
        Common::WarningCapture quiet;
        // A copy of exactly n bytes, so that ASan sees any read past them.
        Bytes cut(full.begin(), full.begin() + n);
        WmfConversion r = ConvertWmfToEmf(cut.data(), cut.size());
        EXPECT_EQ(fuzz::CheckConvertedEmf(r.emf), "");
        EXPECT_EQ(r.status, WmfConvertStatus::Partial);
    }
    // The uncut file must convert fully, or the Partial results above would prove nothing about
    // the cuts.
    EXPECT_EQ(ConvertWmfToEmf(full.data(), full.size()).status, WmfConvertStatus::Full);
}

TEST(Wmf2EmfMalformed, RecordSizesThatCannotBeTrustedEndThePicture) {
    // Sizes of 0 and 2 words are less than a record's own head of three words. The last two point
    // far past the end, and 0xFFFFFFFF words also overflow 32 bits when doubled to bytes.
    const std::vector<std::pair<const char*, UInt32>> sizes = {{"zero", 0}, {"two words", 2}, {"past the end", 0x7FFFFFFF},
                                                                {"huge", 0xFFFFFFFF}};
    for (const auto& [name, words] : sizes) {
        SCOPED_TRACE(name);
        Wmf wmf(false);
        wmf.Add(U_WMRSAVEDC_set());
        Bytes bytes = wmf.bytes();
        const UInt8 rec[6] = {UInt8(words), UInt8(words >> 8), UInt8(words >> 16), UInt8(words >> 24), 0x1B, 0x04};
        bytes.insert(bytes.end(), rec, rec + 6);
        Wmf tail(false);
        tail.Add(U_WMRSAVEDC_set());
        // A valid SAVEDC follows the faulty head. With an unusable size there is no way to find
        // the next record, so it must not be converted and the body keeps only the first SAVEDC.
        bytes.insert(bytes.end(), tail.bytes().begin() + 18, tail.bytes().end());
        Converted c = Convert(bytes);
        EXPECT_EQ(c.result.status, WmfConvertStatus::Partial);
        EXPECT_EQ(c.Body().size(), 1u);
    }
}

TEST(Wmf2EmfMalformed, NotAWmfStillGivesAWholeEmf) {
    for (const Bytes& bytes : {Bytes{}, Bytes{1, 2, 3}, Bytes(64, 0xFF), Bytes(64, 0)}) {
        Common::WarningCapture quiet;
        WmfConversion r = ConvertWmfToEmf(bytes.data(), bytes.size());
        EXPECT_FALSE(r.header_valid);
        EXPECT_EQ(r.status, WmfConvertStatus::Partial);
        EXPECT_EQ(fuzz::CheckConvertedEmf(r.emf), "");
    }
    // A null pointer with a length that is not zero must not be read and must still give a whole
    // EMF.
    EXPECT_EQ(fuzz::CheckConvertedEmf(ConvertWmfToEmf(nullptr, 100).emf), "");
}

TEST(Wmf2EmfMalformed, OutputStopsAtTheSizeCap) {
    // Each 24-byte font record becomes 332 bytes; deleting it keeps the slots free.
    Wmf wmf(false);
    const std::vector<UInt16> font(16, 0x41);
    // One font and its delete come to 332 + 12 = 344 bytes of output. The ten extra pairs make
    // sure that the input asks for more than the cap allows.
    const UInt64 pairs = Limits::kMaxWmfOutputBytes / (332 + 12) + 10;
    for (UInt64 i = 0; i < pairs; ++i) wmf.Raw(0x02FB, font).Raw(0x01F0, {0});
    wmf.End();
    Common::WarningCapture warnings;
    WmfConversion r = ConvertWmfToEmf(wmf.bytes().data(), wmf.bytes().size());
    EXPECT_EQ(fuzz::CheckConvertedEmf(r.emf), "");
    EXPECT_EQ(r.status, WmfConvertStatus::Partial);
    EXPECT_LE(r.emf.size(), Limits::kMaxWmfOutputBytes);
    // A font record of 332 bytes and the end record of 20 make 352. An output less than 400 bytes
    // below the cap therefore stopped only when about one more record would not fit.
    EXPECT_GT(r.emf.size(), Limits::kMaxWmfOutputBytes - 400);
    EXPECT_TRUE(warnings.Contains("size cap"));
}

// The checkout from this file's path; a relative path is taken from the
// build directory, three levels above the test program.
std::string SeedDir() {
    const std::string file = __FILE__;
    std::string root = file.substr(0, file.rfind("tests/PDF/EMF/"));
    if (root.empty() || root[0] != '/') {
        char exe[4096];
        // readlink adds no terminating zero, so the string is built from the length returned. A
        // failed call gives an empty path and the root stays relative.
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string build = n > 0 ? std::string(exe, size_t(n)) : std::string();
        // Four cuts for three directory levels, because the first one takes off the program's own
        // name: /b/x/y/z/test becomes /b.
        for (int i = 0; i < 4 && !build.empty(); ++i) build = build.substr(0, build.rfind('/'));
        root = build + "/" + root;
    }
    return root + "fuzz/corpus/WmfConvertFuzzer";
}

TEST(Wmf2EmfFuzz, SeedsConvertToWholeEmfs) {
    const std::string dir = SeedDir();
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr) << dir;
    int seeds = 0;
    while (dirent* e = readdir(d)) {
        // Skips the entries for the directory itself and its parent, along with hidden files.
        if (e->d_name[0] == '.') continue;
        std::ifstream in(dir + "/" + e->d_name, std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Common::WarningCapture quiet;
        EXPECT_EQ(fuzz::WmfConvertFuzzOne(bytes.data(), bytes.size()), "") << e->d_name;
        ++seeds;
    }
    closedir(d);
    // Without a lower bound the test would pass on an empty directory, where the loop checks
    // nothing.
    EXPECT_GE(seeds, 4);
}

// The seeds with a few bytes changed, cut, copied or inserted (a fixed
// sequence): each converts to a whole EMF.
TEST(Wmf2EmfFuzz, MutatedSeedsConvertToWholeEmfs) {
    const std::string dir = SeedDir();
    std::vector<Bytes> seeds;
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr) << dir;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(dir + "/" + e->d_name, std::ios::binary);
        seeds.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    closedir(d);
    // readdir gives no fixed order, and the generator picks seeds by index. Sorting by content
    // makes a mutation number mean the same input on every machine.
    std::sort(seeds.begin(), seeds.end());
    ASSERT_FALSE(seeds.empty());
    // The standard fixes the sequence of mt19937 for a given seed, so a failing mutation can be
    // repeated by its number. Adding or changing a corpus file alters which inputs are made.
    std::mt19937 rng(91);
    Common::WarningCapture quiet;
    for (int it = 0; it < 4000; ++it) {
        Bytes b = seeds[rng() % seeds.size()];
        const int edits = 1 + int(rng() % 8);
        // A cut can leave no bytes, and the remainder by b.size() would then divide by zero. The
        // edits stop at that point and the empty input is still converted.
        for (int k = 0; k < edits && !b.empty(); ++k) {
            const size_t at = rng() % b.size();
            switch (rng() % 5) {
            case 0: b[at] = UInt8(rng()); break;
            case 1: b[at] = (rng() & 1) ? 0xFF : 0; break;
            case 2: b.resize(rng() % (b.size() + 1)); break;
            case 3: {
                const size_t from = rng() % b.size(), n = rng() % 32;
                // Copies forward within the same buffer, so overlapping ranges repeat bytes: with
                // from one less than at, a single byte is spread over the run. Both ends are
                // checked because either can reach the end of the buffer first.
                for (size_t j = 0; j < n && at + j < b.size() && from + j < b.size(); ++j) b[at + j] = b[from + j];
                break;
            }
            default: {
                // The piece is copied out first, since a vector may not insert a range taken from
                // itself. It is at most 63 bytes long and may be empty.
                const Bytes piece(b.begin() + at, b.begin() + std::min(b.size(), at + rng() % 64));
                b.insert(b.begin() + rng() % b.size(), piece.begin(), piece.end());
            }
            }
        }
        const std::string wrong = fuzz::WmfConvertFuzzOne(b.data(), b.size());
        ASSERT_EQ(wrong, "") << "mutation " << it;
    }
}

// libEMF's printemf reads each rewrite of the well-formed seeds to its end
// with no read error (records it does not know, such as bitmaps and arcs,
// it passes over by their size, with a warning).
TEST(Wmf2EmfFuzz, PrintemfReadsTheRewrites) {
    if (!support::HaveTool("printemf")) KZR_SKIP_MISSING("printemf");
    const std::string dir = SeedDir();
    support::ScratchDir scratch("wmf2emf-printemf");
    int read = 0;
    for (const char* name : {"bitmaps.wmf", "shapes-placeable.wmf", "text-flip.wmf"}) {
        SCOPED_TRACE(name);
        std::ifstream in(dir + "/" + name, std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        const WmfConversion r = ConvertWmfToEmf(bytes.data(), bytes.size());
        // Only rewrites of complete pictures go to printemf, so a read error there points at the
        // EMF and not at a damaged seed.
        ASSERT_EQ(r.status, WmfConvertStatus::Full);
        const std::string emf = scratch.Write("out.emf", std::string(r.emf.begin(), r.emf.end()));
        const support::CommandResult run = support::RunCommand({"printemf", emf});
        EXPECT_EQ(run.status, 0) << run.output.substr(0, 2000);
        // The exit status alone is not relied on. The output must be free of read errors and must
        // also show the end record, which proves that the reader got through the whole file.
        EXPECT_EQ(run.output.find("read error"), std::string::npos) << run.output.substr(0, 2000);
        EXPECT_NE(run.output.find("*EOF*"), std::string::npos);
        ++read;
    }
    EXPECT_EQ(read, 3);
}

}  // namespace
}  // namespace kzr::PDF::EMF
