// Type 2 charstrings, CFF fonts and OpenType fonts built from outlines:
// the bytes the formats fix (operands, charstrings, Private DICT, cmap,
// name table, table layout and checksums), the outline simplification, the
// format's limits, and every font we write read back by FreeType (outlines
// within 1 unit of the source) and dumped by fontTools' ttx.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../Color/ColorDocFixture.h"
#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "OpenTypeCheck.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontRebuild.h"
#include "PDF/Font/TType/CFFGenerator.h"
#include "PDF/Font/TType/CIDCFFGenerator.h"
#include "PDF/Font/TType/OpenTypeCreator.h"
#include "PDF/Font/TType/VertexStore.h"
#include "SubstTestSupport.h"
#include "SubstituteTestFonts.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using Bytes = std::vector<UInt8>;
using CFF::CFFGenerator;
using CFF::CIDCFFGenerator;
using CFF::OpenTypeCreator;

// Formats bytes as two uppercase digits with single spaces between, so byte sequences compare as
// readable strings. The four bytes of buf hold exactly a space, two digits and the terminating
// zero. No bytes give an empty string.
std::string Hex(const UInt8* data, std::size_t n) {
    std::string s;
    char buf[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", data[i]);
        s += buf;
    }
    return s;
}
std::string Hex(const Bytes& b) { return Hex(b.data(), b.size()); }

// What a generator writes through a writer of its own.
template <class Fn>
Bytes Written(CFFGenerator& gen, Fn&& fn) {
    // The writer and its memory live only in this call, so the generator is detached before they
    // go. The flush comes before the copy because Count() must cover what the writer was still
    // holding.
    Filters::MemoryFilter mem(64, false);
    Filters::FilterWriter w(&mem);
    gen.SetWriter(&w);
    fn();
    w.Flush();
    gen.SetWriter(nullptr);
    return Bytes(mem.GetBuffer(), mem.GetBuffer() + mem.Count());
}

// Runs one glyph through WriteCharString. ops holds one code per operator and pts flat x, y pairs:
// 1 moves and 2 draws a line with one pair, 3 draws a curve with three pairs, 6 closes and takes
// none.
Bytes Charstring(CFFGenerator& gen, const Bytes& ops, const std::vector<double>& pts, double width) {
    return Written(gen, [&] { gen.WriteCharString(ops, pts, width); });
}

// Font formats store numbers high byte first. The first byte is widened before the shift, so Get32
// can move a whole Get16 up by 16 bits without loss.
UInt32 Get16(const UInt8* b) { return UInt32(b[0]) << 8 | b[1]; }
UInt32 Get32(const UInt8* b) { return Get16(b) << 16 | Get16(b + 2); }

// Offset and length of an sfnt table.
std::pair<UInt32, UInt32> TableAt(const UInt8* sfnt, const char* tag) {
    // The table count is at offset 4 of the 12-byte header. Records of 16 bytes follow: tag,
    // checksum at 4, offset at 8, length at 12. The third record therefore starts at 44.
    for (UInt32 i = 0, n = Get16(sfnt + 4); i < n; ++i) {
        const UInt8* rec = sfnt + 12 + 16 * i;
        if (std::memcmp(rec, tag, 4) == 0) return {Get32(rec + 8), Get32(rec + 12)};
    }
    // Zero is never a real table offset, since the header is there, so this pair means the tag was
    // not found.
    return {0, 0};
}

// The values sit on both sides of every change of form. One byte b means b - 139, so 107 is F6.
// Two bytes reach 1131: FA FF is 3 * 256 + 255 + 108. 1C leads 16 bits, FF a 16.16 fraction.
// Larger values are computed by the charstring: 32768 is 32, 1024, mul (0C 18), 0, add (0C 0A),
// and -32769 is -33 * 1024 + 1023.
TEST(CFFCharstring, NumberOperandsHaveTheirFormBytes) {
    const struct {
        double value;
        const char* bytes;
    } cases[] = {
        {0, "8B"},
        {107, "F6"},
        {-107, "20"},
        {108, "F7 00"},
        {1131, "FA FF"},
        {-108, "FB 00"},
        {-1131, "FE FF"},
        {1132, "1C 04 6C"},
        {32767, "1C 7F FF"},
        {-32768, "1C 80 00"},
        {32768, "AB FA 94 0C 18 8B 0C 0A"},
        {-32769, "6A FA 94 0C 18 FA 93 0C 0A"},
        {0.5, "FF 00 00 80 00"},
        {-0.5, "FF FF FF 80 00"},
        {100.125, "FF 00 64 20 00"},
        {40000.25, "B2 FA 94 0C 18 CB 0C 0A FF 00 00 40 00 0C 0A"},
        // Beyond 20 bits the high part is split once more.
        {2147483647, "1C 07 FF FA 94 0C 18 FA 93 0C 0A FA 94 0C 18 FA 93 0C 0A"},
    };
    CFFGenerator gen;
    // In the largest case 1C 07 FF is 2047; 2047 * 1024 + 1023 = 2097151, and that times 1024 plus
    // 1023 is 2147483647. The intermediate operands stay within the 16-bit form.
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(Written(gen, [&] { gen.WriteType2Num(c.value); })), c.bytes) << c.value;
    }
}

