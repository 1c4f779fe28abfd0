#include "FDF/XFDFMergeAnnot.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/Options/JSONOptionsBase.h"
#include "FDF/XFDFExport.h"
#include "FDF/XFDFParser.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Filters/XmlWriter.h"
#include "PDF/Annot.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Field.h"
#include "PDF/PDFAcroFormsImpl.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "PDF/Page.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SaveFailureUtil.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::FDF {
namespace {

using PDF::PDFDoc;
using SDF::Name;
using SDF::Obj;

const bool g_merge_annot_refresh_installed = (PDF::Annots::InstallAppearanceRefresh(), true);

// Two pages. Page 1 (3) holds a square "sq" (10) with its popup (11), a
// circle "c" (12), a text note "note" (13) and a line "ln" (14); page 2
// (4) has content (5) and no "Annots". The structure tree (40) knows the
// element "el1" (41).
std::map<unsigned, std::string> MergeAnnotObjects() {
    std::map<unsigned, std::string> o;
    o[1] = "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 40 0 R >>";
    o[2] = "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] /MediaBox [0 0 612 792] >>";
    o[3] = "<< /Type /Page /Parent 2 0 R /Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R] >>";
    o[4] = "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>";
    o[5] = "<< /Length LEN >>\nstream\n0 0 m 10 10 l S\nendstream";
    o[10] = "<< /Type /Annot /Subtype /Square /NM (sq) /Rect [10 10 50 50] /C [1 0 0] /T (me) /Contents (hello) "
            "/F 4 /Popup 11 0 R /P 3 0 R >>";
    o[11] = "<< /Type /Annot /Subtype /Popup /Rect [50 50 150 100] /Parent 10 0 R /P 3 0 R >>";
    o[12] = "<< /Type /Annot /Subtype /Circle /NM (c) /Rect [60 60 90 90] /C [0 0 1] /IC [0 1 0] /P 3 0 R >>";
    o[13] = "<< /Type /Annot /Subtype /Text /NM (note) /Rect [100 100 120 120] /Name /Comment /Contents (a note) "
            "/P 3 0 R >>";
    o[14] = "<< /Type /Annot /Subtype /Line /NM (ln) /Rect [200 200 300 300] /L [200 200 300 300] /C [0 0 0] "
            "/P 3 0 R >>";
    o[40] = "<< /Type /StructTreeRoot /K 41 0 R /IDTree << /Names [(el1) 41 0 R] >> >>";
    o[41] = "<< /Type /StructElem /S /Annot /P 40 0 R >>";
    return o;
}

PDFDoc OpenMergeAnnotFixture() { return PDF::testing::OpenObjects(MergeAnnotObjects()); }

Obj* MergeAnnotPageAnnots(PDFDoc& doc, int page) {
    return PDF::Page::GetAnnotsArray(PDFDoc::GetPage(*doc.GetSDFDoc(), page).GetSDFObj());
}

// The object numbers of the page's "Annots", in order.
std::vector<UInt32> MergeAnnotNumbers(PDFDoc& doc, int page) {
    std::vector<UInt32> out;
    Obj* annots = MergeAnnotPageAnnots(doc, page);
    for (UInt32 i = 0; annots && i < annots->Size(); ++i) out.push_back(annots->GetAt(i)->GetObjNum());
    return out;
}

// Every annotation of the document but popups, as the export writes them,
// in one XFDF document; container is the element that holds them.
std::string MergeAnnotExport(PDFDoc& doc, const std::string& container = "annots") {
    const PDF::XFDFExportOptions options;
    XFDFExportTables tables(&options);
    Filters::MemoryFilter memory(4096, false);
    Filters::FilterWriter out(&memory);
    {
        XmlWriter writer(out, true, false);
        for (Int32 page = 1; page <= PDFDoc::GetPageCount(*doc.GetSDFDoc()); ++page) {
            Obj* page_obj = PDFDoc::GetPage(*doc.GetSDFDoc(), page).GetSDFObj();
            for (int i = 0; i < PDF::Page::GetNumAnnots(page_obj); ++i) {
                Obj* annot = PDF::Page::GetAnnot(page_obj, unsigned(i));
                if (PDF::Annot(annot).GetType() == PDF::Annot::e_Popup) continue;
                tables.WriteAnnotElement(writer, annot, page - 1);
            }
        }
    }
    out.Flush();
    const std::string elements(reinterpret_cast<const char*>(memory.GetBuffer()), std::size_t(memory.Count()));
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><" + container +
           ">" + elements + "</" + container + "></xfdf>";
}

void MergeAnnotRun(PDFDoc& doc, const std::string& xfdf, XFDFMergeReport* report = nullptr, bool refresh = false) {
    JSONOptionsBase set;
    const PDF::MergeXFDFOptions opts(&set);
    doc.MergeXFDF(xfdf, opts, refresh, report);
}

// The text with its first occurrence of from replaced.
std::string MergeAnnotEdited(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from << " not in " << text;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

class XFDFMergeAnnotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PDF::Fnt::BuildBase14WidthTables(); }
    static void TearDownTestSuite() { PDF::Fnt::FreeBase14WidthTables(); }
};

