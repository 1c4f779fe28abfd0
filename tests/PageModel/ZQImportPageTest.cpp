// Page content import from the front door: small pages bound to a page-model
// document and imported; what the visuals say is checked against what
// `mutool trace` draws of the same file.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "PDF/Font/Base14Widths.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "SDF/Obj.h"
#include "PDF/PDFTestUtil.h"
#include "PageModel/ZQBind.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQGroup.h"
#include "PageModel/ZQImport.h"
#include "PageModel/ZQObj.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQParaStyle.h"
#include "PageModel/ZQPath.h"
#include "PageModel/ZQText.h"
#include "PageModel/ZQVis.h"
#include "PageModel/ZQVisList.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PageModel {
namespace {

// Maps each single-byte code from 0x20 to 0x7E to the same Unicode value, so code 0x41 reads as
// U+0041, "A". Tests can therefore compare text taken from the content stream directly with the
// text that comes out of an import.
const char* const kToUnicode =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U def\n"
    "1 begincodespacerange <00> <FF> endcodespacerange\n"
    "1 beginbfrange <20> <7E> <0020> endbfrange\n"
    "endcmap CMapName currentdict /CMap defineresource pop end end";

// One page, 300 by 300, with the content, a Helvetica with /ToUnicode (F1),
// a 2 by 2 image (Im) and a form (Fm) whose content is form.
std::string PageFile(const std::string& content, const std::string& form = "0 0 5 5 re f",
                     const std::string& toUnicode = kToUnicode) {
    // The object numbers are wired by hand: page 3 names contents 4, font 5, image 7 and form 8,
    // and font 5 names map 6. Renumbering one entry means changing the strings that refer to it as
    // well.
    std::map<unsigned, std::string> objects;
    objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << "
                 "/Font << /F1 5 0 R >> /XObject << /Im 7 0 R /Fm 8 0 R >> >> >>";
    objects[4] = "<< /Length LEN >>\nstream\n" + content + "\nendstream";
    objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>";
    objects[6] = "<< /Length LEN >>\nstream\n" + toUnicode + "\nendstream";
    // The stream data has to be exactly four bytes: 2 by 2 samples of one 8-bit gray component.
    objects[7] = "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray "
                 "/Length LEN >>\nstream\nabcd\nendstream";
    // The form carries its own resources, and these hold only the font. Form content can show text
    // with F1, but a name such as /Im or /Sh finds nothing in this dictionary.
    objects[8] = "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /Font << /F1 5 0 R >> >> "
                 "/Length LEN >>\nstream\n" + form + "\nendstream";
    return PDF::testing::ObjectsFile(objects);
}

// A bound document of the file with its first page imported.
struct Imported {
    // The page and document are raw pointers released in the destructor body, which runs before
    // the members are destroyed, so pdf outlives the ZQDoc bound to it. The unique_ptr makes the
    // struct non-copyable and the declared destructor suppresses moves, so no second owner can
    // free the same pointers.
    std::unique_ptr<PDF::PDFDoc> pdf;
    ZQDoc* doc = nullptr;
    ZQPage* page = nullptr;
    // Starts at -1 so that a test expecting 0 also proves that the import ran and wrote its
    // result. It stays -1 when binding yields no document.
    int status = -1;
    std::string message;

