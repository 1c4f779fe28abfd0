// The end of a laid-out page's structure: open elements closed, rectangles
// reported through the serializer, debug boxes drawn as squares, the
// record emptied.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/JsonDom.h"
#include "Common/JsonSerializer.h"
#include "PDF/Annot.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/Layout/PageStructure.h"
#include "PDF/PDFTestUtil.h"
#include "PDF/Page.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

using SDF::Name;
using SDF::Obj;

// Page 3, 792 points high, with no annotations.
PDFDoc StructPageDoc() {
    // The page has no MediaBox of its own and inherits the one on the Pages node. The tests still
    // hand the height to the stream through SetPageHeight, since that is the value the rectangles
    // are turned over with.
    return testing::OpenObjects({{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] /MediaBox [0 0 612 792] >>"},
                                 {3, "<< /Type /Page /Parent 2 0 R >>"}});
}

// A null or non-array object gives an empty vector, so a missing "C" or "Rect" entry shows up as a
// failed comparison instead of a null dereference.
std::vector<double> StructNumbers(Obj* array) {
    std::vector<double> out;
    if (!array || !array->IsArray()) return out;
    for (UInt32 i = 0; i < array->Size(); ++i) out.push_back(array->GetAt(i)->GetNumber());
    return out;
}

// Lengths are in layout units of 1/40 point, and top counts downwards from the upper page edge.
// With a height of 792, left 80 becomes x = 2 and top 80 becomes y = 792 - 2 = 790.
StructRect StructAt(Int32 left, Int32 top, Int32 width, Int32 height, bool debug) {
    StructRect r;
    r.left = left;
    r.top = top;
    r.width = width;
    r.height = height;
    r.debug = debug;
    return r;
}

// A parsed text, freed with the holder.
struct StructJson {
    explicit StructJson(StringRef text) : dom(JsonDom::Parse(text)) {}
    ~StructJson() { dom.Free(); }
    // Copying is ruled out because two holders of one DOM would both call Free on it.
    StructJson(const StructJson&) = delete;
    StructJson& operator=(const StructJson&) = delete;
    JsonDom dom;
};

struct DebugBoxCase {
    const char* id;
    bool debug;
    // Kept apart from debug, because the flag alone is not enough: "paragraph_7" has it set and
    // still gets no box.
    bool boxed;
    std::vector<double> color;  // of a box
    double grow;                // of a box
};

// Each id alone on a page: 80 units (2 pt) from the left and top, 400 by
// 200 units (10 by 5 pt), so the element covers 2 785 12 790.
class DebugBoxes : public ::testing::TestWithParam<DebugBoxCase> {};

TEST_P(DebugBoxes, DrawnByIdentifier) {
    const DebugBoxCase& c = GetParam();
    PDFDoc doc = StructPageDoc();
    Obj* page = testing::ObjOf(doc, 3);
    FlowToPDFStream stream;  // no serializer: boxes come all the same
    stream.SetPageHeight(792);
    stream.RecordStructRect(c.id, StructAt(80, 80, 400, 200, c.debug));
    stream.FinishPage(Page(page));

    Obj* annots = page->FindObj(Name("Annots"));
    if (!c.boxed) {
        // Both a page without "Annots" and one with an empty array pass, so the test does not fix
        // whether the array is created when no box is drawn.
        EXPECT_TRUE(!annots || annots->Size() == 0);
        return;
    }
    ASSERT_TRUE(annots && annots->IsArray());
    ASSERT_EQ(annots->Size(), 1u);
    Annot box(annots->GetAt(0));
    EXPECT_EQ(box.GetType(), Annot::e_Square);
    EXPECT_EQ(StructNumbers(box.GetSDFObj()->FindObj(Name("C"))), c.color);
    // The box is the element's rectangle pushed out by grow on all four sides. For a table, 2 785
    // 12 790 with grow 2 becomes 0 783 14 792; for a cell, grow 1 gives 1 784 13 791.
    const double g = c.grow;
    EXPECT_EQ(StructNumbers(box.GetSDFObj()->FindObj(Name("Rect"))),
              (std::vector<double>{2 - g, 785 - g, 12 + g, 790 + g}));
    // The border is 2 wide for tables and cells alike, although their rectangles grow by different
    // amounts.
    const BorderStyle border = box.GetBorderStyle();
    EXPECT_EQ(border.m_style, BorderStyle::e_solid);
    EXPECT_EQ(border.m_width, 2.0);
    EXPECT_TRUE(border.m_dash.empty());
    EXPECT_TRUE(stream.GetPageStructure().empty());
}

