// Glyph outlines of fonts with programs: embedded TrueType, Type 1 and CFF
// programs against FreeType opened directly on the same bytes, the hinting
// fall-back, damaged programs, the bound on one outline's points, outlines
// by glyph name, and the outlines that substitutes draw for fonts without a
// program.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../Color/ColorDocFixture.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "Common/WarningCapture.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontLimits.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/iPlatformFontSubst.h"
#include "FreeTypeOutline.h"
#include "SubstTestSupport.h"
#include "SubstituteTestFonts.h"

namespace kzr::PDF {
namespace {

using testing::ColorDoc;
using testing::HexStream;

const std::string kNimbusSansType1 = testing::kUrwType1 + "NimbusSans-Regular.t1";
const std::string kNimbusSansOtf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

std::vector<unsigned char> Bytes(const std::string& path) {
    const std::string s = testing::ReadBytes(path);
    return std::vector<unsigned char>(s.begin(), s.end());
}

// Sfnt files store numbers with the high byte first, so the bytes are joined by hand to work on a
// host of either byte order. Nothing checks the range: at + 3 must lie inside b.
UInt32 Get32(const std::vector<unsigned char>& b, size_t at) {
    return (UInt32(b[at]) << 24) | (UInt32(b[at + 1]) << 16) | (UInt32(b[at + 2]) << 8) | b[at + 3];
}
UInt32 Get16(const std::vector<unsigned char>& b, size_t at) { return (UInt32(b[at]) << 8) | b[at + 1]; }
// Keeps only the low 16 bits of v, so a larger value loses its upper part. 0x1234 is stored as
// 0x12, 0x34.
void Put16(std::vector<unsigned char>& b, size_t at, UInt32 v) {
    b[at] = static_cast<unsigned char>(v >> 8);
    b[at + 1] = static_cast<unsigned char>(v);
}

// Offset and length of an sfnt table; 0 and 0 when missing.
std::pair<size_t, size_t> TableAt(const std::vector<unsigned char>& sfnt, const char* tag) {
    // The table count sits at byte 4 of the header.
    for (UInt32 i = 0, n = Get16(sfnt, 4); i < n; ++i) {
        // Records start after the 12-byte header and take 16 bytes each: tag, checksum, offset,
        // length. The third one (i = 2) begins at byte 44, with its offset at 52 and its length at
        // 56.
        const size_t rec = 12 + 16 * i;
        if (std::memcmp(&sfnt[rec], tag, 4) == 0) return {Get32(sfnt, rec + 8), Get32(sfnt, rec + 12)};
    }
    return {0, 0};
}

// Offset of a glyph's data in glyf.
size_t GlyphDataAt(const std::vector<unsigned char>& ttf, UInt32 glyph) {
    // The glyph index is not checked against the length of loca, and the three tables must be
    // present, because a missing one would yield offset 0.
    const size_t head = TableAt(ttf, "head").first;
    const size_t loca = TableAt(ttf, "loca").first;
    const size_t glyf = TableAt(ttf, "glyf").first;
    // This field of head selects the loca format. The short form stores half of each offset, so an
    // entry of 0x0100 means 512 bytes into glyf, while the long form stores the offset itself.
    const bool long_offsets = Get16(ttf, head + 50) != 0;
    return glyf + (long_offsets ? Get32(ttf, loca + 4 * glyph) : 2 * Get16(ttf, loca + 2 * glyph));
}

using testing::Outline;
using testing::ReferenceOutline;

// The largest difference between two point lists of the same length.
double MaxDifference(const std::vector<double>& a, const std::vector<double>& b) {
    // Lists of different length fail here without ending the test. The loop then stays within the
    // shorter list, and the 1e9 returned below makes the caller's own bound fail too, so a
    // mismatch can't pass as a small difference.
    EXPECT_EQ(a.size(), b.size());
    double worst = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
    return a.size() == b.size() ? worst : 1e9;
}

// FreeType on its own over a program, opened both ways the comparison needs.
class Reference {
public:
    // A memory face reads from the buffer it was given for as long as it is open, so the program
    // is copied into m_bytes first and the face opens on that copy. Callers may change or drop
    // their own vector afterwards.
    explicit Reference(const std::vector<unsigned char>& program) : m_bytes(program) {
        FT_New_Memory_Face(testing::TestFreeType(), m_bytes.data(), static_cast<FT_Long>(m_bytes.size()), 0, &m_face);
    }
    ~Reference() {
        if (m_face) FT_Done_Face(m_face);
    }
    FT_Face Face() const { return m_face; }
    // The outline at 1280 pixels per em, hinted, brought back to font units.
    Outline Scaled(FT_UInt glyph) {
        // A width of 0 means the same size as the height. The size stays set on the face after the
        // call.
        FT_Set_Pixel_Sizes(m_face, 0, 1280);
        // Scaled FreeType coordinates count 1/64 pixel, so one em is 1280 * 64 = 81920 of them.
        // With 2048 units per em the factor is 0.025, and a coordinate of 40960, half an em, comes
        // back as 1024.
        return ReferenceOutline(m_face, glyph, FT_LOAD_NO_BITMAP, m_face->units_per_EM / 81920.0);
    }
    Outline Unscaled(FT_UInt glyph) {
        // With FT_LOAD_NO_SCALE the coordinates already are font units, hence the factor 1. The
        // pixel size set by Scaled has no influence here.
        return ReferenceOutline(m_face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP, 1);
    }

private:
    std::vector<unsigned char> m_bytes;
    FT_Face m_face = nullptr;
};

// The spaces at both ends let the text be spliced between other dictionary entries without joining
// two names.
const char* const kSimpleWinAnsi = " /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 255 ";

// Tests first declare their fonts with Embedded or Dict, then fetch them with Get by order of
// declaration, and compare the result with a Reference over the same bytes.
class GlyphPath : public testing::SubstEnvironment {
protected:
    // A simple font of subtype over the program under key (FontFile3 gets
    // /Subtype /Type1C), with the descriptor flags.
    void Embedded(const char* subtype, const char* key, const std::vector<unsigned char>& program, int flags = 32) {
        // Each embedded font takes three object numbers in a row: the font dictionary, its
        // descriptor and the program stream. The first font gets 10, 11 and 12, and the next
        // starts at 13.
        const unsigned n = m_next;
        m_next += 3;
        const std::string extra = std::strcmp(key, "FontFile3") == 0 ? "/Subtype /Type1C" : "";
        m_doc.Obj(n, std::string("<< /Type /Font /Subtype /") + subtype + " /BaseFont /ABCDEF+Embedded" +
                         kSimpleWinAnsi + "/FontDescriptor " + std::to_string(n + 1) + " 0 R >>");
        m_doc.Obj(n + 1, "<< /Type /FontDescriptor /FontName /ABCDEF+Embedded /Flags " + std::to_string(flags) +
                             " /" + key + " " + std::to_string(n + 2) + " 0 R >>");
        m_doc.Obj(n + 2, HexStream(extra, program));
        // Only the font dictionary is recorded, so the index passed to Get counts fonts and not
        // objects.
        m_pending.push_back(n);
    }
    // A font without program from dictionary text.
    void Dict(const std::string& text) {
        m_doc.Obj(m_next, text);
        m_pending.push_back(m_next++);
    }
    // The i-th font declared, once every font is declared.
    Font Get(size_t i) { return Font(m_doc.Get(m_pending.at(i))); }
    // The DejaVu Sans program (kept in m_program) as the only font.
    Font DejaVu() {
        m_program = Bytes(testing::kDejaVuSans);
        Embedded("TrueType", "FontFile2", m_program);
        // Index 0 is this font only if the test has declared no other font before.
        return Get(0);
    }