// What the export wrote goes back without a change: no annotation object
// is replaced and the document stays byte for byte what it was.
TEST_F(XFDFMergeAnnotTest, MergingTheExportBackChangesNothing) {
    PDFDoc doc = OpenMergeAnnotFixture();
    const std::string before = SDF::test::DumpDocument(*doc.GetSDFDoc());
    const std::string xfdf = MergeAnnotExport(doc);
    XFDFMergeReport report;
    MergeAnnotRun(doc, xfdf, &report, true);
    EXPECT_EQ(SDF::test::DumpDocument(*doc.GetSDFDoc()), before) << xfdf;
    EXPECT_EQ(report.m_changed_annots.size(), 0u);
    EXPECT_EQ(report.m_removed_annots.size(), 0u);
}

// One entry changed in the XFDF: only that annotation is replaced, at its
// index, and a replaced square's popup takes the old popup's entry. The old
// objects stay in the file, no longer on the page.
TEST_F(XFDFMergeAnnotTest, OneChangedEntryReplacesOnlyItsAnnotation) {
    struct Case {
        const char* what;
        std::string from;
        std::string to;
        UInt32 replaced;  // object number of the annotation replaced; 0: none
    } cases[] = {
        // 1/255 is within the 0.006 that numbers may differ by.
        {"a colour a step off", "interior-color=\"#00FF00\"", "interior-color=\"#00FF01\"", 0},
        {"a colour", "color=\"#0000FF\"", "color=\"#FF00FF\"", 12},
        {"an interior colour", "interior-color=\"#00FF00\"", "interior-color=\"#00FF10\"", 12},
        {"the rectangle", "rect=\"100,100,120,120\"", "rect=\"100,100,130,130\"", 13},
        {"the contents", "<contents>a note</contents>", "<contents>another note</contents>", 13},
        {"the icon", "icon=\"Comment\"", "icon=\"Note\"", 13},
        {"the flags", "flags=\"print\"", "flags=\"print,nozoom\"", 10},
        {"the title", "title=\"me\"", "title=\"you\"", 10},
        {"a line end", "end=\"300,300\"", "end=\"300,290\"", 14},
        {"an entry more", "name=\"ln\"", "name=\"ln\" opacity=\"0.5\"", 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PDFDoc doc = OpenMergeAnnotFixture();
        const std::vector<UInt32> before = MergeAnnotNumbers(doc, 1);
        XFDFMergeReport report;
        MergeAnnotRun(doc, MergeAnnotEdited(MergeAnnotExport(doc), c.from, c.to), &report);
        const std::vector<UInt32> after = MergeAnnotNumbers(doc, 1);
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            const bool popup_of_replaced = c.replaced == 10 && before[i] == 11;
            EXPECT_EQ(after[i] != before[i], before[i] == c.replaced || popup_of_replaced) << "entry " << i;
        }
        if (c.replaced == 0) {
            EXPECT_EQ(report.m_changed_annots.size(), 0u);
            EXPECT_EQ(report.m_removed_annots.size(), 0u);
            continue;
        }
        ASSERT_EQ(report.m_changed_annots.size(), 1u);
        Obj* placed = report.m_changed_annots[0].m_annot;
        EXPECT_EQ(report.m_changed_annots[0].m_page_obj_num, 3u);
        ASSERT_EQ(report.m_removed_annots.size(), 1u);
        EXPECT_EQ(report.m_removed_annots[0].m_page, 1);
        EXPECT_EQ(placed->FindObj(Name("P"))->GetObjNum(), 3u);
        EXPECT_EQ(placed->FindObj(Name("Page")), nullptr);
        // The old annotation is still an object of the file.
        Obj* old = doc.GetSDFDoc()->GetObj(c.replaced);
        ASSERT_TRUE(old && !old->IsFree());
        if (c.replaced == 10) {
            Obj* popup = placed->FindObj(Name("Popup"));
            ASSERT_TRUE(popup && popup->IsDict());
            EXPECT_EQ(popup->GetObjNum(), after[1]);
            EXPECT_EQ(popup->FindObj(Name("Parent"))->GetObjNum(), placed->GetObjNum());
            EXPECT_FALSE(doc.GetSDFDoc()->GetObj(11)->IsFree());
        }
    }
}