const std::vector<double> kStructRed = {1, 0, 0};
const std::vector<double> kStructGreen = {0, 1, 0};

// An identifier counts as a table only if it begins with "table", in lower case, while "cell" is
// also found further in and wins over the table prefix. So "table_3_cell_1" is red with grow 1,
// not green with grow 2. The last two cases show that a matching name without the debug flag draws
// nothing.
INSTANTIATE_TEST_SUITE_P(
    PageStructure, DebugBoxes,
    ::testing::Values(DebugBoxCase{"table_3", true, true, kStructGreen, 2},
                      DebugBoxCase{"row2_cell_5", true, true, kStructRed, 1},
                      // a cell of a table is a cell
                      DebugBoxCase{"table_3_cell_1", true, true, kStructRed, 1},
                      DebugBoxCase{"paragraph_7", true, false, {}, 0},
                      // only at the start
                      DebugBoxCase{"my_table", true, false, {}, 0},
                      DebugBoxCase{"Table_1", true, false, {}, 0},
                      DebugBoxCase{"table_3", false, false, {}, 0},
                      DebugBoxCase{"cell_1", false, false, {}, 0}));

// qpdf reads the saved boxes as squares of the page, with their colours,
// rectangles and borders.
TEST(PageStructure, QpdfReadsTheDebugBoxes) {
    KZR_REQUIRE_TOOL("qpdf");
    PDFDoc doc = StructPageDoc();
    FlowToPDFStream stream;
    stream.SetPageHeight(792);
    stream.RecordStructRect("table_1", StructAt(80, 80, 400, 200, true));
    // The cell covers 2 787.5 7 790 before growing, so its box is expected at 1 786.5 8 791. The
    // paragraph recorded after it has the flag set too, but must add no third line to the listing.
    stream.RecordStructRect("table_1_cell_1", StructAt(80, 80, 200, 100, true));
    stream.RecordStructRect("paragraph_1", StructAt(80, 80, 200, 100, true));
    stream.FinishPage(Page(testing::ObjOf(doc, 3)));

    support::ScratchDir dir;
    const std::string path = dir.Write("boxes.pdf", SDF::test::SaveToString(*doc.GetSDFDoc(), 0));
    EXPECT_EQ(SDF::test::QpdfCheck(path), "");
    // The script follows every value that is a string ending in " R" into qpdf's object table, so
    // the check holds whether the annotations and their entries are saved directly or as indirect
    // objects. "%g" drops trailing zeros, which is why 792 and 786.5 appear in that form. The last
    // word printed says whether the annotation's "/P" points back at the page that lists it.
    const support::CommandResult listed = support::RunCommand(
        {support::Python(), "-c",
         "import json,subprocess,sys\n"
         "j=json.loads(subprocess.run(['qpdf','--json','--json-key=pages','--json-key=qpdf',sys.argv[1]],"
         "capture_output=True,check=True).stdout)\n"
         "objs=j['qpdf'][1]\n"
         "val=lambda v: objs['obj:'+v]['value'] if isinstance(v,str) and v.endswith(' R') else v\n"
         "ref=j['pages'][0]['object']\n"
         "n=lambda a: ' '.join('%g'%x for x in val(a))\n"
         "for a in val(val(objs['obj:'+ref]['value'])['/Annots']):\n"
         "  d=val(a)\n"
         "  print(d['/Subtype'], n(d['/C']), n(d['/Rect']), '%g'%val(d['/BS'])['/W'], d['/P']==ref)\n",
         path},
        support::ErrorOutput::e_discard);
    // Map order: table_1 before table_1_cell_1.
    EXPECT_EQ(support::OutputLines(listed.output),
              (std::vector<std::string>{"/Square 0 1 0 0 783 14 792 2 True", "/Square 1 0 0 1 786.5 8 791 2 True"}))
        << listed.output;
}

