// Type 3 fonts asking the content reader about their glyph procedures: the
// d0/d1 metrics, whether every glyph is empty, and the neutral answers when
// no reader is installed. Fixtures in memory and from the corpus.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "CorpusManifest.h"
#include "PDF/Content/ContentStartup.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/Type3GlyphReader.h"
#include "ReaderTestUtil.h"
#include "SDF/Name.h"
#include "Support/Missing.h"

namespace kzr::PDF::testing {
namespace {

// A Type 3 font (object 5) with the glyph procedures given (codes 97 on).
std::string Type3File(const std::vector<std::string>& procedures, const std::string& bbox) {
    // The i-th procedure becomes glyph /g<i>, stored as stream object 10 + i and reached by code
    // 97 + i. Two procedures, for example, give objects 10 and 11, codes 97 and 98, and /LastChar
    // 98. Numbering from 10 keeps the streams clear of the font at object 5.
    std::map<unsigned, std::string> objects;
    std::string procs;
    std::string names;
    std::string widths;
    for (std::size_t i = 0; i < procedures.size(); ++i) {
        const unsigned number = 10 + static_cast<unsigned>(i);
        const std::string name = "g" + std::to_string(i);
        procs += "/" + name + " " + std::to_string(number) + " 0 R ";
        names += "/" + name + " ";
        widths += "1000 ";
        objects[number] = StreamBody(procedures[i]);
    }
    objects[5] = "<< /Type /Font /Subtype /Type3 /FontBBox " + bbox +
                 " /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << " + procs +
                 ">> /Encoding << /Type /Encoding /Differences [97 " + names + "] >> /FirstChar 97 /LastChar " +
                 std::to_string(96 + procedures.size()) + " /Widths [" + widths + "] >>";
    // The page content is empty because the tests fetch the font by object number and never draw
    // it.
    return ReaderFile("", "<< /Font << /T3 5 0 R >> >>", objects);
}

// The reader is set through a free function and not through a Font, so each test installs it
// before it asks a font anything.
class Type3GlyphTest : public ::testing::Test {
protected:
    void SetUp() override { InstallType3GlyphReader(); }
};

TEST_F(Type3GlyphTest, MetricsComeFromTheFirstElementsState) {
    // The four procedures take codes 97 to 100, which leaves 101 just past /LastChar.
    const std::string file = Type3File({"500 10 d0 0 0 1 1 re f", "600 0 -10 -20 610 700 d1 0 0 m 1 1 l S",
                                        "0 0 1 1 re f", "400 0 d0"},
                                       "[0 0 1000 1000]");
    PDFDoc doc = OpenFile(file);
    Font font(ObjOf(doc, 5));
    struct Case {
        UInt32 code;
        bool found;
        double wx, wy;
        bool d0;
        // Two opposite corners stand for the whole box. In the d1 row they are its third and sixth
        // operands, -10 and 700; d0 has no box operands, so its rows expect zeros.
        double x1, y2;
    } const cases[] = {
        {97, true, 500, 10, true, 0, 0},
        {98, true, 600, 0, false, -10, 700},
        {99, false, 0, 0, false, 0, 0},  // no d0 or d1
        {100, true, 400, 0, true, 0, 0},  // no element: the state at the end
        {101, false, 0, 0, false, 0, 0},  // no procedure
    };
    for (const Case& c : cases) {
        // No row expects -1, so a width the call reports as found but does not write fails the
        // comparison.
        double wx = -1, wy = -1;
        Rect box;
        bool d0 = false;
        EXPECT_EQ(font.GetType3GlyphMetricsFromDOp(c.code, wx, wy, box, d0), c.found) << c.code;
        if (!c.found) continue;
        EXPECT_EQ(wx, c.wx) << c.code;
        EXPECT_EQ(wy, c.wy) << c.code;
        EXPECT_EQ(d0, c.d0) << c.code;
        EXPECT_EQ(box.x1, c.x1) << c.code;
        EXPECT_EQ(box.y2, c.y2) << c.code;
    }
}

// The first case sets a line width, which paints nothing, so the font still counts as empty. In
// the second, one glyph that fills a rectangle is enough to change the answer, and in the third a
// 10 x 10 box does so although the procedure is silent.
TEST_F(Type3GlyphTest, OnlyEmptyGlyphsNeedAnEmptyBoxAndSilentProcedures) {
    struct Case {
        std::vector<std::string> procedures;
        const char* bbox;
        bool empty;
    } const cases[] = {
        {{"0 0 d0", "500 0 d0 1 w"}, "[0 0 0 0]", true},
        {{"0 0 d0", "500 0 d0 0 0 1 1 re f"}, "[0 0 0 0]", false},
        {{"0 0 d0"}, "[0 0 10 10]", false},
    };
    for (const Case& c : cases) {
        PDFDoc doc = OpenFile(Type3File(c.procedures, c.bbox));
        Font font(ObjOf(doc, 5));
        EXPECT_EQ(font.HasOnlyEmptyGlyphs(), c.empty) << c.procedures.back();
        // The second call on the same Font must repeat the first answer.
        EXPECT_EQ(font.HasOnlyEmptyGlyphs(), c.empty) << "asked again";
    }
}

TEST_F(Type3GlyphTest, WithoutAReaderTheAnswersAreNeutral) {
    Fnt::iType3GlyphReader* installed = Fnt::SetType3GlyphReader(nullptr);
    // With a reader this font has d0 metrics and counts as empty, so both negative answers below
    // can come only from the reader's absence.
    PDFDoc doc = OpenFile(Type3File({"500 0 d0"}, "[0 0 0 0]"));
    Font font(ObjOf(doc, 5));
    double wx = 0, wy = 0;
    Rect box;
    bool d0 = false;
    // These checks are EXPECT and not ASSERT because a fatal failure would return before the
    // reader is put back.
    EXPECT_FALSE(font.GetType3GlyphMetricsFromDOp(97, wx, wy, box, d0));
    EXPECT_FALSE(font.HasOnlyEmptyGlyphs());
    Fnt::SetType3GlyphReader(installed);
    // Not kept: with the reader back the font answers.
    EXPECT_TRUE(font.HasOnlyEmptyGlyphs());
}

TEST_F(Type3GlyphTest, CorpusFontsGiveTheirD1Metrics) {
    const std::filesystem::path dir = kzr::test::CorpusDir();
    const std::filesystem::path path = dir / "pdfjs/simpletype3font.pdf";
    if (!std::filesystem::exists(path)) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PDFDoc doc = OpenFile(bytes);
    SDF::Obj* resources = Page::FindInheritedResources(doc.GetPageIterator().Current().GetSDFObj());
    SDF::Obj* fonts = resources->FindObj(SDF::Name("Font"));
    ASSERT_NE(fonts, nullptr);
    // Takes the first entry of the /Font dictionary whatever its name; the type check that follows
    // stops the test if it is not a Type 3 font.
    Font font(fonts->DictBegin()->second);
    ASSERT_EQ(font.GetType(), Font::e_Type3);
    // Both glyphs: "1000 0 0 0 750 750 d1", as the procedures say.
    for (UInt32 code : {97u, 98u}) {
        double wx = 0, wy = 0;
        Rect box;
        // Starts as the opposite of the expected value, so the call itself has to write false for
        // a d1 glyph.
        bool d0 = true;
        ASSERT_TRUE(font.GetType3GlyphMetricsFromDOp(code, wx, wy, box, d0)) << code;
        EXPECT_EQ(wx, 1000);
        EXPECT_EQ(wy, 0);
        EXPECT_FALSE(d0);
        EXPECT_EQ(box.x2, 750);
        EXPECT_EQ(box.y2, 750);
    }
    EXPECT_FALSE(font.HasOnlyEmptyGlyphs());
}

}  // namespace
}  // namespace kzr::PDF::testing