// A reply on the page follows its parent to the copy that replaces it; a
// reply that is replaced itself links to its parent by name.
TEST_F(XFDFMergeAnnotTest, RepliesFollowTheirReplacedParent) {
    struct Case {
        const char* what;
        std::string from;
        std::string to;
    } cases[] = {
        {"the parent changed", "title=\"me\"", "title=\"you\""},
        {"both changed", "<contents>a reply</contents>", "<contents>another reply</contents>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<unsigned, std::string> objects = MergeAnnotObjects();
        objects[3] = "<< /Type /Page /Parent 2 0 R /Annots [10 0 R 11 0 R 15 0 R] >>";
        objects[15] = "<< /Type /Annot /Subtype /Text /NM (re) /IRT 10 0 R /Rect [60 60 80 80] /Contents (a reply) "
                      "/P 3 0 R >>";
        PDFDoc doc = PDF::testing::OpenObjects(objects);
        std::string xfdf = MergeAnnotExport(doc);
        xfdf = MergeAnnotEdited(xfdf, c.from, c.to);
        if (std::string(c.what) == "both changed") xfdf = MergeAnnotEdited(xfdf, "title=\"me\"", "title=\"you\"");
        MergeAnnotRun(doc, xfdf);
        Obj* annots = MergeAnnotPageAnnots(doc, 1);
        ASSERT_EQ(annots->Size(), 3u);
        Obj* parent = annots->GetAt(0);
        Obj* reply = annots->GetAt(2);
        EXPECT_NE(parent->GetObjNum(), 10u);
        Obj* irt = reply->FindObj(Name("IRT"));
        ASSERT_TRUE(irt && irt->IsDict());
        EXPECT_EQ(irt->GetObjNum(), parent->GetObjNum());
    }
}

// Replaced by a square that comes without a popup, the square's popup stays
// in its place and opens for the copy.
TEST_F(XFDFMergeAnnotTest, APopupLeftOutKeepsTheOldOne) {
    PDFDoc doc = OpenMergeAnnotFixture();
    std::string xfdf = MergeAnnotEdited(MergeAnnotExport(doc), "title=\"me\"", "title=\"you\"");
    xfdf = MergeAnnotEdited(xfdf, "<popup rect=\"50,50,150,100\" />", "");
    MergeAnnotRun(doc, xfdf);
    const std::vector<UInt32> after = MergeAnnotNumbers(doc, 1);
    ASSERT_EQ(after.size(), 5u);
    EXPECT_NE(after[0], 10u);
    EXPECT_EQ(after[1], 11u);
    Obj* square = MergeAnnotPageAnnots(doc, 1)->GetAt(0);
    Obj* popup = MergeAnnotPageAnnots(doc, 1)->GetAt(1);
    ASSERT_NE(square->FindObj(Name("Popup")), nullptr);
    EXPECT_EQ(square->FindObj(Name("Popup"))->GetObjNum(), 11u);
    EXPECT_EQ(popup->FindObj(Name("Parent"))->GetObjNum(), after[0]);
}

// Damaged input: an annotation that names itself its popup. The export
// writes that as a popup of its own; merged, the popup goes after the copy
// instead of taking the replaced annotation's own entry.
TEST_F(XFDFMergeAnnotTest, AnAnnotationThatIsItsOwnPopup) {
    std::map<unsigned, std::string> objects = MergeAnnotObjects();
    objects[12] = "<< /Type /Annot /Subtype /Circle /NM (c) /Rect [60 60 90 90] /C [0 0 1] /Popup 12 0 R /P 3 0 R >>";
    PDFDoc doc = PDF::testing::OpenObjects(objects);
    std::string xfdf = MergeAnnotEdited(MergeAnnotExport(doc), "color=\"#0000FF\"", "color=\"#FF00FF\"");
    MergeAnnotRun(doc, xfdf);
    const std::vector<UInt32> after = MergeAnnotNumbers(doc, 1);
    ASSERT_EQ(after.size(), 6u);
    EXPECT_EQ((std::vector<UInt32>{after[0], after[1], after[4], after[5]}), (std::vector<UInt32>{10, 11, 13, 14}));
    Obj* circle = MergeAnnotPageAnnots(doc, 1)->GetAt(2);
    EXPECT_NE(circle->GetObjNum(), 12u);
    Obj* popup = circle->FindObj(Name("Popup"));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->GetObjNum(), after[3]);
}