// The rectangles of two pages through a JSON serializer, read back with
// the JSON DOM.
TEST(PageStructure, ReportsRectanglesPerPage) {
    PDFDoc doc = StructPageDoc();
    Page page(testing::ObjOf(doc, 3));
    JsonSerializer json(false, false, true);
    FlowToPDFStream stream;
    stream.SetSerializer(&json);
    stream.SetPageHeight(792);
    // 400 units from the top, 80 high: 10 to 12 points below the top.
    stream.RecordStructRect("para_b", StructAt(40, 400, 120, 80, false));
    // Recorded second but expected first, as the report follows the order of the identifiers and
    // not of the calls. 24480 units are 612 points, the full page width, and 40 units are 1 point,
    // giving 0 791 612 792.
    stream.RecordStructRect("para_a", StructAt(0, 0, 24480, 40, false));
    stream.FinishPage(page);
    // The same page object is finished again under another height. The expected top of 100 shows
    // that the conversion goes by SetPageHeight and not by the page's MediaBox, which is still 792
    // high.
    stream.SetPageHeight(100);
    // A negative left is kept, not clipped: -40 units become x = -1, and the right edge is (-40 +
    // 80) / 40 = 1. The 4000 units of height are 100 points, so the bottom lands on 0.
    stream.RecordStructRect("table_1", StructAt(-40, 0, 80, 4000, true));
    stream.FinishPage(page);
    stream.FinishPage(page);  // nothing recorded: nothing reported

    StructJson parsed(json.GetJsonText());
    const JsonDom& dom = parsed.dom;
    ASSERT_FALSE(dom.HasParseError()) << json.GetJsonText().ToString();
    ASSERT_TRUE(dom.IsObject());
    std::vector<std::string> pages;
    for (StringRef name : dom.GetMemberNames()) pages.push_back(name.ToString());
    EXPECT_EQ(pages, (std::vector<std::string>{"0", "1"}));

    struct Expected {
        const char* id;
        std::vector<double> rect;
    };
    const std::vector<std::vector<Expected>> expected = {
        {{"para_a", {0, 791, 612, 792}}, {"para_b", {1, 780, 4, 782}}},
        {{"table_1", {-1, 0, 1, 100}}},
    };
    for (UInt32 p = 0; p < expected.size(); ++p) {
        JsonTypedValue list;
        ASSERT_EQ(dom.GetMember(std::to_string(p), list), kJsonArray);
        // The inner JsonDom objects are built from values of the parsed text and are not freed
        // here; the holder makes the one call to Free, so it has to outlive them.
        const JsonDom entries(list.m_value);
        // This has to stop the test on a mismatch, because the loop below indexes expected[p] by
        // the number of entries actually reported.
        ASSERT_EQ(entries.Size(), expected[p].size());
        for (UInt32 i = 0; i < entries.Size(); ++i) {
            JsonTypedValue item;
            ASSERT_EQ(entries.GetElement(i, item), kJsonObject);
            const JsonDom entry(item.m_value);
            EXPECT_EQ(entry.Size(), 2u);
            StringRef id;
            ASSERT_TRUE(entry.GetStringMember("StructureID", id));
            EXPECT_EQ(id.ToString(), expected[p][i].id);
            JsonTypedValue rect;
            ASSERT_EQ(entry.GetMember("Rect", rect), kJsonArray);
            const JsonDom coords(rect.m_value);
            std::vector<double> numbers;
            for (UInt32 k = 0; k < coords.Size(); ++k) {
                JsonTypedValue n;
                ASSERT_EQ(coords.GetElement(k, n), kJsonNumber);
                numbers.push_back(n.m_number);
            }
            // The reported rectangle is the element's own, without the growth of a debug box:
            // table_1 was recorded with the flag set and is still listed as -1 0 1 100.
            EXPECT_EQ(numbers, expected[p][i].rect) << expected[p][i].id;
        }
    }
    // The counter moves on with each FinishPage, including the one that had nothing to report, so
    // three calls give 3 while the report has just the members "0" and "1".
    EXPECT_EQ(stream.GetPageCounter(), 3u);
    // Of the three recorded rectangles only table_1 asked for a debug box, and finishing the page
    // again without a record adds no second one.
    EXPECT_EQ(Page::GetNumAnnots(page.GetSDFObj()), 1);
}

// Coordinates at the ends of the 32-bit range are summed without overflow.
TEST(PageStructure, RectangleOfExtremeUnits) {
    const Int32 big = std::numeric_limits<Int32>::max();
    // left + width is 4294967294, about twice what an Int32 holds, so the sum has to be formed in
    // a wider type before scaling. With a page height of 0 the y values are simply the negated
    // distances from the top.
    const Rect r = StructRectOnPage(StructAt(big, big, big, big, false), 0);
    EXPECT_DOUBLE_EQ(r.x1, big * 0.025);
    EXPECT_DOUBLE_EQ(r.x2, 2.0 * big * 0.025);
    EXPECT_DOUBLE_EQ(r.y1, -2.0 * big * 0.025);
    EXPECT_DOUBLE_EQ(r.y2, -(big * 0.025));
}