// The limit is that of a signed 32-bit integer, the widest value the split form in the test above
// is checked for. NaN has a message of its own because it compares false with both bounds.
TEST(CFFCharstring, NumbersThatCannotBeWrittenAreRefused) {
    const struct {
        double value;
        const char* message;
    } cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), "Unexpected NaN in CFF data"},
        {std::numeric_limits<double>::infinity(), "Number out of range in CFF data"},
        {-std::numeric_limits<double>::infinity(), "Number out of range in CFF data"},
        {3e9, "Number out of range in CFF data"},
        {-2147483649.5, "Number out of range in CFF data"},
    };
    CFFGenerator gen;
    for (const auto& c : cases) {
        try {
            Written(gen, [&] { gen.WriteType2Num(c.value); });
            // Reached only when nothing was thrown. An exception of another type passes the
            // handler below and fails the test through GoogleTest.
            ADD_FAILURE() << c.value << " written";
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), c.message) << c.value;
        }
    }
}

TEST(CFFCharstring, OutlinesBecomeRelativeOperators) {
    CFFGenerator gen;
    // The width comes first, even for an empty glyph: F9 B4 is 2 * 256 + 180 + 108 = 800, then 0E
    // ends the glyph.
    EXPECT_EQ(Hex(Charstring(gen, {}, {}, 800)), "F9 B4 0E");
    // y differences negated, the close writes nothing.
    EXPECT_EQ(Hex(Charstring(gen, {1, 2, 2, 2, 6}, {0, 0, 100, 0, 100, -100, 0, -100}, 500)),
              "F8 88 8B 8B 15 EF 8B 05 8B EF 05 27 8B 05 0E");
    // A zero-length line is dropped after a line, kept after a curve.
    EXPECT_EQ(Hex(Charstring(gen, {1, 2, 2}, {0, 0, 10, 0, 10, 0}, 0)), "8B 8B 8B 15 95 8B 05 0E");
    // Here 08 is the curve, six differences of which each x is 1 (8C). The line back to the same
    // point follows as 8B 8B 05.
    EXPECT_EQ(Hex(Charstring(gen, {1, 3, 2}, {0, 0, 1, 0, 2, 0, 3, 0, 3, 0}, 0)),
              "8B 8B 8B 15 8C 8B 8C 8B 8C 8B 08 8B 8B 05 0E");
    // Operators whose points are not there are refused, not read past.
    EXPECT_THROW(Charstring(gen, {1, 3}, {0, 0, 1, 1}, 0), Common::Exception);
}

// A contour of n short lines around a circle of radius r at (cx, cy).
void Circle(Bytes& ops, std::vector<double>& pts, int n, double r, double cx = 0, double cy = 0) {
    // The last point is not joined to the first by a line of its own; the close does that. The
    // contour thus adds n + 1 operators but only n points, and a second call appends another
    // contour to the same vectors.
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        ops.push_back(i ? 2 : 1);
        pts.push_back(cx + r * std::cos(a));
        pts.push_back(cy + r * std::sin(a));
    }
    ops.push_back(6);
}

// The operators a charstring draws: rmoveto, rlineto, rrcurveto.
int DrawingOperators(const Bytes& cs) {
    // Steps over operands by their encoded length, since an operand's later bytes may have the
    // value of an operator. In F8 88 8B 8B 15 the steps are 2, 1 and 1 bytes, and only 15 is
    // counted.
    int count = 0;
    for (std::size_t i = 0; i < cs.size();) {
        const UInt8 b = cs[i];
        if (b == 28) {
            i += 3;
        } else if (b == 255) {
            i += 5;
        } else if (b >= 247 && b <= 254) {
            i += 2;
        } else if (b >= 32) {
            i += 1;
        } else if (b == 12) {
            // An escaped operator, such as the mul and add of large numbers, is two bytes. Its
            // second byte must not be read as an operator.
            i += 2;
        } else {
            // 21, 5 and 8 count one each. Others, such as endchar (14), add nothing, so the result
            // can be compared with a budget that leaves closes out.
            count += b == 21 || b == 5 || b == 8;
            i += 1;
        }
    }
    return count;
}

TEST(CFFCharstring, BudgetDecidesWhetherTheOutlineIsSimplified) {
    Bytes ops;
    std::vector<double> pts;
    // 200 sides give 201 operators with the close, so the budgets below are 201, 200 and 20.
    Circle(ops, pts, 200, 400);
    CFFGenerator exact;
    const Bytes full = Charstring(exact, ops, pts, 500);
    struct Case {
        const char* what;
        Int32 budget;
        bool same;
    };
    const Case cases[] = {
        {"budget of every operator", static_cast<Int32>(ops.size()), true},
        // One below: closes leave the count before any phase compares it.
        {"budget without the close", static_cast<Int32>(ops.size()) - 1, true},
        {"budget far below", 20, false},
    };
    for (const Case& c : cases) {
        // A generator per case keeps one budget from reaching the next. The unlimited charstring
        // in full is the reference: an outline left alone must match it byte for byte.
        CFFGenerator gen;
        gen.SetOperatorBudget(c.budget);
        const Bytes cs = Charstring(gen, ops, pts, 500);
        EXPECT_EQ(cs == full, c.same) << c.what;
        if (!c.same) {
            // A changed charstring alone would not show that enough was removed, so the operators
            // left are counted too.
            EXPECT_LE(DrawingOperators(cs), c.budget) << c.what;
        }
    }
}