// A popup arriving for an annotation that had none goes right after it. (A
// popup alone is no difference: the entries that link annotations are not
// compared.)
TEST_F(XFDFMergeAnnotTest, APopupOfItsOwnGoesAfterTheReplacedAnnotation) {
    PDFDoc doc = OpenMergeAnnotFixture();
    MergeAnnotRun(doc, MergeAnnotEdited(MergeAnnotExport(doc), "<contents>a note</contents>",
                                        "<contents>new</contents><popup rect=\"120,120,220,170\"/>"));
    const std::vector<UInt32> after = MergeAnnotNumbers(doc, 1);
    ASSERT_EQ(after.size(), 6u);
    EXPECT_EQ((std::vector<UInt32>{after[0], after[1], after[2], after[5]}), (std::vector<UInt32>{10, 11, 12, 14}));
    Obj* note = MergeAnnotPageAnnots(doc, 1)->GetAt(3);
    Obj* popup = MergeAnnotPageAnnots(doc, 1)->GetAt(4);
    EXPECT_NE(note->GetObjNum(), 13u);
    EXPECT_EQ(note->FindObj(Name("Popup"))->GetObjNum(), popup->GetObjNum());
    EXPECT_EQ(popup->FindObj(Name("Parent"))->GetObjNum(), note->GetObjNum());
    EXPECT_EQ(popup->FindObj(Name("P"))->GetObjNum(), 3u);
}

// Inside a modify or add section every annotation is taken, changed or not.
TEST_F(XFDFMergeAnnotTest, SectionsReplaceEvenWithoutADifference) {
    for (const char* section : {"modify", "add"}) {
        SCOPED_TRACE(section);
        PDFDoc doc = OpenMergeAnnotFixture();
        const std::vector<UInt32> before = MergeAnnotNumbers(doc, 1);
        MergeAnnotRun(doc, MergeAnnotExport(doc, section));
        const std::vector<UInt32> after = MergeAnnotNumbers(doc, 1);
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) EXPECT_NE(after[i], before[i]) << "entry " << i;
    }
}