// A page outside any document, or no page at all: no report, no box, but
// the elements are closed and the record does not reach the next page.
TEST(PageStructure, PageWithoutDocument) {
    // No document owns this dictionary, so the unique_ptr has to free it.
    std::unique_ptr<Obj> loose(new SDF::Dict());
    SDF::PutName(*loose, "Type", "Page");
    JsonSerializer json(false, false, true);
    FlowToPDFStream stream;
    stream.SetSerializer(&json);
    stream.SetPageHeight(792);
    for (Obj* page : {loose.get(), static_cast<Obj*>(nullptr)}) {
        // Nothing ends this element explicitly; FinishPage has to close it even when the page
        // cannot be used, or it would still be open on the next round.
        stream.BeginStructElement("Table");
        stream.RecordStructRect("table_1", StructAt(0, 0, 40, 40, true));
        stream.FinishPage(Page(page));
        EXPECT_TRUE(stream.GetOpenStructElements().empty());
        EXPECT_TRUE(stream.GetPageStructure().empty());
    }
    EXPECT_EQ(loose->FindObj(Name("Annots")), nullptr);

    PDFDoc doc = StructPageDoc();
    Page page(testing::ObjOf(doc, 3));
    // Two pages were finished above without a report, yet both were counted, so this one is listed
    // under "2". A single entry in its list shows that neither table_1 was carried over.
    stream.RecordStructRect("para_1", StructAt(0, 0, 40, 40, false));
    stream.FinishPage(page);
    StructJson parsed(json.GetJsonText());
    const JsonDom& dom = parsed.dom;
    ASSERT_FALSE(dom.HasParseError());
    std::vector<std::string> pages;
    for (StringRef name : dom.GetMemberNames()) pages.push_back(name.ToString());
    EXPECT_EQ(pages, (std::vector<std::string>{"2"}));
    JsonTypedValue list;
    ASSERT_EQ(dom.GetMember("2", list), kJsonArray);
    EXPECT_EQ(JsonDom(list.m_value).Size(), 1u);
}

struct EndElementCase {
    const char* what;
    // Outermost first, in the order in which the elements are begun; left_open uses the same
    // order.
    std::vector<const char*> open;
    const char* end;
    bool closed;
    std::vector<std::string> left_open;
};

class EndStructElement : public ::testing::TestWithParam<EndElementCase> {};

TEST_P(EndStructElement, ClosesInnermostOfName) {
    const EndElementCase& c = GetParam();
    FlowToPDFStream stream;
    for (const char* name : c.open) stream.BeginStructElement(name);
    // The search runs from the innermost element outwards and closes the match together with all
    // it holds. With Div, P, Div, Span open, ending "Div" takes away Span and the inner Div and
    // leaves Div, P. If no open element has exactly that name, the result is false and the list
    // stays as it was.
    EXPECT_EQ(stream.EndStructElement(c.end), c.closed);
    EXPECT_EQ(stream.GetOpenStructElements(), c.left_open);
}

INSTANTIATE_TEST_SUITE_P(
    PageStructure, EndStructElement,
    ::testing::Values(EndElementCase{"innermost", {"Table", "TR", "TD"}, "TD", true, {"Table", "TR"}},
                      EndElementCase{"with what it holds", {"Table", "TR", "TD"}, "TR", true, {"Table"}},
                      EndElementCase{"the inner of two", {"Div", "P", "Div", "Span"}, "Div", true, {"Div", "P"}},
                      EndElementCase{"none of the name", {"Table", "TR"}, "TD", false, {"Table", "TR"}},
                      EndElementCase{"a prefix is another name", {"Table"}, "Tab", false, {"Table"}},
                      EndElementCase{"nothing open", {}, "P", false, {}}),
    [](const ::testing::TestParamInfo<EndElementCase>& info) {
        std::string name;
        // Test names may not hold spaces, so "with what it holds" becomes "with_what_it_holds".
        // The cast is needed because isalnum is undefined for negative char values.
        for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(PageStructure, PageHeightMustBeFinite) {
    FlowToPDFStream stream;
    EXPECT_THROW(stream.SetPageHeight(std::nan("")), Common::Exception);
    EXPECT_THROW(stream.SetPageHeight(std::numeric_limits<double>::infinity()), Common::Exception);
    // A refused height does not spoil the stream: the next finite one is accepted and read back
    // unchanged.
    stream.SetPageHeight(842);
    EXPECT_EQ(stream.GetPageHeight(), 842);
}

}  // namespace
}  // namespace kzr::PDF