TEST(CFFCharstring, SimplificationKeepsWhatItMayNotDrop) {
    CFFGenerator gen;
    gen.SetOperatorBudget(1);
    // A triangle of 4 operators is below the refit size and its segments
    // have too few neighbours to drop: it stays as it is, above the budget.
    const Bytes ops = {1, 2, 2, 2};
    const std::vector<double> pts = {0, 0, 100, 0, 100, 100, 0, 0};
    CFFGenerator exact;
    // The budget is a goal and not a guarantee: with nothing that may go, the outline is written
    // unchanged instead of being damaged or refused.
    EXPECT_EQ(Charstring(gen, ops, pts, 0), Charstring(exact, ops, pts, 0));
    // A tiny contour beside a large one goes first.
    Bytes two;
    std::vector<double> two_pts;
    Circle(two, two_pts, 8, 1000);
    Circle(two, two_pts, 8, 10, 3000, 0);
    // Two circles of 9 operators make 18. Taking off the two closes and the 8 sides of the small
    // circle leaves a budget of 8, which is met exactly by dropping that circle whole.
    gen.SetOperatorBudget(static_cast<Int32>(two.size()) - 2 - 8);
    const Bytes cs = Charstring(gen, two, two_pts, 0);
    EXPECT_EQ(DrawingOperators(cs), 8);
}

TEST(CFFCharstring, RefitGivesFewerCurvesCloseToThePolyline) {
    Bytes ops;
    std::vector<double> pts;
    Circle(ops, pts, 360, 500);
    const std::vector<double> polyline = pts;
    // Rewrites both vectors in place: operators and points go in as the polyline and come out as
    // the fitted curves.
    CFFGenerator::GenerateNewOperators(ops, pts);
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops[0], 1);
    EXPECT_LT(ops.size(), 40u);
    // One move followed by curves alone fixes the layout of pts that the next loop depends on: 2
    // numbers, then 6 per curve.
    for (std::size_t i = 1; i < ops.size(); ++i) EXPECT_EQ(ops[i], 3) << i;
    // Curve ends lie on the circle within the error bound's distance.
    for (std::size_t i = 0; i + 1 < pts.size(); i += 6) {
        // With that layout curve k ends at index 6k, so a step of 6 visits the start and the curve
        // ends and skips the control points, which lie off the circle. The polyline itself strays
        // only about 0.02 from radius 500, so the tolerance of 6 is nearly all for the fit.
        EXPECT_NEAR(std::hypot(pts[i], pts[i + 1]), 500, 6) << i;
    }
}

// The steps build on one store, and each arc starts where the one before ended. The last two
// arguments of ArcTo are its target, and Vertex returns the command while filling x and y.
TEST(CFFCharstring, VertexStoreArcs) {
    CFF::VertexStore store;
    double x = 0, y = 0;
    // No current point: the arc starts a path at its end.
    store.ArcTo(10, 10, 0, false, true, 5, 5);
    ASSERT_EQ(store.Count(), 1u);
    EXPECT_EQ(store.Vertex(0, &x, &y), CFF::e_cmd_move_to);
    // A zero radius is a line; an arc to the current point adds nothing.
    store.ArcTo(0, 10, 0, false, true, 25, 5);
    EXPECT_EQ(store.Vertex(1, &x, &y), CFF::e_cmd_line_to);
    store.ArcTo(10, 10, 0, false, true, 25, 5);
    EXPECT_EQ(store.Count(), 2u);
    // A half circle: two cubic curves ending at the target, points on the circle.
    store.ArcTo(10, 10, 0, false, true, 45, 5);
    // From (25, 5) to (45, 5) is 20, the diameter for radius 10, so the centre is (35, 5). Two
    // curves of three vertices join the two vertices already there, which makes 8.
    ASSERT_EQ(store.Count(), 8u);
    for (UInt32 i = 2; i < 8; ++i) EXPECT_EQ(store.Vertex(i, &x, &y), CFF::e_cmd_curve4) << i;
    // Compared exactly: the arc must end on the target it was given, not on a point computed by
    // sine and cosine, or rounding would open a gap before the next segment.
    EXPECT_EQ(x, 45);
    EXPECT_EQ(y, 5);
    // Vertices 2 and 3 are control points and 4 ends the first curve, so it is the one inner
    // vertex that must lie on the circle.
    store.Vertex(4, &x, &y);
    EXPECT_NEAR(std::hypot(x - 35, y - 5), 10, 1e-9);
    // Blocks of 256 vertices keep what they hold.
    for (int i = 0; i < 1000; ++i) store.AddVertex(CFF::e_cmd_line_to, i, -i);
    EXPECT_EQ(store.Count(), 1008u);
    // The 8 vertices of before shift the loop's indices, so vertex 1007 holds i = 999.
    store.Vertex(1007, &x, &y);
    EXPECT_EQ(x, 999);
    // Vertex 4 is read again because it lies in the first block, and growth past that block must
    // not move or overwrite it.
    store.Vertex(4, &x, &y);
    EXPECT_NEAR(std::hypot(x - 35, y - 5), 10, 1e-9);
}

// Reads INDEX `which` (0 Name, 1 Top DICT, 2 String) of a CFF font: its
// entries.
std::vector<std::string> IndexEntries(const UInt8* cff, int which) {
    // Byte 2 of the header is the header's size, and the first INDEX starts right after it.
    std::size_t at = cff[2];
    std::vector<std::string> entries;
    // An INDEX does not store its own length, so reaching a later one means walking through those
    // before it. The entries are cleared on each round, which leaves only those of the last.
    for (int i = 0; i <= which; ++i) {
        const UInt32 count = Get16(cff + at);
        entries.clear();
        if (count == 0) {
            // An empty INDEX is its two count bytes alone, with neither an offset size nor
            // offsets.
            at += 2;
            continue;
        }
        const UInt32 off_size = cff[at + 2];
        EXPECT_EQ(off_size, 4u);
        const UInt8* offsets = cff + at + 3;
        // Offsets count from 1, hence the - 1. For one entry at position 4 the two offsets fill
        // bytes 7 to 14, data is 14, and the first offset, 1, leads to byte 15.
        const std::size_t data = at + 3 + (count + 1) * 4 - 1;
        for (UInt32 k = 0; k < count; ++k) {
            entries.emplace_back(reinterpret_cast<const char*>(cff + data + Get32(offsets + 4 * k)),
                                 Get32(offsets + 4 * k + 4) - Get32(offsets + 4 * k));
        }
        // There is one offset more than entries. The extra one marks the end of the data and so
        // the start of the next INDEX.
        at = data + Get32(offsets + 4 * count);
    }
    return entries;
}

