// The appearance collector: the recording of an appearance form in layout
// units (framing, fitting, geometry, text strings), the content that makes
// the walk fail, the bounds of nested and looping forms, equal and unequal
// appearance pairs, and which annotations can be compared.
#include "PDF/Annots/AppearanceCollector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Common/BasicContentBuffer.h"
#include "PDF/Annot.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/PDFLimits.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/PdfFixture.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

using PDF::testing::ObjOf;

std::string CollectorStream(const std::string& dict, const std::string& content) {
    return "<< " + dict + " /Length LEN >>\nstream\n" + content + "\nendstream";
}

// Resources every appearance below may use.
constexpr const char* kCollectorResources =
    "/Resources << /Font << /F1 30 0 R >> /XObject << /Im 31 0 R /Fm 40 0 R /Fx 41 0 R >> "
    "/Shading << /Sh 32 0 R >> /ExtGState << /SM 33 0 R /Half 35 0 R >> /Pattern << /P 34 0 R >> >>";

// Object 20 is the appearance form (/BBox as given, the resources above);
// 40 and 41 are forms it may draw; more objects as given.
PDFDoc CollectorDoc(const std::string& form_entries, const std::string& content,
                    const std::map<unsigned, std::string>& extra = {}) {
    std::map<unsigned, std::string> objects = {
        {2, "<< /Type /Pages /Count 0 /Kids [] >>"},
        {10, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /N 20 0 R >> >>"},
        {20, CollectorStream("/Type /XObject /Subtype /Form " + form_entries + " " + kCollectorResources, content)},
        {30, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {31, CollectorStream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                             "/ColorSpace /DeviceGray",
                             "a")},
        {32, "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function << /FunctionType 2 "
             "/Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>"},
        {33, "<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 36 0 R >> >>"},
        {34, CollectorStream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4",
                             "0 0 2 2 re f")},
        {35, "<< /Type /ExtGState /ca 0.5 >>"},
        {36, CollectorStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency >>",
                             "0 0 1 1 re f")},
        {40, CollectorStream("/Type /XObject /Subtype /Form /BBox [0 0 5 5]", "0 0 m 5 5 l S")},
        {41, CollectorStream("/Type /XObject /Subtype /Form /BBox [0 0 5 5]", "0 0 m 5 5 l S")},
    };
    for (const auto& [n, body] : extra) objects[n] = body;
    return PDF::testing::OpenObjects(objects);
}

struct CollectorResult {
    bool ok = false;
    std::string text;
};

CollectorResult CollectForm(AppearanceCollector& collector, SDF::Obj* form, const Rect& rect,
                            const Common::Matrix2D& n = Common::Matrix2D()) {
    ElementReader reader;
    CollectorResult out;
    out.ok = collector.CollectAppearanceItems(form, reader, rect, n);
    out.text = collector.GetContentBuffer().ToText();
    return out;
}

CollectorResult CollectDoc(PDFDoc& doc, const Rect& rect, UInt32 mode = AppearanceCollector::e_record_text) {
    AppearanceCollector collector(mode);
    return CollectForm(collector, ObjOf(doc, 20), rect);
}

class AppearanceCollectorTest : public ::testing::Test {
protected:
    void SetUp() override { Fnt::BuildBase14WidthTables(); }
};

TEST_F(AppearanceCollectorTest, FormAtItsBoxIsFramedAndScaledByForty) {
    PDFDoc doc = CollectorDoc("/BBox [5 5 15 25]", "1 0 0 RG 2 w 5 5 m 15 25 l S");
    const CollectorResult r = CollectDoc(doc, Rect(5, 5, 15, 25));
    ASSERT_TRUE(r.ok);
    // Frame move-to (-40 x1, -40 y1), the stroke: paint flags 2, colour
    // (stroke, DeviceRGB, opacity 1, three components), line style (width
    // 2 * 40, butt cap, miter join, miter limit 10, no dash), the line, and
    // the closing move-to (40 x1, 40 y1).
    EXPECT_EQ(r.text,
              "M -200 -200\n"
              "5: 2\n"
              "6: 1 1 65535 3 65535 0 0\n"
              "7: 80 0 0 1000 0\n"
              "M 200 200\n"
              "L 600 1000\n"
              "M 200 200\n");
}