// A merge that fails after it replaced an annotation leaves the document and
// the report as they were.
TEST_F(XFDFMergeAnnotTest, AFailureAfterAReplacementUndoesIt) {
    struct Case {
        const char* what;
        std::string tail;  // what follows the changed circle
        const char* message_part;
    } cases[] = {
        {"malformed XML", "<square></annots>", "XML Parsing error"},
        {"an unnamed annotation", "<square page=\"0\" rect=\"1,1,2,2\"/></annots>", "unnamed annotation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PDFDoc doc = OpenMergeAnnotFixture();
        const std::string before = SDF::test::DumpDocument(*doc.GetSDFDoc());
        std::string xfdf = MergeAnnotEdited(MergeAnnotExport(doc), "color=\"#0000FF\"", "color=\"#FF00FF\"");
        xfdf = MergeAnnotEdited(xfdf, "</annots>", c.tail);
        XFDFMergeReport report;
        try {
            MergeAnnotRun(doc, xfdf, &report, true);
            ADD_FAILURE() << "no exception";
        } catch (const Common::Exception& e) {
            EXPECT_NE(std::string(e.GetMessage()).find(c.message_part), std::string::npos) << e.GetMessage();
        }
        EXPECT_EQ(SDF::test::DumpDocument(*doc.GetSDFDoc()), before);
        EXPECT_EQ(report.m_changed_annots.size(), 0u);
        EXPECT_EQ(report.m_removed_annots.size(), 0u);
    }
}

// A failure inside the import (a widget for a field the form holds as a
// direct dictionary, which cannot take kids) undoes the replacement made
// before it; the message names the widget.
TEST_F(XFDFMergeAnnotTest, AFailureInsideTheImportUndoesTheRun) {
    std::map<unsigned, std::string> objects = MergeAnnotObjects();
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [<< /T (direct) /FT /Tx >>] >> >>";
    PDFDoc doc = PDF::testing::OpenObjects(objects);
    const std::string before = SDF::test::DumpDocument(*doc.GetSDFDoc());
    std::string xfdf = MergeAnnotEdited(MergeAnnotExport(doc), "color=\"#0000FF\"", "color=\"#FF00FF\"");
    xfdf = MergeAnnotEdited(xfdf, "</annots>",
                            "<widget field=\"direct\" page=\"1\"><rect x1=\"1\" y1=\"1\" x2=\"9\" y2=\"9\"/></widget>"
                            "</annots>");
    XFDFMergeReport report;
    JSONOptionsBase set;
    set.PutBool("Force", true);
    const PDF::MergeXFDFOptions opts(&set);
    try {
        doc.MergeXFDF(xfdf, opts, true, &report);
        ADD_FAILURE() << "no exception";
    } catch (const Common::Exception& e) {
        EXPECT_NE(std::string(e.GetMessage()).find("(XFDF Widget \"direct\")"), std::string::npos) << e.GetMessage();
    }
    EXPECT_EQ(SDF::test::DumpDocument(*doc.GetSDFDoc()), before);
    EXPECT_EQ(report.m_changed_annots.size(), 0u);
    EXPECT_EQ(report.m_removed_annots.size(), 0u);
}

// A widget matched by its field's name (under Force, widgets come unnamed)
// is left alone when it brings nothing new. With another rectangle it
// replaces the widget on the page and in the field, and the old widget
// leaves the form.
TEST_F(XFDFMergeAnnotTest, AWidgetIsReplacedOnlyWhenItDiffers) {
    struct Case {
        const char* rect;
        bool replaced;
    } cases[] = {{"x1=\"50\" y1=\"700\" x2=\"250\" y2=\"720\"", false},
                 {"x1=\"60\" y1=\"700\" x2=\"250\" y2=\"720\"", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rect);
        std::map<unsigned, std::string> objects = MergeAnnotObjects();
        objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [20 0 R] >> >>";
        objects[4] = "<< /Type /Page /Parent 2 0 R /Annots [20 0 R] >>";
        objects[20] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /F 4 /Rect [50 700 250 720] /P 4 0 R >>";
        PDFDoc doc = PDF::testing::OpenObjects(objects);
        const std::string before = SDF::test::DumpDocument(*doc.GetSDFDoc());
        JSONOptionsBase set;
        set.PutBool("Force", true);
        const PDF::MergeXFDFOptions opts(&set);
        XFDFMergeReport report;
        doc.MergeXFDF("<xfdf><ffield name=\"name\" type=\"Tx\"/><annots><widget field=\"name\" page=\"2\"><rect " +
                          std::string(c.rect) + "/></widget></annots></xfdf>",
                      opts, false, &report);
        if (!c.replaced) {
            EXPECT_EQ(SDF::test::DumpDocument(*doc.GetSDFDoc()), before);
            EXPECT_EQ(report.m_changed_annots.size(), 0u);
            continue;
        }
        ASSERT_EQ(report.m_changed_annots.size(), 1u);
        Obj* placed = report.m_changed_annots[0].m_annot;
        EXPECT_EQ(MergeAnnotNumbers(doc, 2), std::vector<UInt32>{placed->GetObjNum()});
        UString rest;
        Obj* field = PDF::FindFieldName(*doc.GetSDFDoc(), UString("name"), rest);
        ASSERT_NE(field, nullptr);
        std::vector<UInt32> widgets;
        for (Obj* widget : PDF::Field(field).GetWidgets()) widgets.push_back(widget->GetObjNum());
        EXPECT_EQ(widgets, std::vector<UInt32>{placed->GetObjNum()});
        // The old widget is out of the field's kids.
        Obj* kids = field->FindObj(Name("Kids"));
        for (UInt32 i = 0; kids && i < kids->Size(); ++i) EXPECT_NE(kids->GetAt(i)->GetObjNum(), 20u);
    }
}

// The page rendered by poppler at 72 dpi, as PNM bytes.
std::string MergeAnnotRendered(PDFDoc& doc, const support::ScratchDir& dir, const char* name) {
    const std::string path = dir.Write(name, SDF::test::SaveToString(*doc.GetSDFDoc(), 0));
    const support::CommandResult r =
        support::RunCommand({"pdftoppm", "-r", "72", "-f", "1", "-l", "1", path}, support::ErrorOutput::e_discard);
    EXPECT_EQ(r.status, 0) << name;
    return r.output;
}

// The annotations of a page, given appearances, exported and merged into
// the page without them (appearances made anew): poppler draws the merged
// page as it draws the source.
TEST_F(XFDFMergeAnnotTest, TheMergedPageRendersAsTheSource) {
    KZR_REQUIRE_TOOL("pdftoppm");
    PDFDoc source = OpenMergeAnnotFixture();
    Obj* page = PDFDoc::GetPage(*source.GetSDFDoc(), 1).GetSDFObj();
    for (int i = 0; i < PDF::Page::GetNumAnnots(page); ++i) {
        const PDF::Annot annot(PDF::Page::GetAnnot(page, unsigned(i)));
        if (annot.GetType() != PDF::Annot::e_Popup) annot.RefreshAppearance();
    }
    std::map<unsigned, std::string> objects = MergeAnnotObjects();
    objects[3] = "<< /Type /Page /Parent 2 0 R >>";
    PDFDoc bare = PDF::testing::OpenObjects(objects);
    const support::ScratchDir dir;
    const std::string empty = MergeAnnotRendered(bare, dir, "bare.pdf");
    MergeAnnotRun(bare, MergeAnnotExport(source), nullptr, true);
    EXPECT_EQ(MergeAnnotNumbers(bare, 1).size(), MergeAnnotNumbers(source, 1).size());
    const std::string merged = MergeAnnotRendered(bare, dir, "merged.pdf");
    EXPECT_NE(merged, empty);
    EXPECT_TRUE(merged == MergeAnnotRendered(source, dir, "source.pdf")) << "the merged page draws otherwise";
}

// A 2 x 2 red RGB picture as the data URI of a PNG file.
constexpr const char kMergeAnnotRedPng[] =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg==";

// New annotations land on their page: "Annots" is made when the page has
// none; a referenced page and image data become the appearance, without the
// marker of an image appearance; with refresh an annotation without one
// gets one.
TEST_F(XFDFMergeAnnotTest, NewAnnotationsAndTheirAppearances) {
    KZR_REQUIRE_TOOL("qpdf");
    struct Case {
        const char* what;
        std::string element;
        bool refresh;
        bool has_ap;
    } cases[] = {
        {"no appearance asked", "<square page=\"1\" name=\"new\" rect=\"10,10,60,60\" color=\"#FF0000\"/>", false,
         false},
        {"an appearance made", "<square page=\"1\" name=\"new\" rect=\"10,10,60,60\" color=\"#FF0000\"/>", true,
         true},
        {"an appearance referenced: the page as a form",
         "<square page=\"1\" name=\"new\" rect=\"10,10,60,60\"><apref objnum=\"4\" gennum=\"0\"/></square>", false,
         true},
        {"image data", std::string("<stamp page=\"1\" name=\"new\" rect=\"10,10,60,60\"><imagedata>") +
                           kMergeAnnotRedPng + "</imagedata></stamp>",
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PDFDoc doc = OpenMergeAnnotFixture();
        const std::vector<UInt32> page1 = MergeAnnotNumbers(doc, 1);
        MergeAnnotRun(doc, "<xfdf><annots>" + c.element + "</annots></xfdf>", nullptr, c.refresh);
        EXPECT_EQ(MergeAnnotNumbers(doc, 1), page1);
        Obj* annots = MergeAnnotPageAnnots(doc, 2);
        ASSERT_TRUE(annots && annots->IsArray());
        ASSERT_EQ(annots->Size(), 1u);
        Obj* placed = annots->GetAt(0);
        EXPECT_EQ(placed->FindObj(Name("P"))->GetObjNum(), 4u);
        EXPECT_EQ(placed->FindObj(Name("imagedata")), nullptr);
        Obj* ap = placed->FindObj(Name("AP"));
        EXPECT_EQ(ap != nullptr, c.has_ap);
        if (ap) {
            Obj* normal = ap->FindObj(Name("N"));
            EXPECT_TRUE(normal && normal->IsStream());
            EXPECT_EQ(ap->FindObj(Name("__kzrFromImage")), nullptr);
        }
        support::ScratchDir dir;
        EXPECT_EQ(SDF::test::QpdfCheck(dir.Write("merged.pdf", SDF::test::SaveToString(*doc.GetSDFDoc(), 0))), "");
    }
}

// The structure element that the custom data "StructNodeID" names gets a
// parent-tree entry, and the placed annotation its StructParent; the
// identifier does not stay in the custom data.
TEST_F(XFDFMergeAnnotTest, AStructureNodeIDLinksTheElement) {
    struct Case {
        const char* id;
        bool linked;
    } cases[] = {{"el1", true}, {"nothing", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        PDFDoc doc = OpenMergeAnnotFixture();
        MergeAnnotRun(doc, std::string("<xfdf><annots><square page=\"1\" name=\"new\" rect=\"1,1,9,9\">"
                                       "<kzr-custom-data bytes=\"{&quot;StructNodeID&quot;:&quot;") +
                               c.id + "&quot;,&quot;k&quot;:&quot;v&quot;}\"/></square></annots></xfdf>");
        Obj* annots = MergeAnnotPageAnnots(doc, 2);
        ASSERT_TRUE(annots && annots->Size() == 1);
        const PDF::Annot placed(annots->GetAt(0));
        EXPECT_TRUE(placed.GetCustomData(UString("StructNodeID")).Empty());
        EXPECT_EQ(placed.GetCustomData(UString("k")).ConvertToUtf8(), "v");
        Obj* key = placed.GetSDFObj()->FindObj(Name("StructParent"));
        Obj* tree = doc.GetSDFDoc()->GetObj(40)->FindObj(Name("ParentTree"));
        if (!c.linked) {
            EXPECT_EQ(key, nullptr);
            EXPECT_EQ(tree, nullptr);
            continue;
        }
        ASSERT_TRUE(key && key->IsNumber());
        Obj* nums = tree ? tree->FindObj(Name("Nums")) : nullptr;
        ASSERT_TRUE(nums && nums->IsArray() && nums->Size() == 2);
        EXPECT_EQ(nums->GetAt(0)->GetNumber(), key->GetNumber());
        EXPECT_EQ(nums->GetAt(1)->GetObjNum(), 41u);
    }
}

}  // namespace
}  // namespace kzr::FDF