TEST(CFFFont, NameKeyedFontsNameGlyphsBeyondTheStandardStrings) {
    const struct {
        UInt32 glyphs;
        std::size_t strings;
        const char* last;
    } cases[] = {{390, 4, "Identity"}, {391, 5, "\x01"}, {647, 261, "\x02"}};
    // Up to 390 glyphs the String INDEX keeps 4 entries; each glyph beyond adds a name. 391 glyphs
    // give 4 + 1 = 5 entries, and 647 give 4 + 257 = 261.
    for (const auto& c : cases) {
        CFFGenerator gen;
        for (UInt32 i = 0; i < c.glyphs; ++i) gen.AddGlyph({}, {}, 500);
        UInt32 size = 0;
        const UInt8* cff = gen.BuildFont(&size, "Generic1-Regular", "Generic1", nullptr, nullptr);
        ASSERT_NE(cff, nullptr);
        const auto strings = IndexEntries(cff, 2);
        EXPECT_EQ(strings.size(), c.strings) << c.glyphs;
        EXPECT_EQ(strings.back(), c.last) << c.glyphs;
        if (c.glyphs == 647) {
            EXPECT_EQ(strings[strings.size() - 2], "\x01\xFF");
        }
        // The Private DICT is fixed: its 51 bytes end the font, then two zeros.
        EXPECT_EQ(Hex(cff + size - 53, 51),
                  "7B 9B F8 3C 99 F7 6E 99 91 9B B9 93 06 FB 88 8B F8 8C 91 F7 1A 8B 07 7B 9B F8 34 97 F7 6E 97 9D 9B "
                  "B3 95 08 FB 86 8B F8 86 92 F7 17 8B 09 AF 0A F7 1C 0B");
        testing::MemoryFace face(cff, size);
        ASSERT_NE(face.Get(), nullptr) << c.glyphs;
        EXPECT_EQ(face.Get()->num_glyphs, static_cast<FT_Long>(c.glyphs));
        EXPECT_EQ(gen.GetGlyphCount(), 0u) << "emptied for the next font";
    }
}

TEST(CFFFont, GlyphCountsStopAtTheIndexLimit) {
    testing::ScopedFreeTypeLibrary freetype;
    CFFGenerator gen;
    for (UInt32 i = 0; i < CFFGenerator::kMaxGlyphs; ++i) gen.AddGlyph({1, 2}, {0, 0, 10, 10}, 500);
    // The refused glyph must leave the 65535 before it intact, as the font built next has exactly
    // that many. An INDEX stores its count in 16 bits.
    EXPECT_THROW(gen.AddGlyph({}, {}, 500), Common::Exception);
    UInt32 size = 0;
    const UInt8* cff = gen.BuildFont(&size, "Big", "Big", nullptr, nullptr);
    ASSERT_NE(cff, nullptr);
    testing::MemoryFace face(cff, size);
    ASSERT_NE(face.Get(), nullptr);
    EXPECT_EQ(face.Get()->num_glyphs, 65535);
    // No glyphs at all is no font.
    EXPECT_THROW(gen.BuildFont(&size, "Empty", "Empty", nullptr, nullptr), Common::Exception);
}

TEST(CFFFont, CIDKeyedFontsCarryTheirCIDs) {
    testing::ScopedFreeTypeLibrary freetype;
    CIDCFFGenerator gen;
    gen.SetScale(0.5);
    gen.AddGlyph({}, {}, 1000);
    gen.AddGlyph({1, 2, 3}, {0, 0, 400, 0, 400, -200, 200, -400, 0, -400}, 1000);
    gen.AddGlyph({1, 2, 2}, {0, 0, 100, 0, 0, -100}, 500);
    UInt32 size = 0;
    // The list gives the CIDs of the glyphs after .notdef, in the order they were added: glyph 1
    // gets 7, glyph 2 gets 300. .notdef is not listed.
    const UInt8* cff = gen.BuildFont(&size, "ABCDEF+Gen", "Gen", {7, 300});
    ASSERT_NE(cff, nullptr);
    const auto strings = IndexEntries(cff, 2);
    // Exactly these four: a CID-keyed font identifies its glyphs by number, so no glyph names are
    // added.
    EXPECT_EQ(strings, (std::vector<std::string>{"ABCDEF+Gen", "Gen", "Vantrel", "Identity"}));
    testing::MemoryFace face(cff, size);
    ASSERT_NE(face.Get(), nullptr);
    EXPECT_TRUE(face.Get()->face_flags & FT_FACE_FLAG_CID_KEYED);
    // Glyph 1 holds CID 7 (FreeType loads CID-keyed glyphs by CID): scaled by one half.
    const testing::Outline cid7 = face.Glyph(7);
    const testing::Outline got = testing::NormalForm(cid7.ops, cid7.points);
    // The source is scaled by the generator's 0.5 as well, so its 400 units are compared as 200.
    const testing::Outline want = testing::NormalForm({1, 2, 3}, {0, 0, 400, 0, 400, -200, 200, -400, 0, -400}, 0.5);
    EXPECT_TRUE(testing::SameOutline(got, want, 1)) << Hex(Bytes(cff, cff + size));
    // A list that does not name every glyph would misname them.
    gen.AddGlyph({}, {}, 0);
    // Two CIDs fit neither the one glyph just added, which would need none, nor four glyphs, which
    // would need three.
    EXPECT_THROW(gen.BuildFont(&size, "X", "X", {1, 2}), Common::Exception);
    // Only .notdef: CIDCount 0 and a charset of the format byte alone.
    CIDCFFGenerator empty;
    empty.AddGlyph({}, {}, 0);
    ASSERT_NE(empty.BuildFont(&size, "E", "E", {}), nullptr);
}