    // structure 0: the document reads no page structure, so that engine
    // tags only clear the current attributes.
    explicit Imported(const std::string& bytes, std::uint32_t structure = 1) {
        // The standard fonts' widths, as the toolkit's start-up loads them.
        static const bool widths = (PDF::Fnt::BuildBase14WidthTables(), true);
        (void)widths;
        zqdInit();
        pdf = std::make_unique<PDF::PDFDoc>(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
        int rc = 0;
        // The binding's own result goes to rc and is not passed on. A failed bind shows up in the
        // tests as a null page, which is why they assert on page before they read anything else.
        doc = zqDocBindPDF(*pdf, nullptr, &rc);
        // The structure setting has to be in place before the import below, because it decides
        // where attributes and tags end up while the content is being read.
        if (doc) zqDocSetStructure(doc, structure);
        if (doc) page = zqDocImportPage(doc, 0, &status, &message);
    }
    // The page goes first, while the document it was imported from still exists.
    ~Imported() {
        if (page) zqPageFree(page);
        zqDocFree(doc);
    }
    // Walks the sibling chain from the node after root, so root itself is not in the result, and
    // the children of a group are not visited. A null page or root gives an empty list. The
    // pointers are borrowed and die with this Imported.
    std::vector<const ZQVis*> TopLevel() const {
        std::vector<const ZQVis*> out;
        for (const ZQVis* v = page && page->root ? page->root->next : nullptr; v; v = v->next) out.push_back(v);
        return out;
    }
};

// The drawing calls `mutool trace` makes of page 1.
std::string Trace(const std::string& bytes) {
    // The scratch directory has to live until the command has finished reading the file. Error
    // output is dropped so that mutool's warnings cannot mix with the drawing calls that the tests
    // count. Page numbers here start at 1, whereas zqDocImportPage takes an index from 0.
    support::ScratchDir dir("kzr-pm-import");
    const std::string path = dir.Write("page.pdf", bytes);
    return support::RunCommand({"mutool", "trace", path, "1"}, support::ErrorOutput::e_discard).output;
}

// Counts plain substrings, so a longer tag also counts for its prefix: <fill_path winding="eofill"
// is found by a search for "<fill_path" too. Closing tags do not match, since their "<" is
// followed by "/".
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// paints lists the expected code of each path visual at the top level, in content order. The table
// pairs 5 and 6 with nonzero and even-odd fills, 1 and 3 with the same fills plus a stroke, 15
// with a stroke, 18 and 19 with the two clips, and 0 with a path that is not painted.
struct PathCase {
    const char* what;
    const char* content;
    std::vector<std::uint16_t> paints;
};

// Each painting operator against the fill rule and the drawing calls the
// trace makes of it.
const PathCase kPathCases[] = {
    {"f", "10 10 50 50 re f", {5}},
    {"f*", "10 10 50 50 re f*", {6}},
    {"B", "10 10 50 50 re B", {1}},
    // A ring painted B*: as code 1 the writer would put back B and fill
    // the hole.
    {"B* ring", "0 0 m 100 0 l 100 100 l 0 100 l h 25 25 m 75 25 l 75 75 l 25 75 l h B*", {3}},
    {"S", "10 10 m 60 60 l 90 10 l S", {15}},
    {"W n then f", "20 20 100 100 re W n 10 10 50 50 re f", {18, 5}},
    {"W* n", "0 0 m 100 0 l 0 100 l h W* n", {19}},
    {"n", "10 10 50 50 re n", {0}},
};

// Checks each case twice: the codes against the table, then the number of fills, strokes and clips
// they imply against the calls mutool makes of the same bytes. A wrong entry in the table thus
// cannot pass just because the importer agrees with it.
TEST(ZQImportPageTest, PathsGetTheirPaintCodesAndElementIndices) {
    KZR_REQUIRE_TOOL("mutool");
    for (const PathCase& c : kPathCases) {
        const std::string file = PageFile(c.content);
        Imported imported(file);
        ASSERT_NE(imported.page, nullptr) << c.what;
        EXPECT_EQ(imported.status, 0) << c.what << ": " << imported.message;
        std::vector<std::uint16_t> paints;
        int fills = 0, strokes = 0, clips = 0, evenOdd = 0;
        for (const ZQVis* v : imported.TopLevel()) {
            if (v->kind != kZQVisPath) continue;
            const auto* path = static_cast<const ZQPathVis*>(v);
            paints.push_back(path->paintKind);
            // Each path must carry the index of a content element that was really read, not the
            // marker for new visuals, and first and last must agree because one path comes from
            // one element.
            EXPECT_NE(v->seqFirst, kZQVisNewSeq) << c.what;
            EXPECT_EQ(v->seqFirst, v->seqLast) << c.what;
            // Codes 18 and 19 are kept out of the fills whatever zqPathIsFilled says of them,
            // because they are counted as clips. For "W n then f" the codes 18 and 5 must give one
            // clip and one fill. Code 1 counts as both a fill and a stroke, matching the two calls
            // in the trace.
            fills += zqPathIsFilled(path->paintKind) && path->paintKind < 18;
            strokes += zqPathIsStroked(path->paintKind, 0);
            clips += path->paintKind == 18 || path->paintKind == 19;
            // Code 19 is also even-odd but is left out here: the trace draws it as a clip, and the
            // count compared with this one looks only at fill_path.
            evenOdd += path->paintKind == 3 || path->paintKind == 6;
        }
        EXPECT_EQ(paints, c.paints) << c.what;
        const std::string trace = Trace(file);
        EXPECT_EQ(fills, Count(trace, "<fill_path")) << c.what;
        EXPECT_EQ(strokes, Count(trace, "<stroke_path")) << c.what;
        EXPECT_EQ(clips, Count(trace, "<clip_path")) << c.what;
        EXPECT_EQ(evenOdd, Count(trace, "<fill_path winding=\"eofill\"")) << c.what;
    }
}

// The matrix maps x to 2x + 5 and y to 3y + 7. Corner (10, 20) becomes (25, 67), and the opposite
// corner (40, 60) becomes (85, 187). The stored elements must already hold the transformed values.
TEST(ZQImportPageTest, RectangleIsOneMoveThreeLinesAndACloseUnderTheCtm) {
    Imported imported(PageFile("2 0 0 3 5 7 cm 10 20 30 40 re f"));
    ASSERT_NE(imported.page, nullptr);
    const auto top = imported.TopLevel();
    ASSERT_EQ(top.size(), 1u);
    const auto* path = static_cast<const ZQPathVis*>(top[0]);
    std::vector<int> types;
    for (const ZQPathElem* e = path->path; e; e = e->next) types.push_back(zqPathElemType(e));
    // Type 9 is the move, 8 a line and 7 the close. The fourth side comes from the close, so there
    // are three lines and not four.
    EXPECT_EQ(types, (std::vector<int>{9, 8, 8, 8, 7}));
    EXPECT_FLOAT_EQ(zqPathElemValues(path->path)[0], 25.0f);
    EXPECT_FLOAT_EQ(zqPathElemValues(path->path)[1], 67.0f);
    // The box holds the rectangle's corners (25, 67) and (85, 187).
    EXPECT_LE(top[0]->box.left, 25.0f);
    EXPECT_GE(top[0]->box.right, 85.0f);
    EXPECT_LE(top[0]->box.bottom, 67.0f);
    EXPECT_GE(top[0]->box.top, 187.0f);
}

TEST(ZQImportPageTest, ImageQuadIsTheUnitSquareUnderTheTracedTransform) {
    KZR_REQUIRE_TOOL("mutool");
    // The second matrix is a quarter turn, x = 200 - 30v and y = 100 + 30u. It tells a true quad
    // with ordered corners from a mere bounding box, which the upright first image could not do.
    const std::string file = PageFile("q 50 0 0 40 10 20 cm /Im Do Q q 0 30 -30 0 200 100 cm /Im Do Q");
    Imported imported(file);
    ASSERT_NE(imported.page, nullptr);
    std::vector<const ZQVis*> images;
    for (const ZQVis* v : imported.TopLevel())
        if (v->kind == kZQVisImage) images.push_back(v);
    const std::string trace = Trace(file);
    // Captures the six numbers of the transform attribute in the order a b c d e f, wherever it
    // stands within the fill_image tag.
    const std::regex transform(R"re(<fill_image[^>]*transform="([-.\d]+) ([-.\d]+) ([-.\d]+) ([-.\d]+) ([-.\d]+) ([-.\d]+)")re");
    std::vector<std::vector<double>> traced;
    for (std::sregex_iterator it(trace.begin(), trace.end(), transform), end; it != end; ++it) {
        std::vector<double> m;
        for (int k = 1; k <= 6; ++k) m.push_back(std::stod((*it)[k]));
        traced.push_back(m);
    }
    // Must be fatal: the loop below indexes traced by the position of the image, so a shorter list
    // would be read past its end.
    ASSERT_EQ(images.size(), traced.size());
    ASSERT_EQ(images.size(), 2u);
    for (std::size_t i = 0; i < images.size(); ++i) {
        const VqnQuad& q = images[i]->quad;
        const float ours[4][2] = {{q.x0, q.y0}, {q.x1, q.y1}, {q.x2, q.y2}, {q.x3, q.y3}};
        // The trace's image space has its first row at v = 0: our corner
        // (u, v) is its (u, 1 - v).
        const double unit[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
        const auto& m = traced[i];
        for (int k = 0; k < 4; ++k) {
            // For the first image, quad corner 0 is the lower left, (10, 20). The order then runs
            // upper left (10, 60), upper right (60, 60) and lower right (60, 20).
            const double x = m[0] * unit[k][0] + m[2] * unit[k][1] + m[4];
            // The 300 is the height of the MediaBox in PageFile and has to change along with it.
            const double y = 300 - (m[1] * unit[k][0] + m[3] * unit[k][1] + m[5]);  // the trace's y points down
            EXPECT_NEAR(ours[k][0], x, 0.05) << i << "," << k;
            EXPECT_NEAR(ours[k][1], y, 0.05) << i << "," << k;
        }
        EXPECT_NE(images[i]->seqFirst, kZQVisNewSeq);
    }
}

// The page's own q and Q must leave nothing in the list, so the form's group is the only visual at
// the top level. The same operators inside the form become visuals around its path.
TEST(ZQImportPageTest, SavesAndRestoresAreVisualsInsideFormsOnly) {
    Imported imported(PageFile("q 1 0 0 RG Q /Fm Do", "q 0 0 5 5 re f Q"));
    ASSERT_NE(imported.page, nullptr);
    const auto top = imported.TopLevel();
    ASSERT_EQ(top.size(), 1u);
    ASSERT_EQ(top[0]->kind, kZQVisGroup);
    const auto* group = static_cast<const ZQGroup*>(top[0]);
    EXPECT_EQ(group->subkind, kZQGroupForm);
    std::vector<int> kinds;
    for (const ZQVis* v = group->firstChild; v; v = v->next) kinds.push_back(v->kind);
    EXPECT_EQ(kinds, (std::vector<int>{kZQVisGSave, kZQVisPath, kZQVisGRestore}));
}

TEST(ZQImportPageTest, FormGroupsKeepTheFormTheyWereReadFrom) {
    // The same form drawn twice: two groups, each with the form.
    const std::string file = PageFile("/Fm Do q 0.5 0 0 0.5 0 0 cm /Fm Do Q", "q 0 0 5 5 re f Q");
    Imported imported(file);
    ASSERT_NE(imported.page, nullptr);
    SDF::Obj* fm = zqPageResource(imported.page->toolkitPage, "XObject", "Fm");
    ASSERT_NE(fm, nullptr);
    std::vector<const ZQFormGroup*> forms;
    for (const ZQVis* v : imported.TopLevel())
        if (zqGroupIsFormGroup(v)) forms.push_back(static_cast<const ZQFormGroup*>(v));
    ASSERT_EQ(forms.size(), 2u);
    for (const ZQFormGroup* form : forms) {
        ASSERT_NE(form->formObject, nullptr);
        // Object numbers are compared rather than pointers, so the check holds even if the two
        // lookups hand back different Obj instances for the same indirect object.
        EXPECT_EQ(form->formObject->GetObjNum(), fm->GetObjNum());
    }
    const auto* data = static_cast<const ZQImportData*>(imported.page->importData);
    ASSERT_NE(data, nullptr);
    // Counts each drawing of a form, not distinct forms: one form drawn twice gives 2.
    EXPECT_EQ(data->forms, 2);
    // A form group made in the page model has no form.
    ZQFormGroup* made = zqGroupCreateFormGroup(imported.page, nullptr, nullptr, 1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->formObject, nullptr);
}

TEST(ZQImportPageTest, FormsWithoutVisualsAreCountedAndMakeNoGroup) {
    // Nothing in it but a shading, which the import skips.
    Imported imported(PageFile("/Fm Do", "/Sh sh"));
    ASSERT_NE(imported.page, nullptr);
    for (const ZQVis* v : imported.TopLevel()) EXPECT_FALSE(zqGroupIsFormGroup(v));
    const auto* data = static_cast<const ZQImportData*>(imported.page->importData);
    ASSERT_NE(data, nullptr);
    // The count goes up even though no group was made, so it cannot be used as the number of form
    // groups on the page.
    EXPECT_EQ(data->forms, 1);
}

// The text visuals of the top level, in order.
std::vector<const ZQText*> Texts(const Imported& imported) {
    std::vector<const ZQText*> out;
    for (const ZQVis* v : imported.TopLevel())
        if (v->kind == kZQVisText) out.push_back(static_cast<const ZQText*>(v));
    return out;
}

// Runs with structure 0. The attributes from the DP point attach to the first text itself, and the
// tag before the second text drops them instead of marking a break. The test on engine objects
// further down covers the other mode.
TEST(ZQImportPageTest, TextAttributesReachTheTextUntilAnEngineTagOnAPageWithoutStructure) {
    Imported imported(PageFile("/MorwenObject << /Type /TextAttribs /TextIsUnicode 1 /TabLeader 2 >> DP "
                               "BT /F1 12 Tf 20 200 Td (AB) Tj ET "
                               "/LineBreak MP BT /F1 12 Tf 20 100 Td (C) Tj ET"),
                      0);
    ASSERT_NE(imported.page, nullptr);
    EXPECT_EQ(imported.status, 0) << imported.message;
    const auto texts = Texts(imported);
    ASSERT_EQ(texts.size(), 2u);
    ASSERT_NE(texts[0]->attribs, nullptr);
    EXPECT_EQ(zqObjGetInt(zqDictGetObj(texts[0]->attribs, "TabLeader", kZQInt)), 2);
    EXPECT_TRUE(zqTextIsUnicode(texts[0]));
    // Without a structure the break tag marks nothing and ends the attributes.
    EXPECT_EQ(texts[1]->attribs, nullptr);
    EXPECT_EQ(texts[1]->breakCount, 0);
    // 0x8 is one of the two bits that the break tags raise on a page with structure, as the next
    // test's first case shows.
    EXPECT_EQ(texts[1]->textFlags & 0x8u, 0u);
}

TEST(ZQImportPageTest, EnginePointsSetTheirFieldsAndTagsMarkTheNextText) {
    struct Case {
        const char* what;
        const char* points;
        int breaks, tabs;
        std::uint32_t flags;
    };
    // Marks add up until the next text takes them. Two /Tab give a count of 2 while /TabTrailers
    // only adds a flag, and the direction tags each keep their bit rather than replacing one
    // another.
    const Case cases[] = {
        {"two breaks", "/LineBreak MP /ParaBreak MP", 2, 0, 0x88},
        {"tabs", "/Tab MP /Tab MP /TabTrailers MP", 0, 2, 0x60},
        {"directions", "/RTL MP /LTR MP /LC MP", 0, 0, 0xC000 | 0x10000},
        // A tag that is not the engine's, and engine points lacking their
        // number, mark nothing.
        {"not taken", "/Foo MP /MorwenTw << /X 1 >> DP /MorwenCID << >> DP", 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The second text sets no font of its own. F1 at 12 points carries over because the font
        // belongs to the graphics state, which ET does not reset.
        Imported imported(PageFile(std::string(c.points) + " BT /F1 12 Tf 20 200 Td (A) Tj ET BT (B) Tj ET"));
        ASSERT_NE(imported.page, nullptr) << c.what;
        const auto texts = Texts(imported);
        ASSERT_EQ(texts.size(), 2u) << c.what;
        EXPECT_EQ(texts[0]->breakCount, c.breaks) << c.what;
        EXPECT_EQ(texts[0]->tabCount, c.tabs) << c.what;
        // The mask keeps bits 3 to 17, which takes in every flag the table expects (the highest is
        // 0x10000, bit 16). The low three bits and those above 17 are not compared.
        EXPECT_EQ(texts[0]->textFlags & 0x3FFF8u, c.flags) << c.what;
        // Each is moved into one text only.
        EXPECT_EQ(texts[1]->breakCount, 0) << c.what;
        EXPECT_EQ(texts[1]->tabCount, 0) << c.what;
        EXPECT_EQ(texts[1]->textFlags & 0x3FFF8u, 0u) << c.what;
    }

    // The second /MorwenFontSize has no number and must leave the 9.5 of the first in place. With
    // no text on the page, the values are read from the page and its parse state.
    Imported points(PageFile("/MorwenCID << /CI 7 >> DP /MorwenFontSize << /v 9.5 >> DP /MorwenFontSize << >> DP "
                             "/MorwenTw << /Tw 3.25 >> DP"));
    ASSERT_NE(points.page, nullptr);
    EXPECT_EQ(points.page->cid, 7);
    EXPECT_FLOAT_EQ(points.page->parse->fontSize, 9.5f);
    EXPECT_FLOAT_EQ(points.page->paint.text.wordSpacing, 3.25f);
}

TEST(ZQImportPageTest, EngineObjectsOnAPageWithStructureGoToTheStyleLists) {
    Imported imported(PageFile("/MorwenObject << /Type /Field /FID 3 /Rect [1 2.5 3 4] /T (name) >> DP "
                               "/MorwenObject << /Type /TextAttribs /TabLeader 1 >> DP "
                               "BT /F1 12 Tf 20 200 Td (A) Tj ET"));
    ASSERT_NE(imported.page, nullptr);
    EXPECT_EQ(imported.status, 0) << imported.message;
    EXPECT_EQ(imported.page->stylesPresent, 1);
    ZQArray* fields = zqDocStyleList(imported.doc, "Field");
    ASSERT_EQ(zqArrayCount(fields), 1);
    ZQDict* field = zqObjGetDict(zqArrayGet(fields, 0));
    EXPECT_EQ(zqObjGetInt(zqDictGetObj(field, "FID", kZQInt)), 3);
    ZQArray* rect = zqObjGetArray(zqDictGetObj(field, "Rect", kZQArray));
    ASSERT_EQ(zqArrayCount(rect), 4);
    // The array mixes whole and fractional numbers. Checking the second entry shows that 2.5 keeps
    // its fraction when the dictionary is copied into the page model.
    EXPECT_FLOAT_EQ(zqObjGetReal(zqArrayGet(rect, 1)), 2.5f);
    // With a structure the attributes are the style reader's, not the text's.
    ASSERT_NE(imported.page->parse->lastTextAttribs, nullptr);
    const auto texts = Texts(imported);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->attribs, nullptr);
}

// An array of rows arrays of perRow numbers, as content text.
std::string Rows(int rows, int perRow) {
    // Rows(2, 3) gives "[[1 1 1 ][1 1 1 ]]".
    std::string row = "[";
    for (int i = 0; i < perRow; ++i) row += "1 ";
    row += "]";
    std::string out = "[";
    for (int i = 0; i < rows; ++i) out += row;
    return out + "]";
}

TEST(ZQImportPageTest, EngineObjectsFromContentAreCopiedWithinBounds) {
    // Nesting deeper than the copy goes, and more values than it makes.
    std::string deep = "1";
    for (int i = 0; i < 24; ++i) deep = "<< /A " + deep + " >>";
    const std::string many = Rows(60, 100);
    Imported imported(PageFile("/MorwenObject << /Type /Field /Deep " + deep + " >> DP "
                               "/MorwenObject << /Type /Field /Many " + many + " >> DP"));
    ASSERT_NE(imported.page, nullptr);
    EXPECT_EQ(imported.status, 0) << imported.message;
    ZQArray* fields = zqDocStyleList(imported.doc, "Field");
    ASSERT_EQ(zqArrayCount(fields), 2);
    // Uncut, the nesting would give 24 levels, one for each pass of the loop that built it. The
    // bound is only put to the test while kZQImportMaxDepth stays below 24.
    int levels = 0;
    for (ZQDict* d = zqObjGetDict(zqDictGetObj(zqObjGetDict(zqArrayGet(fields, 0)), "Deep", kZQDict)); d;
         d = zqObjGetDict(zqDictGetObj(d, "A", kZQDict)))
        ++levels;
    // The walk ends with a lookup that finds no further dictionary, so any error it leaves behind
    // is cleared before the rest of the test.
    vqnClearError();
    EXPECT_GT(levels, 0);
    EXPECT_LE(levels, kZQImportMaxDepth);
    // 60 rows of 100: the copy stops short of the 6060 values.
    ZQArray* rows = zqObjGetArray(zqDictGetObj(zqObjGetDict(zqArrayGet(fields, 1)), "Many", kZQArray));
    // Adds the rows to the numbers inside them, 60 + 6000 when nothing is cut. The dictionary, its
    // other entries and the Many array itself are not part of the sum.
    std::int32_t values = zqArrayCount(rows);
    for (std::int32_t k = 0; k < zqArrayCount(rows); ++k) values += zqArrayCount(zqObjGetArray(zqArrayGet(rows, k)));
    EXPECT_GT(values, 0);
    EXPECT_LT(values, kZQImportMaxValues);
}

// Each dictionary holds 60 rows and 3600 numbers, so all 80 come to about 292,800 values. The
// limit covers the page as a whole: more than 60 dictionaries must survive and some must be
// dropped, yet the status stays 0, since reaching the limit is not an import error.
TEST(ZQImportPageTest, APageCopiesBoundedValuesFromItsContentInAll) {
    // 80 dictionaries of some 3600 values: more than one page may keep.
    const std::string big = "/MorwenObject << /Type /Field /Many " + Rows(60, 60) + " >> DP\n";
    std::string content;
    for (int i = 0; i < 80; ++i) content += big;
    Imported imported(PageFile(content));
    ASSERT_NE(imported.page, nullptr);
    EXPECT_EQ(imported.status, 0) << imported.message;
    const auto* data = static_cast<const ZQImportData*>(imported.page->importData);
    ASSERT_NE(data, nullptr);
    EXPECT_LE(data->valuesCopied, kZQImportMaxPageValues);
    const std::int32_t kept = zqArrayCount(zqDocStyleList(imported.doc, "Field"));
    EXPECT_GT(kept, 60);
    EXPECT_LT(kept, 80);
}

TEST(ZQImportPageTest, LoadingALoadedPageReadsNothing) {
    Imported imported(PageFile("10 10 50 50 re f"));
    ASSERT_NE(imported.page, nullptr);
    const std::size_t before = imported.TopLevel().size();
    // The import has already loaded the content. A second load must report success without
    // appending the same visuals again.
    EXPECT_EQ(zqPageLoadContent(imported.page), 0);
    EXPECT_EQ(imported.TopLevel().size(), before);
}

TEST(ZQImportPageTest, TextOriginsAndUnicodeMatchTheTrace) {
    KZR_REQUIRE_TOOL("mutool");
    // Covers the ways a glyph can be moved: Td, Tm, character spacing and a TJ adjustment. The
    // -500 shifts B right by 500/1000 of 9 points, 4.5 points. The 2 Tc is still in force there,
    // because ET does not reset it.
    const std::string file = PageFile("BT /F1 12 Tf 20 200 Td (Hi there) Tj 0 -20 Td 2 Tc (ok) Tj ET "
                                      "BT /F1 9 Tf 1 0 0 1 40 100 Tm [(A) -500 (B)] TJ ET");
    Imported imported(file);
    ASSERT_NE(imported.page, nullptr);
    EXPECT_EQ(imported.status, 0) << imported.message;
    std::string ours;
    std::vector<std::pair<float, float>> origins;
    for (const ZQVis* v : imported.TopLevel()) {
        if (v->kind != kZQVisText) continue;
        std::string json;
        zqVisToJSON(v, json);
        // Cuts off everything before the character list, so that the pattern cannot match other
        // arrays of four numbers earlier in the object.
        json = json.substr(json.find("\"chars\":"));
        const std::regex ch(R"re(\[(\d+),(\d+),([-.\d]+),([-.\d]+)\])re");
        for (std::sregex_iterator it(json.begin(), json.end(), ch), end; it != end; ++it) {
            // The second number of an entry is its code, and the third and fourth are its origin.
            // Narrowing the code to a char works because the test's text is plain ASCII.
            ours += static_cast<char>(std::stoi((*it)[2]));
            origins.emplace_back(std::stof((*it)[3]), std::stof((*it)[4]));
        }
    }
    const std::string trace = Trace(file);
    const std::regex glyph(R"re(<g unicode="(.)" glyph="[^"]*" x="([-.\d]+)" y="([-.\d]+)")re");
    std::string theirs;
    std::vector<std::pair<double, double>> traced;
    for (std::sregex_iterator it(trace.begin(), trace.end(), glyph), end; it != end; ++it) {
        theirs += (*it)[1].str();
        traced.emplace_back(std::stod((*it)[2]), std::stod((*it)[3]));
    }
    EXPECT_EQ(ours, theirs);
    ASSERT_EQ(origins.size(), traced.size());
    for (std::size_t i = 0; i < origins.size(); ++i) {
        EXPECT_NEAR(origins[i].first, traced[i].first, 0.05) << i;
        // The glyph origins are compared as they stand, without the 300 - y turn that the image
        // transforms need.
        EXPECT_NEAR(origins[i].second, traced[i].second, 0.05) << i;
    }
}

TEST(ZQImportPageTest, CodesMappedToTheNonCharacterReadAsTheReplacementCharacter) {
    KZR_REQUIRE_TOOL("pdftotext");
    // A producer's mark for glyphs without text: A and B map to U+FFFF.
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U def\n"
        "1 begincodespacerange <00> <FF> endcodespacerange\n"
        "2 beginbfchar <41> <FFFF> <42> <FFFF> endbfchar\n"
        "1 beginbfrange <43> <7E> <0043> endbfrange\n"
        "endcmap CMapName currentdict /CMap defineresource pop end end";
    // The form argument repeats the default only to reach the third parameter.
    const std::string file = PageFile("BT /F1 12 Tf 20 200 Td (ABCD) Tj ET", "0 0 5 5 re f", cmap);
    Imported imported(file);
    ASSERT_NE(imported.page, nullptr);
    std::string json;
    for (const ZQVis* v : imported.TopLevel())
        if (v->kind == kZQVisText) zqVisToJSON(v, json);
    support::ScratchDir dir("kzr-pm-ffff");
    const std::string path = dir.Write("page.pdf", file);
    const auto ref = support::RunCommand({"pdftotext", "-raw", path, "-"}, support::ErrorOutput::e_discard);
    ASSERT_TRUE(ref.ran && ref.status == 0) << ref.output;
    std::string theirs;
    // Drops the line breaks and form feed that pdftotext adds around the text. The cast is needed
    // because bytes such as 0xEF are negative where char is signed, and isspace is undefined for
    // those.
    for (char c : ref.output)
        if (!std::isspace(static_cast<unsigned char>(c))) theirs += c;
    // One replacement character per glyph, as pdftotext writes them.
    EXPECT_EQ(theirs, "\xEF\xBF\xBD\xEF\xBF\xBD" "CD");
    // The literal in the check above is split before "CD" because C and D are hex digits and would
    // otherwise be taken into the \xBD escape.
    EXPECT_NE(json.find("\"text\":\"" + theirs + "\""), std::string::npos) << json;
}

TEST(ZQImportPageTest, FractionalWidthsPlaceWordsWherePdftotextFindsThem) {
    KZR_REQUIRE_TOOL("pdftotext");
    // /Widths with fractions, as TeX writes them: the trace advances by
    // whole thousandths (277.8 as 278), poppler and the page model keep
    // the fractions. Twelve glyphs of 0.2778 em at 50 points drift 0.12 pt.
    std::map<unsigned, std::string> objects;
    objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 300] /Contents 4 0 R /Resources << "
                 "/Font << /F1 5 0 R >> >> >>";
    objects[4] = "<< /Length LEN >>\nstream\nBT /F1 50 Tf 10 100 Td (iiiiiiiiiiii iii iii) Tj ET\nendstream";
    std::string widths = "333.3";
    // Fills the codes 33 to 105 after the space's 333.3, which makes 74 widths for FirstChar 32 to
    // LastChar 105. Only "i", code 105, gets the fractional 277.8.
    for (int c = 33; c <= 105; ++c) widths += c == 105 ? " 277.8" : " 500";
    objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 105 /Widths [" + widths +
                 "] /ToUnicode 6 0 R >>";
    objects[6] = std::string("<< /Length LEN >>\nstream\n") + kToUnicode + "\nendstream";
    const std::string file = PDF::testing::ObjectsFile(objects);
    Imported imported(file);
    ASSERT_NE(imported.page, nullptr);
    std::vector<float> xs;
    for (const ZQVis* v : imported.TopLevel()) {
        if (v->kind != kZQVisText) continue;
        const auto* text = static_cast<const ZQText*>(v);
        for (std::uint64_t k = 0; k < text->chars->count; ++k) {
            const ZQCharEntry& e = zqCharEntries(text->chars)[k];
            // Entries with code 0xFFFC are not glyphs of the string. Counting them would shift the
            // indices 13 and 17 used below.
            if (e.code != 0xFFFC) xs.push_back(e.startX);
        }
    }
    ASSERT_EQ(xs.size(), 20u);
    support::ScratchDir dir("kzr-pm-widths");
    const std::string path = dir.Write("page.pdf", file);
    const auto ref = support::RunCommand({"pdftotext", "-bbox", path, "-"}, support::ErrorOutput::e_discard);
    ASSERT_TRUE(ref.ran && ref.status == 0) << ref.output;
    const std::regex word(R"re(<word xMin="([-.\d]+)")re");
    std::vector<double> starts;
    for (std::sregex_iterator it(ref.output.begin(), ref.output.end(), word), end; it != end; ++it)
        starts.push_back(std::stod((*it)[1]));
    ASSERT_EQ(starts.size(), 3u) << ref.output;
    EXPECT_NEAR(xs[0], starts[0], 0.01);
    // The second word starts after twelve "i" and a space: 10 + 12 * 13.89 + 16.665 = 193.345.
    // With widths rounded to 278 and 333 it would be 193.45, well outside the tolerance of 0.01.
    // Index 17 is three "i" and one more space further on.
    EXPECT_NEAR(xs[13], starts[1], 0.01);
    EXPECT_NEAR(xs[17], starts[2], 0.01);
}

TEST(ZQImportPageTest, PageResourcesAndNumbers) {
    const std::string bytes = PDF::testing::ThreePages();
    PDF::PDFDoc pdf(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    const PDF::Page third = pdf.GetPage(3);
    // The font comes from the resources the pages inherit.
    SDF::Obj* font = zqPageResource(&third, "Font", "F1");
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->IsDict());
    // An unknown name, a name looked up in the wrong category and a null page each give null.
    EXPECT_EQ(zqPageResource(&third, "Font", "F9"), nullptr);
    EXPECT_EQ(zqPageResource(&third, "XObject", "F1"), nullptr);
    EXPECT_EQ(zqPageResource(nullptr, "Font", "F1"), nullptr);
    // GetPage counts from 1 and the page model from 0, so page 3 has index 2.
    EXPECT_EQ(zqPageIndexFromHandle(third), 2);
    EXPECT_EQ(zqPageIndexFromHandle(pdf.GetPage(1)), 0);
    PDF::Page copy(third.GetSDFObj());
    // A null source empties the handle. A real one makes it refer to the same page object, not to
    // a duplicate, as the pointer comparison below shows.
    zqPageHandleCopy(&copy, nullptr);
    EXPECT_EQ(copy.GetSDFObj(), nullptr);
    zqPageHandleCopy(&copy, &third);
    EXPECT_EQ(copy.GetSDFObj(), third.GetSDFObj());
}

TEST(ZQBindTest, OneDocumentPerToolkitDocumentAndPagesOnDemand) {
    zqdInit();
    const std::string bytes = PageFile("10 10 50 50 re f");
    PDF::PDFDoc pdf(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    int status = -1;
    ZQDoc* doc = zqDocBindPDF(pdf, nullptr, &status);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(status, 0);
    // Binding again hands back the existing document and adds no second reference: the single
    // zqDocFree below is enough to remove it from the global map.
    EXPECT_EQ(zqDocBindPDF(pdf, nullptr, &status), doc);
    EXPECT_EQ(doc->pageCount, 1);
    std::string message;
    EXPECT_EQ(zqDocImportPage(doc, 1, &status, &message), nullptr);
    EXPECT_EQ(status, 19);
    // The argument is an index from 0 but the message counts from 1, so index 1 is reported as
    // page 2.
    EXPECT_NE(message.find("pageNum (2)"), std::string::npos) << message;
    zqDocFree(doc);
    EXPECT_EQ(zqGlobalDocMapGet(pdf.GetSDFDoc()), nullptr);
}

// The first import is freed before the second begins, so the two outputs can be equal only if
// nothing in them depends on addresses or on counters that live on between imports.
TEST(ZQBindTest, JsonIsTheSameForTheSamePageAndEscapesTheMessage) {
    std::string a, b;
    {
        // The content reads (A\"B). A PDF string ignores the backslash before a quote, so the text
        // is A"B, and the JSON writer must then escape the quote again. B* should come out as
        // paint 3.
        Imported imported(PageFile("BT /F1 12 Tf 20 200 Td (A\\\"B) Tj ET 1 0 0 rg 10 10 50 50 re B* /Im Do"));
        ASSERT_NE(imported.page, nullptr);
        zqPageToJSON(imported.page, 0, imported.status, "line one\nwith \"quotes\"", a);
    }
    {
        Imported imported(PageFile("BT /F1 12 Tf 20 200 Td (A\\\"B) Tj ET 1 0 0 rg 10 10 50 50 re B* /Im Do"));
        zqPageToJSON(imported.page, 0, imported.status, "line one\nwith \"quotes\"", b);
    }
    EXPECT_EQ(a, b);
    EXPECT_NE(a.find("\"message\":\"line one\\u000awith \\\"quotes\\\"\""), std::string::npos) << a;
    EXPECT_NE(a.find("\"text\":\"A\\\"B\""), std::string::npos) << a;
    EXPECT_NE(a.find("\"paint\":3"), std::string::npos) << a;
    EXPECT_NE(a.find("\"kind\":\"Image\""), std::string::npos) << a;
    // Valid JSON as an independent parser reads it.
    support::ScratchDir dir("kzr-pm-json");
    const std::string path = dir.Write("page.json", a);
    // json.load raises an exception on malformed input, which gives Python a nonzero exit status.
    const auto rc = support::RunCommand({support::Python(), "-c", "import json,sys; json.load(open(sys.argv[1]))", path});
    EXPECT_TRUE(rc.ran && rc.status == 0) << rc.output;
}

}  // namespace
}  // namespace kzr::PageModel