TEST_F(AppearanceCollectorTest, BoxIsFittedToTheRectangleAndPlacedByTheMatrices) {
    struct Case {
        const char* name;
        const char* form_entries;
        Rect rect;
        Common::Matrix2D n;
        const char* geometry;  // the recording without the paint items
    };
    const Case cases[] = {
        // The box scaled 2 by 4 onto the rectangle.
        {"fit", "/BBox [0 0 10 10]", Rect(0, 0, 20, 40), Common::Matrix2D(), "M 0 0\nM 0 0\nL 800 1600\nM 0 0\n"},
        // /Matrix acts before the layout scale; the turned box is fitted in
        // its turned extent and framed at its new lower left.
        {"quarter turn", "/BBox [0 0 10 20] /Matrix [0 1 -1 0 0 0]", Rect(0, 0, 20, 10), Common::Matrix2D(),
         "M 800 0\nM 0 0\nL -400 400\nM -800 0\n"},
        // N acts between the fit and the form matrix.
        {"placed", "/BBox [0 0 10 10]", Rect(0, 0, 10, 10), Common::Matrix2D(1, 0, 0, 1, 3, 4),
         "M -120 -160\nM 120 160\nL 520 560\nM 120 160\n"},
        // No /BBox: an all-zero box, recorded without a fit.
        {"no box", "", Rect(0, 0, 20, 40), Common::Matrix2D(), "M 0 0\nM 0 0\nL 400 400\nM 0 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = CollectorDoc(c.form_entries, "0 0 m 10 10 l S");
        AppearanceCollector collector(AppearanceCollector::e_record_text);
        const CollectorResult r = CollectForm(collector, ObjOf(doc, 20), c.rect, c.n);
        ASSERT_TRUE(r.ok);
        std::string geometry;
        for (std::size_t at = 0; at < r.text.size();) {
            const std::size_t end = r.text.find('\n', at) + 1;
            const std::string line = r.text.substr(at, end - at);
            if (line[0] == 'M' || line[0] == 'L') geometry += line;
            at = end;
        }
        EXPECT_EQ(geometry, c.geometry);
    }
}

TEST_F(AppearanceCollectorTest, PathsRecordPaintColourStyleAndShape) {
    struct Case {
        const char* content;
        const char* text;
    };
    const Case cases[] = {
        // A rectangle as four corners and a close; fill in gray with its
        // opacity from the ExtGState.
        {"/Half gs 0.5 g 1 2 3 4 re f",
         "5: 1\n6: 0 0 32768 1 32768\nM 40 80\nL 160 80\nL 160 240\nL 40 240\nh\n"},
        // Even-odd fill and stroke of a curve, a dashed line scaled by cm.
        {"2 0 0 2 0 0 cm [1 2] 0.5 d 1 J 0 0 m 1 1 2 2 3 0 c h B*",
         "5: 11\n6: 0 0 65535 1 0\n6: 1 0 65535 1 0\n7: 80 1 0 1000 40 80 160\n"
         "M 0 0\nC 80 80 160 160 240 0\nh\n"},
        // A clip alone records its shape; an unpainted path nothing.
        {"0 0 m 1 0 l 1 1 l W n 0 0 m 2 2 l n", "5: 4\nM 0 0\nL 40 0\nL 40 40\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        PDFDoc doc = CollectorDoc("/BBox [0 0 10 10]", c.content);
        const CollectorResult r = CollectDoc(doc, Rect(0, 0, 10, 10));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.text, std::string("M 0 0\n") + c.text + "M 0 0\n");
    }
}

TEST_F(AppearanceCollectorTest, TextIsRecordedAsOneStringPerRun) {
    PDFDoc doc = CollectorDoc("/BBox [0 0 100 20]",
                              "BT /F1 12 Tf 2 3 Td (Hi) Tj ET BT /F1 12 Tf ET "
                              "2 0 0 2 7 7 cm BT /F1 10 Tf 3 0 0 3 1 1 Tm 2 3 Td (Ho) Tj ET");
    const CollectorResult r = CollectDoc(doc, Rect(0, 0, 100, 20));
    ASSERT_TRUE(r.ok);
    // The bytes, the font name, the size by "%f" and the text matrix, then
    // the start of the run and its em in layout units: (2, 3) * 40 and
    // 12 * 40; for the second run (7 + 2 * (1 + 3 * 2), 7 + 2 * (1 + 3 * 3))
    // * 40 and 10 * 6 * 40. The text object between them draws nothing and
    // records nothing.
    EXPECT_EQ(r.text,
              "M 0 0\n"
              "S HiHelvetica12.000000<1, 0, 0, 1, 0, 0>\n"
              "8: 80 120 480\n"
              "S HoHelvetica10.000000<3, 0, 0, 3, 1, 1>\n"
              "8: 840 1080 2400\n"
              "M 0 0\n");
}

TEST_F(AppearanceCollectorTest, ContentThatCannotBeComparedFailsTheWalk) {
    struct Case {
        const char* name;
        const char* content;
        UInt32 mode;
        bool ok;
    };
    const UInt32 text = AppearanceCollector::e_record_text;
    const Case cases[] = {
        {"paths, q and Q, text", "q 0 0 m 1 1 l S Q BT /F1 9 Tf (a) Tj ET", text, true},
        {"image", "0 0 m 1 1 l S /Im Do", text, false},
        {"inline image", "BI /W 1 /H 1 /BPC 8 /CS /G ID a EI", text, false},
        {"shading", "/Sh sh", text, false},
        {"soft mask on a path", "/SM gs 0 0 1 1 re f", text, false},
        {"soft mask on text", "/SM gs BT /F1 9 Tf (a) Tj ET", text, false},
        {"pattern fill", "/Pattern cs /P scn 0 0 1 1 re f", text, false},
        {"visible text, text not recorded", "BT /F1 9 Tf (a) Tj ET", 0, false},
        {"invisible text, text not recorded", "BT /F1 9 Tf 3 Tr (a) Tj ET", 0, true},
        {"empty text, text not recorded", "BT /F1 9 Tf () Tj ET", 0, true},
        {"coordinate beyond 32 bits", "0 0 m 100000000000.0 0 l S", text, false},
        {"line width beyond 32 bits", "100000000000.0 w 0 0 m 1 0 l S", text, false},
        {"text placed beyond 32 bits", "BT /F1 9 Tf 100000000000.0 0 Td (a) Tj ET", text, false},
        {"text without a font", "BT (a) Tj ET", text, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = CollectorDoc("/BBox [0 0 10 10]", c.content);
        EXPECT_EQ(CollectDoc(doc, Rect(0, 0, 10, 10), c.mode).ok, c.ok);
    }
}

TEST_F(AppearanceCollectorTest, NestedFormsMustStayAxisParallel) {
    struct Case {
        const char* name;
        const char* nested;  // object 40
        const char* content;
        bool ok;
        UInt32 inner_boxes;  // the box list seen from inside the nested form
    };
    const Case cases[] = {
        {"upright", "/BBox [0 0 5 5]", "/Fm Do", true, 2},
        {"quarter turn by cm", "/BBox [0 0 5 5]", "0 1 -1 0 0 0 cm /Fm Do", true, 2},
        {"quarter turn by /Matrix", "/BBox [0 0 5 5] /Matrix [0 -1 1 0 0 0]", "/Fm Do", true, 2},
        {"45 degrees", "/BBox [0 0 5 5]", "0.7071 0.7071 -0.7071 0.7071 0 0 cm /Fm Do", false, 0},
        {"skewed", "/BBox [0 0 5 5]", "1 0 1 1 0 0 cm /Fm Do", false, 0},
        {"no box", "", "0.7071 0.7071 -0.7071 0.7071 0 0 cm /Fm Do", true, 1},
        {"transparency group with content", "/BBox [0 0 5 5] /Group << /S /Transparency >>", "/Fm Do", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = CollectorDoc("/BBox [0 0 10 10]", c.content,
                                  {{40, CollectorStream(std::string("/Type /XObject /Subtype /Form ") + c.nested,
                                                        "0 0 m 5 5 l S")}});
        AppearanceCollector collector(AppearanceCollector::e_record_text);
        // The stroke colour of the nested form's line passes the converter
        // while the nested level is open: a probe of the lists there.
        struct Probe final : iAppearanceColorConverter {
            const AppearanceCollector* collector = nullptr;
            mutable UInt32 boxes = 0;
            Common::ColorComponents ConvertColor(const Common::ColorComponents& color) const override {
                boxes = collector->GetBoxList().size();
                EXPECT_EQ(collector->GetLevelStack().size(), 1u);
                return color;
            }
        } probe;
        probe.collector = &collector;
        collector.SetColorConverter(&probe);
        const CollectorResult r = CollectForm(collector, ObjOf(doc, 20), Rect(0, 0, 10, 10));
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(probe.boxes, c.inner_boxes);
        // The nested form's box and level are gone once it ends; the
        // appearance's own box stays.
        EXPECT_EQ(collector.GetBoxList().size(), 1u);
        EXPECT_EQ(collector.GetLevelStack().size(), 0u);
    }

    // An empty transparency group is walked.
    PDFDoc doc = CollectorDoc("/BBox [0 0 10 10]", "/Fm Do",
                              {{40, CollectorStream("/Type /XObject /Subtype /Form /BBox [0 0 5 5] "
                                                    "/Group << /S /Transparency >>",
                                                    "")}});
    EXPECT_TRUE(CollectDoc(doc, Rect(0, 0, 10, 10)).ok);
}

TEST_F(AppearanceCollectorTest, NestedFormIsRecordedInPlace) {
    PDFDoc doc = CollectorDoc("/BBox [0 0 10 10]", "2 0 0 2 1 1 cm /Fm Do");
    const CollectorResult r = CollectDoc(doc, Rect(0, 0, 10, 10));
    ASSERT_TRUE(r.ok);
    EXPECT_NE(r.text.find("M 40 40\nL 440 440\n"), std::string::npos) << r.text;
}

TEST_F(AppearanceCollectorTest, LoopsAndExplosionsOfFormsAreBounded) {
    // A form that draws itself, directly and through another: the reader
    // skips the drawing of a form that is open, so each is recorded once.
    const std::string self = CollectorStream("/Type /XObject /Subtype /Form /BBox [0 0 5 5] "
                                             "/Resources << /XObject << /Fm 40 0 R >> >>",
                                             "0 0 m 1 1 l S /Fm Do");
    const std::string to_40 = CollectorStream("/Type /XObject /Subtype /Form /BBox [0 0 5 5] "
                                              "/Resources << /XObject << /Fm 40 0 R >> >>",
                                              "0 0 m 2 2 l S /Fm Do");
    const std::string to_41 = CollectorStream("/Type /XObject /Subtype /Form /BBox [0 0 5 5] "
                                              "/Resources << /XObject << /Fm 41 0 R >> >>",
                                              "0 0 m 1 1 l S /Fm Do");
    for (const auto& objects : {std::map<unsigned, std::string>{{40, self}},
                                std::map<unsigned, std::string>{{40, to_41}, {41, to_40}}}) {
        PDFDoc doc = CollectorDoc("/BBox [0 0 10 10]", "/Fm Do", objects);
        AppearanceCollector collector(AppearanceCollector::e_record_text);
        const CollectorResult r = CollectForm(collector, ObjOf(doc, 20), Rect(0, 0, 10, 10));
        EXPECT_TRUE(r.ok);
        const std::size_t first = r.text.find("L 40 40\n");
        ASSERT_NE(first, std::string::npos) << r.text;
        EXPECT_EQ(r.text.find("L 40 40\n", first + 1), std::string::npos) << r.text;
        EXPECT_EQ(collector.GetLevelStack().size(), 0u);
    }
    // A chain deeper than the form depth bound, each link drawn once.
    {
        std::map<unsigned, std::string> chain;
        const unsigned depth = kMaxAppearanceFormDepth + 4;
        for (unsigned k = 0; k < depth; ++k) {
            const std::string next = k + 1 < depth ? std::to_string(100 + k + 1) : std::to_string(100 + k);
            chain[100 + k] = CollectorStream("/Type /XObject /Subtype /Form /BBox [0 0 5 5] "
                                             "/Resources << /XObject << /Fm " + next + " 0 R >> >>",
                                             k + 1 < depth ? "/Fm Do" : "0 0 m 1 1 l S");
        }
        chain[40] = chain[100];
        PDFDoc doc = CollectorDoc("/BBox [0 0 10 10]", "/Fm Do", chain);
        EXPECT_FALSE(CollectDoc(doc, Rect(0, 0, 10, 10)).ok);
    }
    // Forms that draw the next one twice, level after level: 2^levels
    // leaves from a small file. Twenty levels pass the bound of form
    // entries; twelve levels over leaves of 200 paths pass the element
    // bound first.
    struct Tree {
        unsigned levels;
        int leaf_paths;
    };
    for (const Tree tree_case : {Tree{20, 1}, Tree{12, 200}}) {
        SCOPED_TRACE(tree_case.levels);
        std::string leaf;
        for (int k = 0; k < tree_case.leaf_paths; ++k) leaf += "0 0 m 1 1 l S\n";
        std::map<unsigned, std::string> tree;
        for (unsigned k = 0; k < tree_case.levels; ++k) {
            const bool is_leaf = k + 1 == tree_case.levels;
            tree[100 + k] = CollectorStream("/Type /XObject /Subtype /Form /BBox [0 0 5 5] "
                                            "/Resources << /XObject << /Fm " + std::to_string(100 + k + 1) +
                                                " 0 R >> >>",
                                            is_leaf ? leaf : "/Fm Do /Fm Do");
        }
        tree[40] = tree[100];
        PDFDoc doc = CollectorDoc("/BBox [0 0 10 10]", "/Fm Do", tree);
        AppearanceCollector collector(AppearanceCollector::e_record_text);
        EXPECT_FALSE(CollectForm(collector, ObjOf(doc, 20), Rect(0, 0, 10, 10)).ok);
        EXPECT_LE(collector.GetWalkCount(), kMaxAppearanceScanElements + 1);
        EXPECT_LE(collector.GetContentBuffer().GetWordCount(), kMaxAppearanceRecordWords);
        EXPECT_EQ(collector.GetLevelStack().size(), 0u);
    }
}

TEST_F(AppearanceCollectorTest, EqualAndUnequalAppearancePairs) {
    const char* base = "1 0 0 RG 0 0 m 10 10 l S BT /F1 12 Tf 1 1 Td (A) Tj ET";
    struct Case {
        const char* name;
        const char* other;
        bool equal;
    };
    const Case cases[] = {
        {"same content", base, true},
        {"same shape written otherwise", "1 0 0 RG 0.0 0 m 10.000 10 l S BT /F1 12 Tf 1 1 Td (A) Tj ET", true},
        {"below the layout unit", "1 0 0 RG 0 0 m 10.001 10 l S BT /F1 12 Tf 1 1 Td (A) Tj ET", true},
        {"font size", "1 0 0 RG 0 0 m 10 10 l S BT /F1 13 Tf 1 1 Td (A) Tj ET", false},
        {"text", "1 0 0 RG 0 0 m 10 10 l S BT /F1 12 Tf 1 1 Td (B) Tj ET", false},
        {"text position", "1 0 0 RG 0 0 m 10 10 l S BT /F1 12 Tf 1 2 Td (A) Tj ET", false},
        {"colour", "0 0 1 RG 0 0 m 10 10 l S BT /F1 12 Tf 1 1 Td (A) Tj ET", false},
        {"line width", "1 0 0 RG 3 w 0 0 m 10 10 l S BT /F1 12 Tf 1 1 Td (A) Tj ET", false},
        {"fill instead of stroke", "1 0 0 rg 0 0 m 10 10 l f BT /F1 12 Tf 1 1 Td (A) Tj ET", false},
        {"geometry", "1 0 0 RG 0 0 m 10 9 l S BT /F1 12 Tf 1 1 Td (A) Tj ET", false},
    };
    PDFDoc first = CollectorDoc("/BBox [0 0 10 10]", base);
    AppearanceCollector a(AppearanceCollector::e_record_text);
    ASSERT_TRUE(CollectForm(a, ObjOf(first, 20), Rect(0, 0, 10, 10)).ok);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Another document: object addresses differ, the recording must not.
        PDFDoc second = CollectorDoc("/BBox [0 0 10 10]", c.other);
        AppearanceCollector b(AppearanceCollector::e_record_text);
        ASSERT_TRUE(CollectForm(b, ObjOf(second, 20), Rect(0, 0, 10, 10)).ok);
        EXPECT_EQ(a.GetContentBuffer() == b.GetContentBuffer(), c.equal);
    }
}

TEST_F(AppearanceCollectorTest, FormsThatCannotBeUsed) {
    struct Case {
        const char* name;
        std::string object20;
    };
    const Case cases[] = {
        {"dictionary", "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>"},
        {"short box", CollectorStream("/BBox [0 0 10]", "0 0 m 1 1 l S")},
        {"box of names", CollectorStream("/BBox [/a /b /c /d]", "0 0 m 1 1 l S")},
        {"short matrix", CollectorStream("/BBox [0 0 10 10] /Matrix [1 0 0]", "0 0 m 1 1 l S")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = CollectorDoc("", "", {{20, c.object20}});
        AppearanceCollector collector(AppearanceCollector::e_record_text);
        ElementReader reader;
        EXPECT_FALSE(collector.CollectAppearanceItems(ObjOf(doc, 20), reader, Rect(0, 0, 10, 10),
                                                      Common::Matrix2D()));
        EXPECT_TRUE(collector.GetContentBuffer().IsEmpty());
        EXPECT_EQ(collector.GetBoxList().size(), 0u);
        // Nothing was left open on the reader.
        EXPECT_EQ(reader.Next(), nullptr);
    }
    AppearanceCollector collector(AppearanceCollector::e_record_text);
    ElementReader reader;
    EXPECT_FALSE(collector.CollectAppearanceItems(nullptr, reader, Rect(0, 0, 1, 1), Common::Matrix2D()));
}

TEST_F(AppearanceCollectorTest, ResetKeepsOnlyTheBoxList) {
    PDFDoc doc = CollectorDoc("/BBox [0 0 10 10]", "q 0 0 m 1 1 l S");
    AppearanceCollector collector(AppearanceCollector::e_record_text);
    ASSERT_TRUE(CollectForm(collector, ObjOf(doc, 20), Rect(0, 0, 10, 10)).ok);
    ASSERT_TRUE(CollectForm(collector, ObjOf(doc, 20), Rect(0, 0, 10, 10)).ok);
    EXPECT_EQ(collector.GetLevelCount(), 2);
    EXPECT_GT(collector.GetWalkCount(), 0u);
    ASSERT_EQ(collector.GetBoxList().size(), 2u);
    EXPECT_EQ(collector.GetBoxList()[0], (IntRect{0, 0, 400, 400}));

    collector.Reset();
    EXPECT_EQ(collector.GetLevelCount(), 0);
    EXPECT_EQ(collector.GetWalkCount(), 0u);
    EXPECT_TRUE(collector.GetContentBuffer().IsEmpty());
    EXPECT_EQ(collector.GetBoxList().size(), 2u);
}

TEST_F(AppearanceCollectorTest, ColoursPassTheConverter) {
    struct Inverter final : iAppearanceColorConverter {
        Common::ColorComponents ConvertColor(const Common::ColorComponents& c) const override {
            return Common::ColorComponents(1 - c[0], 1 - c[1], 1 - c[2], 1 - c[3]);
        }
    } inverter;
    PDFDoc doc = CollectorDoc("/BBox [0 0 10 10]", "0.25 g 0 0 1 1 re f");
    AppearanceCollector collector(AppearanceCollector::e_record_text);
    collector.SetColorConverter(&inverter);
    const CollectorResult r = CollectForm(collector, ObjOf(doc, 20), Rect(0, 0, 10, 10));
    ASSERT_TRUE(r.ok);
    EXPECT_NE(r.text.find("6: 0 0 65535 1 49151\n"), std::string::npos) << r.text;
}

// The geometry of a page's paths as `mutool draw -F trace` lists it: each
// point placed by the path's transform, turned back from the trace's
// downward y (page height 10) into page space, times 40 and rounded, in
// the recording's "M", "L", "C" and "h" lines.
std::string CollectorMutoolGeometry(const std::string& trace) {
    std::string out;
    Common::Matrix2D m;
    const std::regex transform("transform=\"([^\"]*)\"");
    const std::regex number("(x|y)[123]?=\"([^\"]*)\"");
    std::istringstream lines(trace);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch found;
        if (std::regex_search(line, found, transform)) {
            std::istringstream values(found[1].str());
            values >> m.a >> m.b >> m.c >> m.d >> m.h >> m.v;
            continue;
        }
        const bool move = line.find("<moveto") != std::string::npos;
        const bool to = line.find("<lineto") != std::string::npos;
        const bool curve = line.find("<curveto") != std::string::npos;
        if (line.find("<closepath") != std::string::npos) out += "h\n";
        if (!move && !to && !curve) continue;
        out += move ? "M" : to ? "L" : "C";
        std::vector<double> xy;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), number); it != std::sregex_iterator(); ++it) {
            xy.push_back(std::stod((*it)[2].str()));
        }
        for (std::size_t k = 0; k + 1 < xy.size(); k += 2) {
            double x = xy[k], y = xy[k + 1];
            m.Mult(x, y);
            out += " " + std::to_string(std::lround(x * 40)) + " " + std::to_string(std::lround((10 - y) * 40));
        }
        out += "\n";
    }
    return out;
}