// The font of the given glyphs: .notdef, then one glyph per code.
struct Glyph {
    // The character code the cmap should lead to this glyph from. Glyph indices follow the order
    // of adding, not the codes.
    Int32 code;
    Bytes ops;
    std::vector<double> points;
    double width;
};
const UInt8* Build(OpenTypeCreator& creator, const std::vector<Glyph>& glyphs, UInt32* size,
                   const char* ps = "Generic1-Regular", const char* family = "Generic1") {
    // The first glyph added becomes glyph 0, .notdef. Its code 0xFFFD is not mapped to it, so a
    // test may add 0xFFFD again as a real character.
    creator.AddGlyph(0xFFFD, {}, {}, 800);
    for (const Glyph& g : glyphs) creator.AddGlyph(g.code, g.ops, g.points, g.width);
    const double t = creator.GetTargetUnitsPerEm();
    // The font matrix takes glyph units to the em: 0.001 for 1000 units. It follows the creator's
    // target so that both tell readers the same size.
    const double matrix[6] = {1 / t, 0, 0, 1 / t, 0, 0};
    return creator.CreateFont(size, ps, family, matrix);
}

// The codes ascend, so entry i becomes glyph i + 1. The gap between 0x20 and 0x41 splits the
// character map into two runs, and the set covers an empty glyph, one of lines and one of curves.
const std::vector<Glyph> kSquareAB = {
    {0x20, {}, {}, 250},
    {0x41, {1, 2, 2, 2, 6}, {0, 0, 600, 0, 600, -700, 0, -700}, 600},
    {0x42, {1, 3, 3, 6}, {50, 0, 50, -300, 550, -300, 550, 0, 550, 300, 50, 300, 50, 0}, 600},
};

TEST(OpenTypeFont, TablesHaveTheirFixedLayout) {
    testing::ScopedFreeTypeLibrary freetype;
    OpenTypeCreator creator;
    UInt32 size = 0;
    const UInt8* otf = Build(creator, kSquareAB, &size, "Generic1Regular1", "Generic1");
    ASSERT_NE(otf, nullptr);
    EXPECT_EQ(Get32(otf), 0x4F54544Fu);
    // The 12-byte header and nine 16-byte records come to 156. The later offsets add the padded
    // table sizes: head 54 to 56, hhea 36, maxp 6 to 8, OS/2 96.
    EXPECT_EQ(TableAt(otf, "head").first, 156u);
    EXPECT_EQ(TableAt(otf, "hhea").first, 212u);
    EXPECT_EQ(TableAt(otf, "maxp").first, 248u);
    EXPECT_EQ(TableAt(otf, "OS/2").first, 256u);
    EXPECT_EQ(TableAt(otf, "name").first, 352u);
    const auto cmap = TableAt(otf, "cmap");
    // 12 bytes of header and a format 4 subtable of 0x30. Its segments are 20 to 20, 41 to 42 and
    // the closing FFFF. Range offsets count from their own place: 6 is three words on, which
    // reaches glyph 1 from the first segment and glyph 2 from the second, and 8 from the third
    // reaches the final 0.
    EXPECT_EQ(Hex(otf + cmap.first, cmap.second),
              "00 00 00 01 00 03 00 01 00 00 00 0C 00 04 00 30 00 00 00 06 00 04 00 01 00 02 00 20 00 42 FF FF 00 "
              "00 00 20 00 41 FF FF 00 00 00 00 00 00 00 06 00 06 00 08 00 01 00 02 00 03 00 00");
    // Family of 8 and PostScript name of 16 characters.
    const auto name = TableAt(otf, "name");
    // 6 bytes of header, twelve records of 12 bytes and 246 bytes of strings.
    EXPECT_EQ(name.second, 396u);
    const UInt8* records = otf + name.first + 6;
    // Length is at byte 8 of a record and offset at byte 10. The one-byte strings of the first six
    // records take 82 bytes, and the two-byte forms that follow take 164. The last starts at 214,
    // which leaves 32 bytes for 16 characters.
    EXPECT_EQ(Get16(records + 6 * 12 + 8), 38u);
    EXPECT_EQ(Get16(records + 6 * 12 + 10), 82u);
    EXPECT_EQ(Get16(records + 11 * 12 + 10), 214u);
    // Every table 4-byte aligned, its checksum right; the file sums to the magic.
    UInt32 sum = 0;
    // The sum wraps at 32 bits by design. It comes out as this constant only when the adjustment
    // field in head was worked out over the finished file.
    for (UInt32 i = 0; i + 4 <= size; i += 4) sum += Get32(otf + i);
    EXPECT_EQ(sum, 0xB1B0AFBAu);
    EXPECT_EQ(size % 4, 0u);
    for (UInt32 i = 0; i < 9; ++i) {
        const UInt8* rec = otf + 12 + 16 * i;
        EXPECT_EQ(Get32(rec + 8) % 4, 0u);
        // The adjustment is part of head but not of its recorded checksum, so a plain sum over the
        // table would not match.
        if (std::memcmp(rec, "head", 4) == 0) continue;
        UInt32 table_sum = 0;
        for (UInt32 k = 0; k < Get32(rec + 12); k += 4) {
            UInt8 word[4] = {0, 0, 0, 0};
            // A table whose length is no multiple of 4 is summed as if padded with zeros: the
            // second word of the 6-byte maxp takes only 2 bytes from the file.
            std::memcpy(word, otf + Get32(rec + 8) + k, std::min<UInt32>(4, Get32(rec + 12) - k));
            table_sum += Get32(word);
        }
        EXPECT_EQ(Get32(rec + 4), table_sum) << std::string(reinterpret_cast<const char*>(rec), 4);
    }
    // The widths differ: not fixed pitch.
    EXPECT_EQ(otf[TableAt(otf, "OS/2").first + 35], 0);
}