    std::vector<unsigned char> m_program;

    ColorDoc m_doc;
    // PreparingTheSubstituteForText fetches object 10 by number, so a different start value has to
    // be changed there as well.
    unsigned m_next = 10;
    // Object numbers of the font dictionaries, in the order of declaration.
    std::vector<unsigned> m_pending;
};

// Every embedded kind draws what FreeType draws at the fixed em, in font
// units, y negated: same operators, points within 1/64 unit; and the hinted
// outline stays within two pixels of the design outline.
TEST_F(GlyphPath, EmbeddedOutlinesAreFreeTypesInFontUnits) {
    KZR_REQUIRE_FILE(testing::kDejaVuSans);
    KZR_REQUIRE_FILE(kNimbusSansType1);
    KZR_REQUIRE_FILE(kNimbusSansOtf);
    const std::vector<unsigned char> otf = Bytes(kNimbusSansOtf);
    // Table tags are four bytes long, so the trailing space belongs to the tag. The table's
    // contents are a bare CFF program, the form that a FontFile3 stream of subtype Type1C holds.
    const auto cff_at = TableAt(otf, "CFF ");
    // TableAt reports a missing table as length 0, which would otherwise give an empty program
    // below.
    ASSERT_NE(cff_at.second, 0u);
    struct Case {
        const char* what;
        const char* subtype;
        const char* key;
        std::vector<unsigned char> program;
    };
    const Case cases[] = {
        {"TrueType", "TrueType", "FontFile2", Bytes(testing::kDejaVuSans)},
        {"Type 1", "Type1", "FontFile", Bytes(kNimbusSansType1)},
        {"CFF", "Type1", "FontFile3",
         std::vector<unsigned char>(otf.begin() + cff_at.first, otf.begin() + cff_at.first + cff_at.second)},
    };
    // Declaring needs a loop of its own, because Get may be called only when the last font is in
    // the document.
    for (const Case& c : cases) Embedded(c.subtype, c.key, c.program);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Font font = Get(i);
        Reference ref(c.program);
        // Stops before units_per_EM is read through a null face.
        ASSERT_NE(ref.Face(), nullptr) << c.what;
        const double units = ref.Face()->units_per_EM;
        EXPECT_EQ(font.GetUnitsPerEm(), units) << c.what;
        for (UInt32 code : {UInt32('A'), UInt32('O'), UInt32('g'), 0xC9u}) {
            const std::string name = std::string(c.what) + " code " + std::to_string(code);
            // WinAnsi codes of these letters are their Unicode values.
            const FT_UInt glyph = FT_Get_Char_Index(ref.Face(), code);
            // Index 0 is the missing glyph, so comparing it would say nothing about the letter.
            ASSERT_NE(glyph, 0u) << name;
            // The vectors and the index start with junk to show that GetGlyphPath replaces earlier
            // contents. If it appended, the two 9s would still lead the list and the comparison of
            // operators would fail.
            std::vector<UInt8> ops{9, 9};
            std::vector<double> points{1, 2, 3};
            UInt32 used = 7;
            ASSERT_TRUE(font.GetGlyphPath(code, ops, points, false, nullptr, false, &used)) << name;
            EXPECT_EQ(used, glyph) << name;
            const Outline scaled = ref.Scaled(glyph);
            EXPECT_EQ(ops, scaled.ops) << name;
            EXPECT_LE(MaxDifference(points, scaled.points), 1.0 / 64) << name;
            // Two pixels at 1280 per em, expressed in font units: 3.2 for an em of 2048 and 1.5625
            // for an em of 1000. Hinting moves points, so exact equality with the design outline
            // can't be asked for.
            EXPECT_LE(MaxDifference(points, ref.Unscaled(glyph).points), 2 * units / 1280) << name;
            // Each contour after the first starts after a close; one close ends it.
            const auto moves = std::count(ops.begin(), ops.end(), 1);
            EXPECT_EQ(std::count(ops.begin(), ops.end(), 6), moves) << name;
            EXPECT_EQ(ops.back(), 6) << name;
            EXPECT_EQ(ops.front(), 1) << name;
        }
        std::vector<UInt8> o_ops;
        std::vector<double> o_points;
        ASSERT_TRUE(font.GetGlyphPath('O', o_ops, o_points, false, nullptr, false, nullptr));
        // The outer edge and the counter inside it each begin with operator 1.
        EXPECT_EQ(std::count(o_ops.begin(), o_ops.end(), 1), 2) << c.what;  // two contours
    }
}

// The flag, the transform, a blank glyph and glyph indexes on the TrueType
// program.
TEST_F(GlyphPath, ConicsTransformsBlanksAndGlyphIndexes) {
    KZR_REQUIRE_FILE(testing::kDejaVuSans);
    const Font font = DejaVu();
    Reference ref(m_program);
    const FT_UInt glyph_o = FT_Get_Char_Index(ref.Face(), 'O');
    std::vector<UInt8> ops;
    std::vector<double> points;

    ASSERT_TRUE(font.GetGlyphPath('O', ops, points, false, nullptr, false, nullptr));
    // Operator 4 is a conic curve and operator 3 a cubic one. With the third argument false, the
    // quadratic curves of a TrueType glyph stay as they are.
    EXPECT_NE(std::find(ops.begin(), ops.end(), 4), ops.end());
    ASSERT_TRUE(font.GetGlyphPath('O', ops, points, nullptr, false));  // the short form turns conics into cubics
    EXPECT_EQ(std::find(ops.begin(), ops.end(), 4), ops.end());
    EXPECT_NE(std::find(ops.begin(), ops.end(), 3), ops.end());

    // The em scale first, then the transform.
    const Common::Matrix2D twice(2, 0, 0, 2, 10, 0);
    // The matrix is passed by address, and null means no transform, as in the calls above.
    ASSERT_TRUE(font.GetGlyphPath('O', ops, points, false, &twice, false, nullptr));
    Outline expected = ref.Scaled(glyph_o);
    // Mult writes the transformed pair back into the list. A point (100, 50) becomes (210, 100):
    // doubled first, then moved by 10 in x.
    for (size_t i = 0; i < expected.points.size(); i += 2) twice.Mult(expected.points[i], expected.points[i + 1]);
    // The matrix doubles the rounding difference along with the coordinates, so the bound is twice
    // the 1/64 used for plain outlines.
    EXPECT_LE(MaxDifference(points, expected.points), 2.0 / 64);

    // A code taken as the glyph index.
    UInt32 used = 0;
    ASSERT_TRUE(font.GetGlyphPath(glyph_o, ops, points, false, nullptr, true, &used));
    EXPECT_EQ(used, glyph_o);
    EXPECT_EQ(ops, ref.Scaled(glyph_o).ops);

    ASSERT_TRUE(font.GetGlyphPath(' ', ops, points, false, nullptr, false, nullptr));
    // A blank glyph of an embedded program counts as drawn and leaves a lone close operator.
    // Substitutes differ: their blanks leave both lists empty, as
    // SubstitutesDrawFontsWithoutPrograms checks.
    EXPECT_EQ(ops, std::vector<UInt8>{6});
    EXPECT_TRUE(points.empty());

    // A glyph index beyond the program: false, index 0.
    used = 5;
    // TrueType stores its glyph count in 16 bits, so 70000 lies outside any such program. The call
    // must also reset the index from 5 to 0 and clear the operators of the previous glyph.
    EXPECT_FALSE(font.GetGlyphPath(70000, ops, points, false, nullptr, true, &used));
    EXPECT_EQ(used, 0u);
    EXPECT_TRUE(ops.empty());
}

// A program whose hinting fails (a font program starting with an undefined
// instruction) is drawn unhinted, in font units, with no em scale.
TEST_F(GlyphPath, FailedHintingFallsBackToTheDesignOutline) {
    KZR_REQUIRE_FILE(testing::kDejaVuSans);
    std::vector<unsigned char> program = Bytes(testing::kDejaVuSans);
    const auto fpgm = TableAt(program, "fpgm");
    ASSERT_NE(fpgm.second, 0u);
    // The font program runs before the instructions of any glyph, so one bad byte at its start
    // spoils hinting for the whole face while leaving the outlines intact.
    program[fpgm.first] = 0x91;  // no such instruction
    Embedded("TrueType", "FontFile2", program);
    const Font font = Get(0);
    Reference ref(program);
    const FT_UInt glyph = FT_Get_Char_Index(ref.Face(), 'A');
    FT_Set_Pixel_Sizes(ref.Face(), 0, 1280);
    // Proves the premise: if FreeType could still hint this face, the comparison below would not
    // exercise the fall-back.
    ASSERT_EQ(FT_Load_Glyph(ref.Face(), glyph, FT_LOAD_NO_BITMAP), FT_Err_Invalid_Opcode) << "FreeType hints it";
    std::vector<UInt8> ops;
    std::vector<double> points;
    ASSERT_TRUE(font.GetGlyphPath('A', ops, points, false, nullptr, false, nullptr));
    const Outline design = ref.Unscaled(glyph);
    EXPECT_EQ(ops, design.ops);
    // Equality is exact here because design coordinates are whole numbers and no scaling takes
    // place on either side.
    EXPECT_EQ(points, design.points);
    // LoadGlyph tells its caller through this flag that the outline is already in font units.
    // Applying the em scale on top of that would shrink the glyph.
    bool font_units = false;
    EXPECT_TRUE(font.GetImpl()->LoadGlyph('A', false, nullptr, &font_units));
    EXPECT_TRUE(font_units);
}

// Damaged programs: a composite glyph that contains itself, a program
// FreeType refuses, and programs of the other kind than the subtype says.
TEST_F(GlyphPath, DamagedProgramsNeverCrash) {
    KZR_REQUIRE_FILE(testing::kDejaVuSans);
    KZR_REQUIRE_FILE(kNimbusSansType1);
    std::vector<unsigned char> recursive = Bytes(testing::kDejaVuSans);
    // Reference holds its own copy, so the change made to recursive further down doesn't reach
    // this face.
    Reference plain(recursive);
    const FT_UInt eacute = FT_Get_Char_Index(plain.Face(), 0xC9);
    const size_t at = GlyphDataAt(recursive, eacute);
    // The first field of a glyph is its contour count, and a negative count marks a composite.
    // Here it is -1, which reads as 0xFFFF when unsigned.
    ASSERT_EQ(Get16(recursive, at), 0xFFFFu) << "Eacute is a composite glyph";
    // The glyph header takes 10 bytes and the first component's flags 2 more, so that component's
    // glyph index is at offset 12.
    Put16(recursive, at + 12, eacute);  // its first component is itself
    // The order of these four calls fixes the indexes used below: 0 is the looped glyph, 1 the
    // refused program, 2 and 3 the mismatched kinds.
    Embedded("TrueType", "FontFile2", recursive);
    Embedded("TrueType", "FontFile2", std::vector<unsigned char>(4000, 0x42));
    Embedded("TrueType", "FontFile", Bytes(kNimbusSansType1));
    Embedded("Type1", "FontFile2", Bytes(testing::kDejaVuSans));
    std::vector<UInt8> ops;
    std::vector<double> points;

    const Font looped = Get(0);
    // Only this composite is damaged. Loading it has to end in a failure and not in endless
    // recursion.
    EXPECT_FALSE(looped.GetGlyphPath(0xC9, ops, points, false, nullptr, false, nullptr));
    EXPECT_TRUE(looped.GetGlyphPath('E', ops, points, false, nullptr, false, nullptr));  // the rest still draws

    {
        // Created before the font, so that a warning is caught whether it is raised at
        // construction or at the first drawing.
        Common::WarningCapture warnings;
        const Font refused = Get(1);
        EXPECT_TRUE(refused.GetGlyphPath('A', ops, points, false, nullptr, false, nullptr));
        EXPECT_FALSE(refused.IsEmbedded());
        EXPECT_FALSE(points.empty());  // a substitute draws it
        EXPECT_TRUE(warnings.Contains("does not open")) << warnings.Count();
    }
    for (size_t i : {2u, 3u}) {
        const Font wrong = Get(i);
        // Whatever FreeType makes of it, the answer is an outline or false.
        if (wrong.GetGlyphPath('A', ops, points, false, nullptr, false, nullptr)) {
            EXPECT_EQ(ops.back(), 6) << i;
            // Points are stored as x, y pairs in one flat list, so an odd size would mean a torn
            // pair.
            EXPECT_EQ(points.size() % 2, 0u) << i;
        }
        EXPECT_NO_THROW(wrong.GetBuiltInWidth('A')) << i;
    }
}

// The capture refuses outlines past the limits, with a warning, and takes
// one at the limit.
TEST_F(GlyphPath, OutlinesPastThePointLimitAreRefused) {
    // The first two rows test the point limit with a single contour, the last two the contour
    // limit with two points in each contour.
    struct Case {
        UInt32 points;
        UInt32 contours;
        bool taken;
    };
    const Case cases[] = {
        {kGlyphOutlineMaxPoints, 1, true},
        {kGlyphOutlineMaxPoints + 1, 1, false},
        {kGlyphOutlineMaxContours * 2, kGlyphOutlineMaxContours, true},
        {kGlyphOutlineMaxContours * 2 + 2, kGlyphOutlineMaxContours + 1, false},
    };
    for (const Case& c : cases) {
        std::vector<FT_Vector> pts(c.points);
        // Lays the points out in rows of 100, so neighbours differ and coordinates stay small:
        // point 250 lands on (50, 2).
        for (UInt32 i = 0; i < c.points; ++i) pts[i] = {static_cast<FT_Pos>(i % 100), static_cast<FT_Pos>(i / 100)};
        std::vector<char> tags(c.points, FT_CURVE_TAG_ON);
        std::vector<short> ends(c.contours);
        // FreeType wants the index of the last point of each contour. With two points per contour
        // the ends are 1, 3, 5 and so on. The division is exact in all four rows, so the last end
        // is c.points - 1, as a consistent outline needs.
        for (UInt32 k = 0; k < c.contours; ++k) ends[k] = static_cast<short>((k + 1) * (c.points / c.contours) - 1);
        FT_Outline outline = {};
        outline.n_points = static_cast<short>(c.points);
        outline.n_contours = static_cast<short>(c.contours);
        // The outline only borrows the three vectors. They must outlive the capture, and the
        // outline must not be released through FreeType.
        outline.points = pts.data();
        outline.tags = tags.data();
        outline.contours = ends.data();
        std::vector<UInt8> ops;
        std::vector<double> points;
        Common::WarningCapture warnings;
        EXPECT_EQ(Fnt::CaptureOutline(outline, ops, points, true), c.taken) << c.points << " " << c.contours;
        // A refusal gives exactly one warning, not one for each surplus point.
        EXPECT_EQ(warnings.Count(), c.taken ? 0u : 1u) << c.points;
        // The closing line adds one point per contour. A contour of two points thus yields a move,
        // a line and the line back: three points, or six numbers.
        if (c.taken) {
            // FreeType closes each contour with a line back to its start.
            EXPECT_EQ(points.size(), 2u * (c.points + c.contours));
            EXPECT_EQ(static_cast<UInt32>(std::count(ops.begin(), ops.end(), 1)), c.contours);
        } else {
            EXPECT_TRUE(ops.empty());
        }
    }
}

// The route by name goes through FontImpl and returns the design outline, which is why the
// expected values come from Unscaled and are compared exactly.
TEST_F(GlyphPath, OutlinesByGlyphName) {
    KZR_REQUIRE_FILE(testing::kDejaVuSans);
    const Font font = DejaVu();
    Reference ref(m_program);
    FontImpl& impl = *font.GetImpl();
    std::vector<UInt8> ops;
    std::vector<double> points;
    ASSERT_TRUE(impl.GetGlyphPathByName("Eacute", ops, points, false, nullptr));
    const Outline design = ref.Unscaled(FT_Get_Name_Index(ref.Face(), const_cast<char*>("Eacute")));
    EXPECT_EQ(ops, design.ops);
    EXPECT_EQ(points, design.points);
    // Glyph 0 is drawn but does not count as found.
    EXPECT_FALSE(impl.GetGlyphPathByName(".notdef", ops, points, false, nullptr));
    EXPECT_FALSE(ops.empty());
    EXPECT_FALSE(impl.GetGlyphPathByName("no-such-glyph-name", ops, points, false, nullptr));
    // A null name is refused like an unknown one, and the operators left by an earlier glyph are
    // cleared.
    EXPECT_FALSE(impl.GetGlyphPathByName(nullptr, ops, points, false, nullptr));
    EXPECT_TRUE(ops.empty());
    // The reference glyph is loaded unscaled, so horiAdvance is in font units, the unit in which
    // GetGlyphWidthByName answers.
    FT_Load_Glyph(ref.Face(), FT_Get_Name_Index(ref.Face(), const_cast<char*>("Eacute")), FT_LOAD_NO_SCALE);
    EXPECT_EQ(impl.GetGlyphWidthByName("Eacute"), ref.Face()->glyph->metrics.horiAdvance);
    EXPECT_EQ(impl.GetGlyphWidthByName(nullptr), 0);
}

// Fonts without a program: the standard-14 fallback narrowed to the PDF
// width, blanks, control codes, and the font's own standard program.
TEST_F(GlyphPath, SubstitutesDrawFontsWithoutPrograms) {
    KZR_REQUIRE_FILE(kNimbusSansType1);
    // The built-in Helvetica is the URW program of the same design.
    Reference helvetica(Bytes(kNimbusSansType1));
    const Outline a = helvetica.Unscaled(FT_Get_Name_Index(helvetica.Face(), const_cast<char*>("A")));
    double min_x = a.points[0];
    // Finds the left edge of the outline, the x that stays in place when the glyph is narrowed.
    // The step of 2 visits the x values alone.
    for (size_t i = 0; i < a.points.size(); i += 2) min_x = std::min(min_x, a.points[i]);

    // The Differences entry turns code 66, the letter B, into a no-break space, which supplies the
    // blank tested further down.
    const char* common = "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [66 /nbspace] >> "
                         "/FirstChar 0 /LastChar 255 /Widths [";
    std::string narrow = common, wide = common;
    // FirstChar is 0, so the position in Widths equals the code. Code 65 gets 333 in one font,
    // narrower than the program's 667, and 2000 in the other, far wider.
    for (int c = 0; c < 256; ++c) {
        narrow += c == 65 ? "333 " : "500 ";
        wide += c == 65 ? "2000 " : "500 ";
    }
    // Flag value 32 marks a nonsymbolic font and 4, in the next declaration, a symbolic one. This
    // decides how a code without Unicode is answered.
    Dict("<< /Type /Font /Subtype /Type1 /BaseFont /NoSuchSans " + narrow +
         "] /FontDescriptor << /Type /FontDescriptor /Flags 32 >> >>");
    Dict("<< /Type /Font /Subtype /Type1 /BaseFont /NoSuchSans2 " + wide +
         "] /FontDescriptor << /Type /FontDescriptor /Flags 4 >> >>");
    Dict("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const Font narrowed = Get(0), symbolic = Get(1), standard = Get(2);
    std::vector<UInt8> ops;
    std::vector<double> points;

    ASSERT_TRUE(narrowed.GetGlyphPath('A', ops, points, false, nullptr, false, nullptr));
    // Asked after drawing, since a font that has not needed a substitute yet may still report kind
    // 0. Kind 2 is the fallback to a standard-14 design; kind 3, checked further down, is the
    // font's own standard program.
    ASSERT_EQ(narrowed.GetImpl()->GetSubstKind(), 2);
    ASSERT_EQ(narrowed.GetImpl()->GetSubstBase14(), Font::e_helvetica);
    ASSERT_EQ(points.size(), a.points.size());
    // The PDF width over the width of A in the substitute.
    const double factor = 333.0 / 667;
    for (size_t i = 0; i < points.size(); i += 2) {
        // Scaling is about the left edge, not about x = 0. With a left edge of 10, a point at 677
        // would move to 667 * 333 / 667 + 10 = 343. Heights keep their design values.
        EXPECT_NEAR(points[i], (a.points[i] - min_x) * factor + min_x, 1e-9) << i;
        EXPECT_EQ(points[i + 1], a.points[i + 1]) << i;
    }
    ASSERT_TRUE(symbolic.GetGlyphPath('A', ops, points, false, nullptr, false, nullptr));
    EXPECT_EQ(points, a.points);  // never widened

    // U+00A0 is blank; code 9 has no Unicode: false unless the font is symbolic.
    EXPECT_TRUE(narrowed.GetGlyphPath('B', ops, points, false, nullptr, false, nullptr));
    EXPECT_TRUE(ops.empty() && points.empty());
    EXPECT_FALSE(narrowed.GetGlyphPath(9, ops, points, false, nullptr, false, nullptr));
    EXPECT_TRUE(symbolic.GetGlyphPath(9, ops, points, false, nullptr, false, nullptr));
    EXPECT_TRUE(points.empty());

    // The font's own standard program, with the caller's transform.
    const Common::Matrix2D shift(1, 0, 0, 1, 100, 0);
    ASSERT_TRUE(standard.GetGlyphPath('A', ops, points, false, &shift, false, nullptr));
    EXPECT_EQ(standard.GetImpl()->GetSubstKind(), 3);
    ASSERT_EQ(points.size(), a.points.size());
    // The standard program is not narrowed, because this dictionary has no Widths. Only the
    // caller's shift of 100 in x separates it from the design outline.
    for (size_t i = 0; i < points.size(); i += 2) EXPECT_EQ(points[i], a.points[i] + 100) << i;
    EXPECT_EQ(standard.GetUnitsPerEm(), 1000);
}

// Metrics of the program's face, against FreeType on the same bytes.
TEST_F(GlyphPath, MetricsOfTheProgram) {
    KZR_REQUIRE_FILE(testing::kDejaVuSans);
    const Font font = DejaVu();
    Reference ref(m_program);
    const FT_Face face = ref.Face();
    ASSERT_EQ(font.GetUnitsPerEm(), 2048);
    // Ascent and descent are given in thousandths of an em, so 1024 units of a 2048 em would read
    // as 500.
    EXPECT_EQ(font.GetAscent(), face->ascender * 1000.0 / 2048);
    EXPECT_EQ(font.GetDescent(), face->descender * 1000.0 / 2048);
    const FT_UInt glyph = FT_Get_Char_Index(face, 'A');
    ASSERT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
    // The built-in width stays in font units, whereas the GetGID methods below convert to
    // thousandths of an em. The two must not be mixed.
    EXPECT_EQ(font.GetBuiltInWidth('A'), face->glyph->metrics.horiAdvance);
    EXPECT_EQ(font.GetGIDHorzAdvance(glyph), face->glyph->metrics.horiAdvance * 1000.0 / 2048);
    // FreeType's own vertical advance of a face without vmtx follows the rule.
    EXPECT_EQ(font.GetGIDVertAdvance(glyph), face->glyph->metrics.vertAdvance * 1000.0 / 2048);
    // The table belongs to the face and must not be freed.
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    ASSERT_NE(os2, nullptr);
    // The value comes from a table for the whole font, not from the glyph. The table may hold it
    // as a negative number, and the method answers with its magnitude.
    EXPECT_EQ(font.GetGIDDescender(glyph), std::fabs(os2->sTypoDescender) * 1000.0 / 2048);
    // Method pointers let the three getters share one set of checks. The name beside each is also
    // searched for in the exception text.
    for (const auto& [what, call] : std::vector<std::pair<const char*, double (Font::*)(UInt32) const>>{
             {"GetGIDHorzAdvance", &Font::GetGIDHorzAdvance},
             {"GetGIDVertAdvance", &Font::GetGIDVertAdvance},
             {"GetGIDDescender", &Font::GetGIDDescender}}) {
        // Valid indexes end at num_glyphs - 1, so num_glyphs is the first bad one. 0xFFFFFFFF
        // would turn into -1 if it were converted to a signed number before the check.
        for (UInt32 absurd : {70000u, 0xFFFFFFFFu, static_cast<UInt32>(face->num_glyphs)}) {
            try {
                (font.*call)(absurd);
                // Reached only when the call returns instead of throwing.
                ADD_FAILURE() << what << " " << absurd;
            } catch (const Common::Exception& e) {
                EXPECT_NE(std::string(e.what()).find("Font does not contain the given glyph index"), std::string::npos);
                EXPECT_NE(std::string(e.what()).find(what), std::string::npos) << e.what();
            }
        }
    }

    UInt32 count = 0;
    Int32 flags = -1;
    font.GetCmapInfo(&count, &flags);
    // One bit per kind of charmap: 1 for platform and encoding (3,1), 2 for (3,0), 4 for (1,0),
    // and nothing for others. A face with (3,1) and (1,0) gives 5; repeated kinds don't add up,
    // because the bits are combined with OR.
    Int32 expected = 0;
    for (FT_Int i = 0; i < face->num_charmaps; ++i) {
        const FT_CharMap m = face->charmaps[i];
        expected |= m->platform_id == 3 && m->encoding_id == 1 ? 1 : m->platform_id == 3 && m->encoding_id == 0 ? 2
                    : m->platform_id == 1 && m->encoding_id == 0                                                ? 4
                                                                                                                 : 0;
    }
    EXPECT_EQ(count, static_cast<UInt32>(face->num_charmaps));
    EXPECT_EQ(flags, expected);
    EXPECT_TRUE(font.GetImpl()->HasNonSymbolCmap());

    // The codes of the charmap the font selected (Windows Unicode).
    FT_Set_Charmap(face, font.GetImpl()->GetProgramFace()->charmap
                             ? face->charmaps[FT_Get_Charmap_Index(font.GetImpl()->GetProgramFace()->charmap)]
                             : face->charmap);
    // The charmap was carried over by its index because a charmap pointer belongs to its own face.
    // Both faces come from the same bytes, so the index names the same table in each.
    std::vector<UInt32> codes, reference;
    for (auto it = font.CharCodeBegin(); it != font.CharCodeEnd(); ++it) codes.push_back(*it);
    FT_UInt g = 0;
    // FreeType signals the end by setting the glyph index to 0. The code can't serve as the end
    // mark, since 0 may be a mapped code.
    for (FT_ULong c = FT_Get_First_Char(face, &g); g != 0; c = FT_Get_Next_Char(face, c, &g)) reference.push_back(c);
    EXPECT_EQ(codes, reference);
    // Keeps the comparison above from passing on two empty or nearly empty lists.
    EXPECT_GT(codes.size(), 1000u);
}

// Charmaps (3,0) alone: symbol only. A font without program: neutral values.
TEST_F(GlyphPath, CharmapFlagsAndFontsWithoutProgram) {
    KZR_REQUIRE_FILE(testing::kDejaVuSans);
    std::vector<unsigned char> symbol = Bytes(testing::kDejaVuSans);
    const size_t cmap = TableAt(symbol, "cmap").first;
    const UInt32 tables = Get16(symbol, cmap + 2);
    // Encoding records start 4 bytes into cmap and take 8 bytes each, with the platform first and
    // the encoding 2 bytes later. All are relabelled, since one left as (3,1) or (1,0) would add
    // its own bit to the flags. The mapping data itself stays untouched.
    for (UInt32 i = 0; i < tables; ++i) {
        Put16(symbol, cmap + 4 + 8 * i, 3);
        Put16(symbol, cmap + 6 + 8 * i, 0);
    }
    Embedded("TrueType", "FontFile2", symbol, 4);
    Dict("<< /Type /Font /Subtype /TrueType /BaseFont /NoSuchFont /FontDescriptor << /Type /FontDescriptor "
         "/Flags 32 /Ascent 777 /Descent -222 /FontWeight 700.6 >> >>");
    const Font symbolic = Get(0), missing = Get(1);
    ASSERT_EQ(symbolic.GetUnitsPerEm(), 2048);
    UInt32 count = 0;
    Int32 flags = 0;
    symbolic.GetCmapInfo(&count, &flags);
    EXPECT_EQ(count, tables);
    EXPECT_EQ(flags, 2);
    EXPECT_FALSE(symbolic.GetImpl()->HasNonSymbolCmap());

    // With no program to measure, ascent and descent come from the descriptor as written.
    EXPECT_EQ(missing.GetAscent(), 777);
    EXPECT_EQ(missing.GetDescent(), -222);
    EXPECT_EQ(missing.GetBuiltInWidth('A'), -1);
    // Without a program the getters answer -1 and don't throw. The exception is for an index that
    // an existing program doesn't have.
    EXPECT_EQ(missing.GetGIDHorzAdvance(36), -1);
    EXPECT_EQ(missing.GetGIDVertAdvance(36), -1);
    EXPECT_EQ(missing.GetGIDDescender(36), -1);
    EXPECT_TRUE(missing.CharCodeBegin() == missing.CharCodeEnd());
    // The variables still hold the symbolic font's count and flags, so the zeros below show that
    // the call writes both.
    missing.GetCmapInfo(&count, &flags);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(flags, 0);
    EXPECT_FALSE(missing.GetImpl()->HasNonSymbolCmap());
    // The fraction is cut off, not rounded: 700.6 gives 700, not 701.
    EXPECT_EQ(missing.GetImpl()->GetWeight(), 700);
}

TEST_F(GlyphPath, WeightOfTheDescriptor) {
    struct Case {
        const char* entry;
        int weight;
    };
    // A weight that is not a number is treated like an absent one, and both give 400.
    const Case cases[] = {
        {"/FontWeight 700.6", 700}, {"/FontWeight /Bold", 400}, {"", 400},
    };
    for (const Case& c : cases) {
        Dict(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /NoSuchSans /FontDescriptor << ") + c.entry +
             " >> >>");
    }
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(Get(i).GetImpl()->GetWeight(), cases[i].weight) << i;
}

// A source that records what it is asked to prepare.
class RecordingSource : public iPlatformFontSubst {
public:
    // The vector belongs to the test and has to outlive the source, which itself passes into the
    // ownership of a font.
    explicit RecordingSource(std::vector<UInt32>* seen) : mp_seen(seen) {}
    UInt32 GetSubstIDNumber() override { return 1; }
    bool InitFontDescriptor(SDF::Obj*) override { return false; }
    SDF::Obj* GetFontDescriptor() override { return nullptr; }
    bool GetGlyphWidth(UInt32, bool, Int32&) override { return false; }
    bool GetGlyphPath(UInt32, UInt32, std::vector<UInt8>&, std::vector<double>&, bool, double) override {
        return false;
    }
    UInt32 GetUnitsPerEm() override { return 1000; }
    Filters::FilterPtr GetFontData() override { return nullptr; }
    bool FindSubstitute(const UInt32*, UInt32, bool) override { return true; }
    bool PrepareToRenderText(const UInt32* cps, UInt32 count) override {
        // Code points are appended across calls, so a test clears the vector before it looks at
        // the next run.
        mp_seen->insert(mp_seen->end(), cps, cps + count);
        ++m_calls;
        return true;
    }
    void Reset() override {}
    StackString128 GetSubstFontName() override { return StackString128(); }
    const char* GetName() const override { return "RecordingSource"; }
    FT::FreeTypeFacePtr GetActiveFace() override { return nullptr; }

    int m_calls = 0;

private:
    std::vector<UInt32>* mp_seen;
};

// Code 0 has no Unicode; 1 maps to a surrogate pair.
class UnicodeFont : public testing::TestFont {
public:
    using TestFont::TestFont;
    // For a surrogate pair, u receives only the first unit, 0xD834 for code 1. The whole character
    // has to be built from out and count.
    bool MapToUnicode(UInt32 code, UInt32* u, Unicode* out, Int32 cap, Int32* count, bool) override {
        *count = 0;
        // Room for two units is asked for whatever the code, since a pair may need both. The count
        // is already 0 when this refuses.
        if (code == 0 || cap < 2) return false;
        if (code == 1) {
            // The pair encodes U+1D11E: 0x10000 + (0x34 << 10) + 0x11E.
            out[0] = 0xD834, out[1] = 0xDD1E, *count = 2;
        } else {
            out[0] = static_cast<Unicode>(code), *count = 1;
        }
        *u = out[0];
        return true;
    }
};

TEST_F(GlyphPath, PreparingTheSubstituteForText) {
    Dict("<< /Type /Font /Subtype /Type1 /BaseFont /NoSuchSans >>");
    m_doc.Get(10);
    UnicodeFont font(m_doc.Get(10));
    std::vector<UInt32> seen;
    auto source = std::make_unique<RecordingSource>(&seen);
    // The unique_ptr is moved into the font next, so this plain pointer is kept to read the
    // counter. It is valid only while the font holds the source.
    RecordingSource* recorder = source.get();
    font.InstallSubstSource(std::move(source), nullptr);
    // One unmappable character cancels the whole run: the source isn't asked about 65 or 66
    // either.
    const UInt32 broken[] = {65, 0, 66};
    font.PrepareToRenderText(broken, 3, nullptr);
    EXPECT_EQ(recorder->m_calls, 0);  // the second character has no Unicode
    const UInt32 run[] = {65, 1, 66};
    font.PrepareToRenderText(run, 3, nullptr);
    // The two units of code 1 arrive joined as one code point, so three codes give three entries
    // and not four.
    EXPECT_EQ(seen, (std::vector<UInt32>{65, 0x1D11E, 66}));
    seen.clear();
    font.PrepareToRenderText(UString("xy"));
    EXPECT_EQ(seen, (std::vector<UInt32>{'x', 'y'}));

    // Without a decision yet, the codes decide the substitute.
    UnicodeFont undecided(m_doc.Get(10));
    // Kind 0 means that no substitute has been chosen yet.
    ASSERT_EQ(undecided.GetSubstKind(), 0);
    undecided.PrepareToRenderText(run, 3, &font);
    EXPECT_NE(undecided.GetSubstKind(), 0);
}

// Both fonts have a substitute, but only the standard one, kind 3, hands out its program. For the
// fallback, kind 2, the answer is null.
TEST_F(GlyphPath, SubstituteProgramData) {
    Dict("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    Dict("<< /Type /Font /Subtype /Type1 /BaseFont /NoSuchSans >>");
    const Font standard = Get(0), fallback = Get(1);
    const std::unique_ptr<Filters::Filter> data = standard.GetSubstFontData();
    EXPECT_EQ(standard.GetImpl()->GetSubstKind(), 3);
    ASSERT_NE(data, nullptr);
    // The reader gets a plain pointer, so data must stay alive until reading is done.
    Filters::FilterReader reader(data.get());
    unsigned char head[2] = {};
    ASSERT_EQ(reader.Read(head, 2), 2u);
    // A Type 1 program begins with the characters %! in its text form, or with the segment marker
    // 0x80 in its binary form. Either is accepted.
    EXPECT_TRUE((head[0] == '%' && head[1] == '!') || head[0] == 0x80) << int(head[0]);  // a Type 1 program
    EXPECT_EQ(fallback.GetSubstFontData(), nullptr);
    EXPECT_EQ(fallback.GetImpl()->GetSubstKind(), 2);
}

}  // namespace
}  // namespace kzr::PDF