TEST_F(AppearanceCollectorTest, GeometryAgreesWithMutoolTrace) {
    KZR_REQUIRE_TOOL("mutool");
    const char* contents[] = {
        "2 0 0 2 1 1 cm 1 0 0 RG 0 0 m 3 1 l 2 2 3 3 4 1 c h S 1 2 3 4 re f",
        "0 1 -1 0 9 0 cm 0.5 0.25 m 7.125 3 l 2 0.5 1 3 re f 0 0 1 rg 4 4 m 6 9 5 1 2 2 c f",
        "q 1 0 0.5 1 0 0 cm 1 1 m 5 1 l 5 5 l h S Q 0.8 0 0 0.8 1 1 cm 0 0 8 8 re S",
    };
    for (const char* content : contents) {
        SCOPED_TRACE(content);
        SDF::testing::PdfFixture pdf;
        pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
        pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>");
        pdf.Obj(4, CollectorStream("", content));
        pdf.Obj(5, CollectorStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", content));
        const std::string bytes = pdf.Build("/Root 1 0 R");
        support::ScratchDir dir;
        const std::string path = dir.Write("page.pdf", bytes);
        const support::CommandResult traced = support::RunCommand(
            {"timeout", "120", "mutool", "draw", "-F", "trace", "-o", "-", path, "1"}, support::ErrorOutput::e_discard);
        ASSERT_EQ(traced.status, 0);

        PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
        AppearanceCollector collector(AppearanceCollector::e_record_text);
        const CollectorResult r = CollectForm(collector, ObjOf(doc, 5), Rect(0, 0, 10, 10));
        ASSERT_TRUE(r.ok);
        std::string geometry;
        std::istringstream lines(r.text);
        std::string line;
        while (std::getline(lines, line)) {
            if (line[0] == 'L' || line[0] == 'C' || line == "h" || line[0] == 'M') geometry += line + "\n";
        }
        // Without the two framing move-tos, both at the origin here.
        ASSERT_EQ(geometry.rfind("M 0 0\n", 0), 0u);
        geometry = geometry.substr(6, geometry.size() - 12);
        EXPECT_EQ(geometry, CollectorMutoolGeometry(traced.output));
    }
}

TEST(AppearanceCollectorFitTest, FitScaleAndIntegerBoxes) {
    const Common::Matrix2D l(40, 0, 0, 40, 0, 0);
    EXPECT_EQ(FitFormBoxScale(l, Rect(0, 0, 10, 10), l, Rect(0, 0, 20, 5)), std::make_pair(2.0, 0.5));
    // A box turned a quarter is measured in its turned extent.
    const Common::Matrix2D turned = l * Common::Matrix2D(0, 1, -1, 0, 0, 0);
    EXPECT_EQ(FitFormBoxScale(turned, Rect(0, 0, 10, 20), l, Rect(0, 0, 20, 10)), std::make_pair(1.0, 1.0));

    struct Case {
        Rect rect;
        bool ok;
        IntRect out;
    };
    const Case cases[] = {
        {Rect(0.5, -0.5, 2.25, 3), true, IntRect{0, -1, 3, 4}},
        {Rect(3, 4, 1, 2), true, IntRect{1, 2, 2, 2}},
        {Rect(0, 0, 3e9, 1), false, IntRect{}},
        {Rect(-2e9, 0, 2e9, 1), false, IntRect{}},
        {Rect(0, 0, std::numeric_limits<double>::quiet_NaN(), 1), false, IntRect{}},
    };
    for (const Case& c : cases) {
        IntRect out;
        EXPECT_EQ(ToIntRect(c.rect, out), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.out);
        }
    }
}