TEST(OpenTypeFont, FreeTypeAndTtxReadWhatWeWrite) {
    testing::ScopedFreeTypeLibrary freetype;
    OpenTypeCreator creator;
    UInt32 size = 0;
    const UInt8* otf = Build(creator, kSquareAB, &size);
    ASSERT_NE(otf, nullptr);
    // A copy, so that the face and ttx read bytes that do not depend on the creator's storage.
    const Bytes bytes(otf, otf + size);
    testing::MemoryFace face(bytes.data(), bytes.size());
    ASSERT_NE(face.Get(), nullptr);
    EXPECT_EQ(face.Get()->num_glyphs, 4);
    EXPECT_EQ(face.Get()->units_per_EM, 1000);
    for (std::size_t i = 0; i < kSquareAB.size(); ++i) {
        const Glyph& g = kSquareAB[i];
        const FT_UInt index = FT_Get_Char_Index(face.Get(), static_cast<FT_ULong>(g.code));
        EXPECT_EQ(index, i + 1);
        const testing::Outline got = face.Glyph(index);
        EXPECT_TRUE(testing::SameOutline(testing::NormalForm(got.ops, got.points), testing::NormalForm(g.ops, g.points),
                                         1))
            << g.code;
        // Loaded without scaling, metrics stay in font units and can be compared directly with the
        // width passed in.
        ASSERT_EQ(FT_Load_Glyph(face.Get(), index, FT_LOAD_NO_SCALE), 0);
        EXPECT_EQ(face.Get()->glyph->metrics.horiAdvance, static_cast<FT_Pos>(g.width));
    }
    // Stands after the FreeType checks, so those are made even on a machine without the tool.
    if (testing::TtxCommand().empty()) KZR_SKIP_MISSING("ttx (python3-fonttools)");
    const testing::TtxResult ttx = testing::TtxDump(bytes.data(), bytes.size());
    EXPECT_TRUE(ttx.ok) << ttx.messages;
}

TEST(OpenTypeFont, CharacterMapEdgesAndMetrics) {
    testing::ScopedFreeTypeLibrary freetype;
    OpenTypeCreator creator;
    UInt32 size = 0;
    // A run that ends at 0xFFFF is cut before it; a mapped 0xFFFF keeps its glyph.
    const std::vector<Glyph> glyphs = {
        {0xFFFD, {}, {}, 500}, {0xFFFE, {}, {}, 500}, {0xFFFF, {}, {}, 500}, {0x41, {1, 2, 2}, {0, 0, 10, 0, 0, -0.5}, 500}};
    const UInt8* otf = Build(creator, glyphs, &size);
    ASSERT_NE(otf, nullptr);
    const Bytes bytes(otf, otf + size);
    testing::MemoryFace face(bytes.data(), bytes.size());
    ASSERT_NE(face.Get(), nullptr);
    EXPECT_EQ(FT_Get_Char_Index(face.Get(), 0xFFFD), 1u);
    EXPECT_EQ(FT_Get_Char_Index(face.Get(), 0xFFFE), 2u);
    // The format 4 map must close with a segment for 0xFFFF, normally leading to glyph 0. Here
    // that segment has to carry glyph 3.
    EXPECT_EQ(FT_Get_Char_Index(face.Get(), 0xFFFF), 3u);
    EXPECT_EQ(FT_Get_Char_Index(face.Get(), 0x41), 4u);
    // Every glyph after .notdef 500 wide: fixed pitch. yMax below 1: ascender 1.
    const UInt32 os2 = TableAt(otf, "OS/2").first;
    EXPECT_EQ(otf[os2 + 35], 9);
    // The fixed pitch flag of post, at byte 12, has to agree with the PANOSE digit above.
    EXPECT_EQ(Get32(otf + TableAt(otf, "post").first + 12), 1u);
    // The top of 0.5 must not become 0. The same ascender stands in hhea at 4 and in OS/2 at 68
    // and 74, and the three are checked to agree.
    EXPECT_EQ(Get16(otf + TableAt(otf, "hhea").first + 4), 1u);
    EXPECT_EQ(Get16(otf + os2 + 68), 1u);
    EXPECT_EQ(Get16(otf + os2 + 74), 1u);
    if (!testing::TtxCommand().empty()) {
        const testing::TtxResult ttx = testing::TtxDump(bytes.data(), bytes.size());
        EXPECT_TRUE(ttx.ok) << ttx.messages;
    }
    // No code mapped: no font, and nothing is reset.
    OpenTypeCreator none;
    none.AddGlyph(0xFFFD, {}, {}, 800);
    EXPECT_EQ(none.CreateFont(&size, "A", "A", nullptr), nullptr);
    // size still held the length of the font before, so this shows that it is set to zero when no
    // font is made.
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(none.GetGlyphCount(), 1u);
}

TEST(OpenTypeFont, ValuesBeyondTheFieldsAreHeldNotWrapped) {
    testing::ScopedFreeTypeLibrary freetype;
    OpenTypeCreator creator;
    UInt32 size = 0;
    // A width past 16 bits and a glyph reaching past the 16-bit box fields.
    const UInt8* otf =
        Build(creator, {{0x41, {1, 2, 2}, {0, 0, 40000, 0, 0, -40000}, 70000}, {0x42, {}, {}, -5}}, &size);
    ASSERT_NE(otf, nullptr);
    const UInt32 hmtx = TableAt(otf, "hmtx").first;
    // hmtx has 4 bytes per glyph, width first, so glyph 1 is at 4 and glyph 2 at 8. Wrapped to 16
    // bits, 70000 would read as 4464.
    EXPECT_EQ(Get16(otf + hmtx + 4), 65535u);
    EXPECT_EQ(Get16(otf + hmtx + 8), 0u) << "negative width";
    const UInt32 head = TableAt(otf, "head").first;
    // xMax and yMax are signed: 40000 wrapped would read as -25536 and turn the box inside out.
    // The source's -40000 is the top, since y is negated.
    EXPECT_EQ(Get16(otf + head + 40), 32767u);
    EXPECT_EQ(Get16(otf + head + 42), 32767u);
    // A font of empty glyphs has an empty box, not the unset one.
    OpenTypeCreator blank;
    otf = Build(blank, {{0x20, {}, {}, 250}}, &size);
    ASSERT_NE(otf, nullptr);
    const UInt32 blank_head = TableAt(otf, "head").first;
    // The box is four 16-bit fields from byte 36: xMin, yMin, xMax, yMax.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Get16(otf + blank_head + 36 + 2 * i), 0u);
    // A glyph refused (NaN) leaves the font as it was.
    OpenTypeCreator bad;
    bad.AddGlyph(0xFFFD, {}, {}, 800);
    EXPECT_THROW(bad.AddGlyph(0x41, {1}, {std::nan(""), 0}, 500), Common::Exception);
    EXPECT_EQ(bad.GetGlyphCount(), 1u);
    // Names the name table's 16-bit offsets cannot hold are refused.
    bad.AddGlyph(0x41, {}, {}, 500);
    const std::string long_name(8000, 'N');
    EXPECT_THROW(bad.CreateFont(&size, long_name.c_str(), "F", nullptr), Common::Exception);
}

// Fonts of a document rebuilt from their outlines.
class RebuildFont : public testing::SubstEnvironment {
protected:
    // Declares the font; every font is declared before the first Dict.
    unsigned Embedded(const char* subtype, const char* key, const Bytes& program) {
        // A font takes three object numbers: n for its dictionary, n + 1 for the descriptor and n
        // + 2 for the program stream. The first is 10, the second 13.
        const unsigned n = m_next;
        m_next += 3;
        // Only a FontFile3 stream must name its format; the other two keys already imply theirs.
        const std::string extra = std::strcmp(key, "FontFile3") == 0 ? "/Subtype /Type1C" : "";
        m_doc.Obj(n, std::string("<< /Type /Font /Subtype /") + subtype +
                         " /BaseFont /ABCDEF+Embedded /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 255 /FontDescriptor " +
                         std::to_string(n + 1) + " 0 R >>");
        m_doc.Obj(n + 1, "<< /Type /FontDescriptor /FontName /ABCDEF+Embedded /Flags 32 /" + std::string(key) + " " +
                             std::to_string(n + 2) + " 0 R >>");
        m_doc.Obj(n + 2, testing::HexStream(extra, program));
        return n;
    }
    SDF::Obj* Dict(unsigned n) { return m_doc.Get(n); }
    static Bytes File(const std::string& path) {
        const std::string s = testing::ReadBytes(path);
        return Bytes(s.begin(), s.end());
    }

    testing::ColorDoc m_doc;
    unsigned m_next = 10;
};

// Maps every character to itself, so the rebuilt font can be asked for the codes of the source.
// The unsigned loop variable keeps characters above 127 from turning negative.
FontRebuildSource Codes(const std::string& text, UInt32 number) {
    FontRebuildSource source;
    source.number = number;
    for (unsigned char c : text) {
        source.used_codes.push_back(c);
        source.new_codes.emplace(c, static_cast<UInt16>(c));
    }
    return source;
}