TEST(AppearanceCollectorComparableTest, KindsFlagsAndAppearanceObjects) {
    struct Case {
        const char* annot;
        const char* appearance;  // object 20
        bool mode0;
        bool mode2;
    };
    const std::string form = CollectorStream("/Subtype /Form /BBox [0 0 1 1]", "");
    const Case cases[] = {
        {"/Subtype /Square", "", true, true},
        {"/Subtype /Line", "", true, true},
        {"/Subtype /Ink", "", true, true},
        {"/Subtype /Widget", "", true, true},
        {"/Subtype /StrikeOut", "", true, true},
        {"/Subtype /Caret", "", true, true},
        {"/Subtype /Squiggly", "", false, false},
        {"/Subtype /FreeText", "", false, false},
        {"/Subtype /Stamp", "", false, false},
        {"/Subtype /Text", "", false, false},
        {"/Subtype /Square /F 2", "", false, true},
        {"/Subtype /Square /F 1", "", false, true},
        {"/Subtype /Square /F 8", "", false, true},
        {"/Subtype /Square /F 16", "", false, true},
        {"/Subtype /Square /F 4", "", true, true},
        {"/Subtype /Square", "<< /Subtype /Form >>", false, false},
        {"/Subtype /Square", "null", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.annot) + " " + c.appearance);
        PDFDoc doc = PDF::testing::OpenObjects(
            {{2, "<< /Type /Pages /Count 0 /Kids [] >>"},
             {10, std::string("<< /Type /Annot /Rect [0 0 1 1] ") + c.annot + " >>"},
             {20, *c.appearance ? std::string(c.appearance) : form}});
        const Annot annot(ObjOf(doc, 10));
        SDF::Obj* appearance = ObjOf(doc, 20);
        EXPECT_EQ(AppearanceCollector(0).IsComparable(annot, appearance), c.mode0);
        EXPECT_EQ(AppearanceCollector(AppearanceCollector::e_record_text).IsComparable(annot, appearance), c.mode2);
    }
    PDFDoc doc = CollectorDoc("/BBox [0 0 1 1]", "");
    EXPECT_FALSE(AppearanceCollector(2).IsComparable(Annot(ObjOf(doc, 10)), nullptr));
}

}  // namespace
}  // namespace kzr::PDF