TEST_F(RebuildFont, RebuiltGlyphsAreTheSourceOutlines) {
    KZR_REQUIRE_FILE(testing::kDejaVuSans);
    const std::string type1 = testing::kUrwType1 + "NimbusSans-Regular.t1";
    KZR_REQUIRE_FILE(type1);
    const struct {
        const char* what;
        const char* subtype;
        const char* key;
        std::string path;
        UInt16 units;
    } cases[] = {
        {"TrueType, 2048 units", "TrueType", "FontFile2", testing::kDejaVuSans, 2048},
        {"Type 1, 1000 units", "Type1", "FontFile", type1, 1000},
    };
    const std::string text = "AOg&Q@%$ ";
    // Shared by both cases on purpose: the second font, with other units, must show nothing left
    // over from the first.
    OpenTypeCreator creator;
    std::vector<unsigned> numbers;
    // Both fonts are declared in a loop of their own before any dictionary is fetched in the next
    // one.
    for (const auto& c : cases) numbers.push_back(Embedded(c.subtype, c.key, File(c.path)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SDF::Obj* dict = Dict(numbers[i]);
        const Font font(dict);
        std::unique_ptr<Filters::Filter> out;
        RebuildFontFromOutlines(out, creator, dict, Codes(text, 3), CFFGenerator::kNoSimplification);
        ASSERT_TRUE(out);
        Filters::FilterReader reader(out.get());
        Bytes bytes;
        for (int b; (b = reader.Get()) >= 0;) bytes.push_back(static_cast<UInt8>(b));
        testing::MemoryFace face(bytes.data(), bytes.size());
        ASSERT_NE(face.Get(), nullptr) << c.what;
        EXPECT_EQ(face.Get()->units_per_EM, c.units) << c.what;
        EXPECT_STREQ(FT_Get_Postscript_Name(face.Get()), "Generic3-Regular") << c.what;
        for (unsigned char ch : text) {
            std::vector<UInt8> ops;
            std::vector<double> pts;
            font.GetGlyphPath(ch, ops, pts, nullptr, false);
            const FT_UInt index = FT_Get_Char_Index(face.Get(), ch);
            // The space is in the text as well: a character without an outline still needs a glyph
            // for its advance.
            ASSERT_NE(index, 0u) << c.what << " " << ch;
            const testing::Outline got = face.Glyph(index);
            EXPECT_TRUE(testing::SameOutline(testing::NormalForm(got.ops, got.points), testing::NormalForm(ops, pts), 1))
                << c.what << " " << ch;
            ASSERT_EQ(FT_Load_Glyph(face.Get(), index, FT_LOAD_NO_SCALE), 0);
            // PDF widths are in thousandths of the em. At 2048 units a width of 600 is 1228.8,
            // stored as 1228: cut, not rounded.
            EXPECT_EQ(face.Get()->glyph->metrics.horiAdvance,
                      static_cast<FT_Pos>(std::trunc(font.GetWidth(ch) * c.units / 1000)))
                << c.what << " " << ch;
        }
        ASSERT_EQ(FT_Load_Glyph(face.Get(), 0, FT_LOAD_NO_SCALE), 0);
        // .notdef is 0.8 em wide in whole units: 1638 at 2048 units, 800 at 1000.
        EXPECT_EQ(face.Get()->glyph->metrics.horiAdvance, static_cast<FT_Pos>(c.units * 800 / 1000)) << ".notdef";
        if (!testing::TtxCommand().empty()) {
            const testing::TtxResult ttx = testing::TtxDump(bytes.data(), bytes.size());
            EXPECT_TRUE(ttx.ok) << c.what << ttx.messages;
        }
    }
}

TEST_F(RebuildFont, LargeOutlinesAreBroughtToFewerUnits) {
    // A CFF program of our own whose glyph reaches 20000 units of 1000.
    CFFGenerator gen;
    gen.AddGlyph({}, {}, 500);
    const Bytes big_ops = {1, 2, 2, 2};
    const std::vector<double> big = {0, 0, 20000, 0, 20000, -20000, 0, -20000};
    // The glyphs are all alike, so it does not matter which of them the code for A selects.
    for (int i = 0; i < 70; ++i) gen.AddGlyph(big_ops, big, 600);
    UInt32 size = 0;
    const UInt8* cff = gen.BuildFont(&size, "Big", "Big", nullptr, nullptr);
    ASSERT_NE(cff, nullptr);
    SDF::Obj* dict = Dict(Embedded("Type1", "FontFile3", Bytes(cff, cff + size)));
    const Font font(dict);
    const FontRebuildSource codes = Codes("A", 1);
    // Measured in the source's own units, before any scaling; this value decides the units of the
    // rebuilt font.
    EXPECT_NEAR(GetMaxOutlineCoordinate(font, codes.used_codes, codes.new_codes), 20000, 1);
    OpenTypeCreator creator;
    std::unique_ptr<Filters::Filter> out;
    RebuildFontFromOutlines(out, creator, dict, codes, CFFGenerator::kNoSimplification);
    Filters::FilterReader reader(out.get());
    Bytes bytes;
    for (int b; (b = reader.Get()) >= 0;) bytes.push_back(static_cast<UInt8>(b));
    testing::MemoryFace face(bytes.data(), bytes.size());
    ASSERT_NE(face.Get(), nullptr);
    // trunc(10000 / 20000 / 100 * 1000) = 5: 500 units, widths and .notdef halved.
    EXPECT_EQ(face.Get()->units_per_EM, 500);
    ASSERT_EQ(FT_Load_Glyph(face.Get(), 0, FT_LOAD_NO_SCALE), 0);
    EXPECT_EQ(face.Get()->glyph->metrics.horiAdvance, 400);
    // One code was used, so its glyph directly follows .notdef. Halved, the outline reaches 10000
    // units.
    const testing::Outline got = face.Glyph(1);
    EXPECT_TRUE(testing::SameOutline(testing::NormalForm(got.ops, got.points), testing::NormalForm(big_ops, big, 0.5), 1));
    // A second font is named after its own resource number.
    RebuildFontFromOutlines(out, creator, dict, Codes("A", 2), CFFGenerator::kNoSimplification);
    Filters::FilterReader second(out.get());
    Bytes again;
    for (int b; (b = second.Get()) >= 0;) again.push_back(static_cast<UInt8>(b));
    testing::MemoryFace face2(again.data(), again.size());
    ASSERT_NE(face2.Get(), nullptr);
    EXPECT_STREQ(FT_Get_Postscript_Name(face2.Get()), "Generic2-Regular");
}

}  // namespace
}  // namespace kzr::PDF
