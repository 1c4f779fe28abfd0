#include "FDF/XFDFMerge.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/Options/JSONOptionsBase.h"
#include "JS/JSContext.h"
#include "JS/JSEngine.h"
#include "JS/JSLimits.h"
#include "PDF/Annot.h"
#include "PDF/Field.h"
#include "PDF/FormScripts.h"
#include "PDF/PDFAcroFormsImpl.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/AnnotOptions.h"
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

// Appearances are made through the framework an initialised program has.
const bool g_xfdf_merge_refresh_installed = (PDF::Annots::InstallAppearanceRefresh(), true);

// Two pages. Page 1 holds a square "sq" (10), a text note "note" (11) with
// its popup (12), a second note "other" (13) sharing that popup, and the
// widgets of the form: a text field "name" (20), a multi-select list box
// "list" (21), a check box "agree" (22), and "group" (23), a node with the
// kid "group.sub" (24). Page 2 holds "far" (30).
std::map<unsigned, std::string> MergeFixtureObjects() {
    std::map<unsigned, std::string> o;
    o[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [20 0 R 21 0 R 22 0 R 23 0 R] "
           "/DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 40 0 R /ZaDb 41 0 R >> >> >> >>";
    o[2] = "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] /MediaBox [0 0 612 792] >>";
    o[3] = "<< /Type /Page /Parent 2 0 R /Annots [10 0 R 11 0 R 12 0 R 13 0 R 20 0 R 21 0 R 22 0 R 24 0 R] >>";
    o[4] = "<< /Type /Page /Parent 2 0 R /Annots [30 0 R] >>";
    o[10] = "<< /Type /Annot /Subtype /Square /NM (sq) /Rect [10 10 50 50] /P 3 0 R >>";
    o[11] = "<< /Type /Annot /Subtype /Text /NM (note) /Rect [100 100 120 120] /Popup 12 0 R /P 3 0 R >>";
    o[12] = "<< /Type /Annot /Subtype /Popup /Rect [120 100 220 160] /Parent 11 0 R /P 3 0 R >>";
    o[13] = "<< /Type /Annot /Subtype /Text /NM (other) /Rect [140 100 160 120] /Popup 12 0 R /P 3 0 R >>";
    o[20] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [50 700 250 720] /P 3 0 R /DA (/Helv 12 Tf 0 g) >>";
    o[21] = "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 2097152 /T (list) /Opt [(a) (b) (c)] "
            "/Rect [50 600 150 660] /P 3 0 R /DA (/Helv 10 Tf 0 g) >>";
    o[22] = "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /Rect [50 560 70 580] /P 3 0 R /AS /Off "
            "/AP << /N << /Yes 42 0 R /Off 43 0 R >> >> >>";
    o[23] = "<< /T (group) /Kids [24 0 R] >>";
    o[24] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (sub) /Parent 23 0 R /V (kept) /Rect [50 500 250 520] "
            "/P 3 0 R >>";
    o[30] = "<< /Type /Annot /Subtype /Circle /NM (far) /Rect [10 10 40 40] /P 4 0 R >>";
    o[40] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    o[41] = "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>";
    o[42] = "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length LEN >>\nstream\n0 0 m 20 20 l S\nendstream";
    o[43] = "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length LEN >>\nstream\n\nendstream";
    return o;
}

PDFDoc OpenMergeFixture() { return PDF::testing::OpenObjects(MergeFixtureObjects()); }

std::string MergeXfdf(const std::string& body) { return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xfdf>" + body + "</xfdf>"; }

void MergeText(PDFDoc& doc, const std::string& xfdf, bool force = false, XFDFMergeReport* report = nullptr,
               bool refresh = false) {
    JSONOptionsBase set;
    if (force) set.PutBool("Force", true);
    const PDF::MergeXFDFOptions opts(&set);
    doc.MergeXFDF(xfdf, opts, refresh, report);
}

Obj* PageAnnots(PDFDoc& doc, int page) { return PDF::Page::GetAnnotsArray(PDFDoc::GetPage(*doc.GetSDFDoc(), page).GetSDFObj()); }

// The "NM" (or, without one, the subtype in brackets) of each entry of the
// page's "Annots".
std::string AnnotNames(PDFDoc& doc, int page) {
    Obj* annots = PageAnnots(doc, page);
    std::string out;
    for (UInt32 i = 0; annots && i < annots->Size(); ++i) {
        Obj* annot = annots->GetAt(i);
        Obj* nm = annot->FindObj(Name("NM"));
        Obj* subtype = annot->FindObj(Name("Subtype"));
        out += (i ? " " : "") + (nm ? ObjAsUTF8(nm) : "[" + ObjAsUTF8(subtype) + "]");
    }
    return out;
}

Obj* AnnotNamed(PDFDoc& doc, int page, const std::string& nm) {
    Obj* annots = PageAnnots(doc, page);
    for (UInt32 i = 0; annots && i < annots->Size(); ++i) {
        if (ObjAsUTF8(annots->GetAt(i)->FindObj(Name("NM"))) == nm) return annots->GetAt(i);
    }
    return nullptr;
}

// The saved document passes qpdf --check ("" when it does).
std::string SavedCheck(PDFDoc& doc) {
    support::ScratchDir dir;
    const std::string path = dir.Write("merged.pdf", SDF::test::SaveToString(*doc.GetSDFDoc(), 0));
    return SDF::test::QpdfCheck(path);
}

std::string TextOf(Obj* obj) { return ObjAsUTF8(obj); }

// The document saved to dir and then read by another program (its output,
// standard error dropped).
std::string SavedThrough(PDFDoc& doc, support::ScratchDir& dir, std::vector<std::string> argv) {
    const std::string path = dir.Write("saved.pdf", SDF::test::SaveToString(*doc.GetSDFDoc(), 0));
    for (std::string& arg : argv) {
        if (arg == "IN") arg = path;
    }
    const support::CommandResult r = support::RunCommand(argv, support::ErrorOutput::e_discard);
    EXPECT_EQ(r.status, 0) << argv[0];
    return r.output;
}

// Field name to value, as pdftk reads the saved document.
std::map<std::string, std::string> PdftkFieldValues(PDFDoc& doc) {
    support::ScratchDir dir;
    std::map<std::string, std::string> values;
    std::string name;
    std::istringstream lines(SavedThrough(doc, dir, {"pdftk", "IN", "dump_data_fields_utf8"}));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("FieldName: ", 0) == 0) name = line.substr(11);
        else if (line.rfind("FieldValue: ", 0) == 0) values[name] = line.substr(12);
    }
    return values;
}

class XFDFMergeTest : public ::testing::Test {
protected:
    // Appearances made anew measure text in the standard fonts.
    static void SetUpTestSuite() { PDF::Fnt::BuildBase14WidthTables(); }
    static void TearDownTestSuite() { PDF::Fnt::FreeBase14WidthTables(); }
};

TEST_F(XFDFMergeTest, ReplacesTheNamedAnnotationInPlaceAndAppendsTheRest) {
    KZR_REQUIRE_TOOL("qpdf");
    PDFDoc doc = OpenMergeFixture();
    MergeText(doc, MergeXfdf("<annots>"
                        "<square page=\"0\" name=\"sq\" rect=\"1,2,3,4\" title=\"new\"/>"
                        "<circle page=\"0\" name=\"fresh\" rect=\"5,5,9,9\"/>"
                        "<circle name=\"far\" rect=\"7,7,8,8\" title=\"moved\"/>"
                        "</annots>"));
    EXPECT_EQ(AnnotNames(doc, 1), "sq note [Popup] other [Widget] [Widget] [Widget] [Widget] fresh");
    Obj* square = AnnotNamed(doc, 1, "sq");
    EXPECT_EQ(TextOf(square->FindObj(Name("T"))), "new");
    EXPECT_EQ(square->FindObj(Name("P"))->GetObjNum(), 3u);
    EXPECT_EQ(square->FindObj(Name("Page")), nullptr);
    EXPECT_NE(square->GetObjNum(), 10u);
    Obj* fresh = AnnotNamed(doc, 1, "fresh");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->FindObj(Name("P"))->GetObjNum(), 3u);
    // Without a page number, the name is looked for on every page.
    EXPECT_EQ(AnnotNames(doc, 2), "far");
    EXPECT_EQ(TextOf(AnnotNamed(doc, 2, "far")->FindObj(Name("T"))), "moved");
    EXPECT_EQ(SavedCheck(doc), "");
}

// Fields, pages and annotations that are not there: the document is left
// exactly as it was.
TEST_F(XFDFMergeTest, WhatIsNotThereChangesNothing) {
    PDFDoc doc = OpenMergeFixture();
    PDFDoc fresh = OpenMergeFixture();
    XFDFMergeReport report;
    MergeText(doc,
              MergeXfdf("<fields><field name=\"nowhere\"><value>x</value></field>"
                        "<field name=\"nowhere\"><field name=\"deeper\"><value>y</value></field></field>"
                        "<field name=\"group\"><field name=\"other\"><value>z</value><value>w</value></field></field>"
                        "</fields><annots><square page=\"2\" name=\"sq\" rect=\"1,1,2,2\"/>"
                        "<circle page=\"7\" name=\"new\" rect=\"1,1,2,2\"/></annots>"
                        "<delete><id>nothing</id><id></id></delete>"),
              false, &report);
    EXPECT_EQ(SDF::test::DumpDocument(*doc.GetSDFDoc()), SDF::test::DumpDocument(*fresh.GetSDFDoc()));
    EXPECT_EQ(report.m_changed_fields.size(), 0u);
    EXPECT_EQ(report.m_removed_annots.size(), 0u);
    // What was passed over is named, each once.
    EXPECT_EQ(report.m_unknown_fields, (std::vector<std::string>{"nowhere", "nowhere.deeper", "group.other"}));
    std::vector<std::string> dropped;
    for (const XFDFDroppedAnnot& annot : report.m_dropped_annots) {
        dropped.push_back(annot.m_name + " " + std::to_string(int(annot.m_page)));
    }
    EXPECT_EQ(dropped, (std::vector<std::string>{"sq 3", "new 8"}));
}

// Where the XFDF page number (from 0) sends an annotation.
TEST_F(XFDFMergeTest, PageNumbers) {
    const std::string page1 = "sq note [Popup] other [Widget] [Widget] [Widget] [Widget]";
    struct Case {
        const char* page;  // the attribute, or null for none
        const char* name;
        std::string page1;
        std::string page2;
    } cases[] = {
        {"2", "x", page1, "far"},                     // past the last page: dropped
        {"99999999999", "x", page1, "far"},
        {"1.4", "x", page1, "far x"},                 // rounded
        {"0.6", "x", page1, "far x"},
        {nullptr, "x", page1, "far x"},               // no match, no page: the last page
        {nullptr, "sq", page1, "far"},                // found by name on any page
        {"-1", "sq", page1, "far"},                   // before the first: as without a page
        {"-3", "x", page1, "far x"},
        {"1", "sq", page1, "far sq"},                 // on its page only: not found on page 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page ? c.page : "none") + " " + c.name);
        PDFDoc doc = OpenMergeFixture();
        const std::string page = c.page ? std::string(" page=\"") + c.page + "\"" : "";
        MergeText(doc, MergeXfdf("<annots><circle" + page + " name=\"" + c.name + "\" rect=\"1,1,2,2\"/></annots>"));
        EXPECT_EQ(AnnotNames(doc, 1), c.page1);
        EXPECT_EQ(AnnotNames(doc, 2), c.page2);
    }
}

TEST_F(XFDFMergeTest, NamesAreRequiredAndUniqueUnlessForced) {
    KZR_REQUIRE_TOOL("qpdf");
    const std::string unnamed = "XFDF contains unnamed annotation or widget - MergeXFDF algorithm is not designed "
                                "to handle this situation. If you still want to proceed and add all the "
                                "annotations/widgets to the document, set Force option to true";
    const std::string duplicate = "XFDF contains duplicate annotation or widget name (twice) - MergeXFDF algorithm "
                                  "is not designed to handle this situation. If you still want to proceed and add "
                                  "only the last annotation/widget with duplicate name to the document, set Force "
                                  "option to true";
    struct Case {
        const char* what;
        std::string body;
        std::string message;  // without Force
        std::string page1_forced;
    } cases[] = {
        {"unnamed", "<square page=\"0\" name=\"before\" rect=\"1,1,2,2\"/><circle page=\"0\" rect=\"1,1,2,2\"/>",
         unnamed, "sq note [Popup] other [Widget] [Widget] [Widget] [Widget] before [Circle]"},
        {"duplicate",
         "<square page=\"0\" name=\"twice\" rect=\"1,1,2,2\" title=\"1\"/>"
         "<square page=\"0\" name=\"twice\" rect=\"1,1,2,2\" title=\"2\"/>",
         duplicate, "sq note [Popup] other [Widget] [Widget] [Widget] [Widget] twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PDFDoc refused = OpenMergeFixture();
        try {
            MergeText(refused, MergeXfdf("<annots>" + c.body + "</annots>"));
            ADD_FAILURE() << "no exception";
        } catch (const Common::Exception& e) {
            EXPECT_EQ(std::string(e.GetMessage()), c.message);
            EXPECT_STREQ(e.GetFunction(), "ModifyAnnot");
        }
        // Nothing of the refused run stays.
        PDFDoc untouched = OpenMergeFixture();
        EXPECT_EQ(SDF::test::DumpDocument(*refused.GetSDFDoc()), SDF::test::DumpDocument(*untouched.GetSDFDoc()));

        PDFDoc forced = OpenMergeFixture();
        MergeText(forced, MergeXfdf("<annots>" + c.body + "</annots>"), true);
        EXPECT_EQ(AnnotNames(forced, 1), c.page1_forced);
    }
    PDFDoc forced = OpenMergeFixture();
    MergeText(forced, MergeXfdf("<annots>" + cases[1].body + "</annots>"), true);
    EXPECT_EQ(TextOf(AnnotNamed(forced, 1, "twice")->FindObj(Name("T"))), "2");
}

TEST_F(XFDFMergeTest, FieldValues) {
    struct Case {
        const char* what;
        std::string fields;
        UInt32 field;     // object to look at
        std::string key;  // its entry, as qpdf would print a simple value
        std::string expected;
    } cases[] = {
        {"text takes the first of two values", "<field name=\"name\"><value>one</value><value>two</value></field>", 20,
         "V", "(one)"},
        {"text with Unicode", "<field name=\"name\"><value>\xc3\xa9t\xc3\xa9 \xe2\x82\xac</value></field>", 20, "V",
         "\xc3\xa9t\xc3\xa9 \xe2\x82\xac"},
        {"a list box takes both", "<field name=\"list\"><value>a</value><value>c</value></field>", 21, "V", "[(a) (c)]"},
        {"the selected indices with them", "<field name=\"list\"><value>a</value><value>c</value></field>", 21, "I",
         "[0 2]"},
        {"a field without value keeps its value", "<field name=\"group.sub\"/>", 24, "V", "(kept)"},
        {"so does one with only unknown children", "<field name=\"group\"><field name=\"sub\"><valu>x</valu>"
         "</field></field>", 24, "V", "(kept)"},
        {"an empty value empties it", "<field name=\"group\"><field name=\"sub\"><value/></field></field>", 24,
         "V", "()"},
        {"a node with kids keeps its kids' values", "<field name=\"group\"/>", 24, "V", "(kept)"},
        {"a nested name reaches the kid", "<field name=\"group\"><field name=\"sub\"><value>s</value></field></field>",
         24, "V", "(s)"},
        {"a check box state is a name", "<field name=\"agree\"><value>Yes</value></field>", 22, "V", "/Yes"},
        {"and sets the appearance state", "<field name=\"agree\"><value>Yes</value></field>", 22, "AS", "/Yes"},
        {"Off is a name too", "<field name=\"agree\"><value>Off</value></field>", 22, "V", "/Off"},
        {"an empty check box value is a string", "<field name=\"agree\"><value></value></field>", 22, "V", "()"},
        {"an unknown field changes nothing", "<field name=\"nowhere\"><value>x</value></field>", 20, "V", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PDFDoc doc = OpenMergeFixture();
        MergeText(doc, MergeXfdf("<fields>" + c.fields + "</fields>"));
        Obj* value = doc.GetSDFDoc()->GetObj(c.field)->FindObj(Name(c.key.c_str()));
        std::string shown = "none";
        if (value && value->IsString()) {
            const std::string text = TextOf(value);
            shown = c.expected.front() == '(' ? "(" + text + ")" : text;
        } else if (value && value->IsName()) {
            shown = std::string("/") + value->GetName();
        } else if (value && value->IsArray()) {
            shown = "[";
            for (UInt32 i = 0; i < value->Size(); ++i) {
                Obj* item = value->GetAt(i);
                shown += (i ? " " : "") +
                         (item->IsNumber() ? std::to_string(int(item->GetNumber())) : "(" + TextOf(item) + ")");
            }
            shown += "]";
        }
        EXPECT_EQ(shown, c.expected);
    }
}

// Widgets come unnamed (their pages counted from 1), so only under Force:
// one of a new field makes the field (its value, read before it, lands
// after all annotations); one of an existing field is matched by the
// field's full name and replaces that widget on the page and in the field.
TEST_F(XFDFMergeTest, WidgetsMakeOrUpdateTheirFields) {
    KZR_REQUIRE_TOOL("qpdf");
    PDFDoc doc = OpenMergeFixture();
    const std::string xfdf = MergeXfdf("<fields><field name=\"fresh\"><value>late</value></field></fields>"
                                       "<ffield name=\"fresh\" type=\"Tx\"/>"
                                       "<ffield name=\"name\" type=\"Tx\"/>"
                                       "<annots><widget field=\"fresh\" page=\"2\">"
                                       "<rect x1=\"10\" y1=\"10\" x2=\"110\" y2=\"30\"/></widget>"
                                       "<widget field=\"name\" page=\"1\">"
                                       "<rect x1=\"60\" y1=\"710\" x2=\"260\" y2=\"730\"/></widget></annots>");
    EXPECT_THROW(MergeText(doc, xfdf), Common::Exception);
    MergeText(doc, xfdf, true);

    UString rest;
    Obj* fresh = PDF::FindFieldName(*doc.GetSDFDoc(), UString("fresh"), rest);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(rest.Empty());
    EXPECT_EQ(TextOf(fresh->FindObj(Name("V"))), "late");
    // On page 2, after what was there.
    EXPECT_EQ(AnnotNames(doc, 2), "far [Widget]");
    // The new widget takes the old one's place on the page and in the
    // field; the old one is in neither.
    Obj* placed = PageAnnots(doc, 1)->GetAt(4);
    EXPECT_NE(placed->GetObjNum(), 20u);
    Obj* rect = placed->FindObj(Name("Rect"));
    ASSERT_TRUE(rect && rect->IsArray());
    EXPECT_EQ(rect->GetAt(0)->GetNumber(), 60);
    EXPECT_EQ(AnnotNames(doc, 1), "sq note [Popup] other [Widget] [Widget] [Widget] [Widget]");
    Obj* name = PDF::FindFieldName(*doc.GetSDFDoc(), UString("name"), rest);
    ASSERT_NE(name, nullptr);
    std::vector<UInt32> widgets;
    for (Obj* widget : PDF::Field(name).GetWidgets()) widgets.push_back(widget->GetObjNum());
    EXPECT_EQ(widgets, std::vector<UInt32>{placed->GetObjNum()});
    EXPECT_EQ(SavedCheck(doc), "");
}

// The report lists the fields whose value changed, the places a
// replacement or a deletion cleared and the annotations placed.
TEST_F(XFDFMergeTest, ReportsTheChangedFieldsAndPlaces) {
    PDFDoc doc = OpenMergeFixture();
    XFDFMergeReport report;
    MergeText(doc,
              MergeXfdf("<fields><field name=\"name\"><value>x</value></field><field name=\"agree\"><value>Yes</value>"
                        "</field><field name=\"group\"><field name=\"sub\"><value>kept</value></field></field></fields>"
                        "<annots><square page=\"0\" name=\"sq\" rect=\"1,2,3,4\"/>"
                        "<circle page=\"1\" name=\"c\" rect=\"5,6,7,8\"/></annots>"
                        "<delete><id>far</id></delete>"),
              false, &report);
    // "group.sub" had that value already.
    ASSERT_EQ(report.m_changed_fields.size(), 2u);
    EXPECT_EQ(report.m_changed_fields[0].GetSDFObj()->GetObjNum(), 20u);
    EXPECT_EQ(report.m_changed_fields[1].GetSDFObj()->GetObjNum(), 22u);
    std::vector<std::string> places;
    for (const XFDFRemovedAnnot& place : report.m_removed_annots) {
        places.push_back(std::to_string(place.m_page) + ": " + std::to_string(int(place.x1)) + " " +
                         std::to_string(int(place.y1)) + " " + std::to_string(int(place.x2)) + " " +
                         std::to_string(int(place.y2)));
    }
    const std::vector<std::string> expected = {"1: 10 10 50 50", "2: 10 10 40 40"};
    EXPECT_EQ(places, expected);
    std::vector<std::string> changed;
    for (const XFDFChangedAnnot& entry : report.m_changed_annots) {
        changed.push_back(TextOf(entry.m_annot->FindObj(Name("NM"))) + " on " + std::to_string(entry.m_page_obj_num));
    }
    EXPECT_EQ(changed, (std::vector<std::string>{"sq on 3", "c on 4"}));
    EXPECT_EQ(AnnotNamed(doc, 1, "sq"), report.m_changed_annots[0].m_annot);
}

// A note replaced by one without a popup keeps the popup it shares; the
// popup's parent changes only when it was the note replaced.
TEST_F(XFDFMergeTest, AReplacedNoteKeepsItsSharedPopup) {
    struct Case {
        const char* name;
        const char* parent_nm;  // the popup's parent afterwards
    } cases[] = {{"note", "note"}, {"other", "note"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = OpenMergeFixture();
        MergeText(doc, MergeXfdf(std::string("<annots><text page=\"0\" name=\"") + c.name +
                                 "\" rect=\"1,1,2,2\" title=\"new\"/></annots>"));
        EXPECT_EQ(AnnotNames(doc, 1), "sq note [Popup] other [Widget] [Widget] [Widget] [Widget]");
        Obj* replaced = AnnotNamed(doc, 1, c.name);
        ASSERT_NE(replaced->GetObjNum(), 11u);
        ASSERT_NE(replaced->GetObjNum(), 13u);
        EXPECT_EQ(replaced->FindObj(Name("Popup"))->GetObjNum(), 12u);
        Obj* parent = doc.GetSDFDoc()->GetObj(12)->FindObj(Name("Parent"));
        EXPECT_EQ(parent->GetObjNum(), AnnotNamed(doc, 1, c.parent_nm)->GetObjNum());
    }
}

TEST_F(XFDFMergeTest, DeletesByNameAndKeepsASharedPopup) {
    KZR_REQUIRE_TOOL("qpdf");
    PDFDoc doc = OpenMergeFixture();
    MergeText(doc, MergeXfdf("<delete><id>note</id><id>nothing</id></delete>"));
    EXPECT_EQ(AnnotNames(doc, 1), "sq [Popup] other [Widget] [Widget] [Widget] [Widget]");
    EXPECT_EQ(doc.GetSDFDoc()->GetObj(11)->FindObj(Name("P")), nullptr);
    // With the last annotation using it, the popup goes too.
    MergeText(doc, MergeXfdf("<delete><id>other</id></delete>"));
    EXPECT_EQ(AnnotNames(doc, 1), "sq [Widget] [Widget] [Widget] [Widget]");
    EXPECT_EQ(SavedCheck(doc), "");
}

TEST_F(XFDFMergeTest, LinksRepliesToParentsOfTheSameRun) {
    PDFDoc doc = OpenMergeFixture();
    MergeText(doc, MergeXfdf("<annots>"
                        "<text page=\"0\" name=\"reply\" inreplyto=\"parent\" rect=\"1,1,2,2\"/>"
                        "<text page=\"0\" name=\"parent\" rect=\"1,1,2,2\"/>"
                        "<text page=\"0\" name=\"toexisting\" inreplyto=\"sq\" rect=\"1,1,2,2\"/>"
                        "<text page=\"0\" name=\"orphan\" inreplyto=\"missing\" rect=\"1,1,2,2\"/>"
                        "</annots>"));
    Obj* irt = AnnotNamed(doc, 1, "reply")->FindObj(Name("IRT"));
    ASSERT_TRUE(irt && irt->IsIndirect());
    EXPECT_EQ(irt->GetObjNum(), AnnotNamed(doc, 1, "parent")->GetObjNum());
    irt = AnnotNamed(doc, 1, "toexisting")->FindObj(Name("IRT"));
    ASSERT_TRUE(irt && irt->IsIndirect());
    EXPECT_EQ(irt->GetObjNum(), 10u);
    irt = AnnotNamed(doc, 1, "orphan")->FindObj(Name("IRT"));
    ASSERT_TRUE(irt && irt->IsString());
    EXPECT_EQ(TextOf(irt), "missing");
}

// A new annotation's popup goes onto the page just before it.
// XFDF destinations name pages by number (from 1); after the merge a link's
// go-to names the page object, whichever page the link itself is on.
TEST_F(XFDFMergeTest, LinkDestinationsNameThePageObject) {
    struct Case {
        const char* what;
        std::string action;
        Int32 page_obj;  // what D[0] names; 0: stays a number
    } cases[] = {
        {"second page", "<OnActivation><Action><GoTo><Dest><Fit Page=\"2\"/></Dest></GoTo></Action></OnActivation>", 4},
        {"first page", "<OnActivation><Action><GoTo><Dest><XYZ Page=\"1\" Left=\"5\" Top=\"7\"/></Dest></GoTo></Action>"
                       "</OnActivation>", 3},
        {"past the last page", "<OnActivation><Action><GoTo><Dest><Fit Page=\"9\"/></Dest></GoTo></Action>"
                               "</OnActivation>", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PDFDoc doc = OpenMergeFixture();
        MergeText(doc, MergeXfdf("<annots><link page=\"1\" name=\"lk\" rect=\"1,1,9,9\">" + c.action + "</link></annots>"));
        Obj* link = AnnotNamed(doc, 2, "lk");
        ASSERT_NE(link, nullptr);
        Obj* action = link->FindObj(Name("A"));
        ASSERT_TRUE(action && action->IsDict());
        Obj* dest = action->FindObj(Name("D"));
        ASSERT_TRUE(dest && dest->IsArray() && dest->Size() > 0);
        Obj* page = dest->GetAt(0);
        if (c.page_obj == 0) {
            EXPECT_TRUE(page->IsNumber());
        } else {
            ASSERT_TRUE(page->IsIndirect());
            EXPECT_EQ(page->GetObjNum(), UInt32(c.page_obj));
        }
    }
}

TEST_F(XFDFMergeTest, PlacesThePopupWithItsAnnotation) {
    KZR_REQUIRE_TOOL("qpdf");
    PDFDoc doc = OpenMergeFixture();
    MergeText(doc, MergeXfdf("<annots><text page=\"1\" name=\"n\" rect=\"1,1,2,2\">"
                        "<popup rect=\"3,3,9,9\" open=\"yes\"/></text></annots>"));
    EXPECT_EQ(AnnotNames(doc, 2), "far [Popup] n");
    Obj* note = AnnotNamed(doc, 2, "n");
    Obj* popup = PageAnnots(doc, 2)->GetAt(1);
    EXPECT_TRUE(note->FindObj(Name("Popup"))->IsEqual(popup));
    EXPECT_TRUE(popup->FindObj(Name("Parent"))->IsEqual(note));
    EXPECT_EQ(SavedCheck(doc), "");
}

TEST_F(XFDFMergeTest, EntryPoints) {
    // The empty string does nothing; other text is a path.
    PDFDoc doc = OpenMergeFixture();
    MergeText(doc, "");
    EXPECT_THROW(MergeText(doc, "/nowhere/file.xfdf"), Common::Exception);

    support::ScratchDir dir;
    const std::string path =
        dir.Write("in.xfdf", MergeXfdf("<fields><field name=\"name\"><value>from a file</value></field></fields>"));
    MergeText(doc, path);
    EXPECT_EQ(TextOf(doc.GetSDFDoc()->GetObj(20)->FindObj(Name("V"))), "from a file");
    MergeText(doc, "<xfdf><fields><field name=\"name\"><value>bare</value></field></fields></xfdf>");
    EXPECT_EQ(TextOf(doc.GetSDFDoc()->GetObj(20)->FindObj(Name("V"))), "bare");
}

// A run that fails part way leaves the document and the report as they
// were, whatever it had changed by then: a field value, a replaced, a new
// and a deleted annotation with its popup. The message says where it failed.
TEST_F(XFDFMergeTest, AFailedRunChangesNothing) {
    KZR_REQUIRE_TOOL("qpdf");
    const std::string before = "<fields><field name=\"name\"><value>v</value></field>"
                               "<field name=\"agree\"><value>Yes</value></field>"
                               "<field name=\"list\"><value>a</value><value>b</value></field></fields>"
                               "<annots><square page=\"0\" name=\"sq\" rect=\"1,1,2,2\"/>"
                               "<text page=\"1\" name=\"made\" rect=\"1,1,2,2\"><popup rect=\"3,3,9,9\"/></text>"
                               "</annots><delete><id>note</id><id>other</id></delete>";
    struct Case {
        const char* what;
        std::string xfdf;
        std::string message_part;
    } cases[] = {
        {"malformed XML", MergeXfdf(before + "<annots><square></annots>"), "XML Parsing error"},
        {"odd hex data",
         MergeXfdf(before + "<annots><fileattachment page=\"0\" name=\"f\" rect=\"1,1,2,2\">"
                            "<data MODE=\"RAW\" ENCODING=\"HEX\" length=\"3\">ABC</data></fileattachment></annots>"),
         "(XFDF element \"data\")"},
        {"non-hex digits",
         MergeXfdf(before + "<annots><fileattachment page=\"0\" name=\"f\" rect=\"1,1,2,2\">"
                            "<data MODE=\"RAW\" ENCODING=\"HEX\" length=\"2\">ZZ</data></fileattachment></annots>"),
         "(XFDF element \"data\")"},
        {"unnamed annotation", MergeXfdf(before + "<annots><circle page=\"0\" rect=\"1,1,2,2\"/></annots>"),
         "unnamed annotation"},
    };
    PDFDoc fresh = OpenMergeFixture();
    const std::string untouched = SDF::test::DumpDocument(*fresh.GetSDFDoc());
    for (const Case& c : cases) for (bool refresh : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + (refresh ? ", appearances made anew" : ""));
        PDFDoc doc = OpenMergeFixture();
        XFDFMergeReport report;
        report.AddRemovedAnnot(PDF::Rect(1, 2, 3, 4), 7);
        try {
            MergeText(doc, c.xfdf, false, &report, refresh);
            ADD_FAILURE() << "no exception";
        } catch (const Common::Exception& e) {
            EXPECT_NE(std::string(e.GetMessage()).find(c.message_part), std::string::npos) << e.GetMessage();
        }
        EXPECT_EQ(SDF::test::DumpDocument(*doc.GetSDFDoc()), untouched);
        ASSERT_EQ(report.m_removed_annots.size(), 1u);
        EXPECT_EQ(report.m_removed_annots[0].m_page, 7);
        EXPECT_EQ(report.m_changed_fields.size(), 0u);
        // The document still works: the same changes without the fault go in.
        MergeText(doc, MergeXfdf(before), false, nullptr, refresh);
        EXPECT_EQ(TextOf(doc.GetSDFDoc()->GetObj(20)->FindObj(Name("V"))), "v");
        EXPECT_EQ(AnnotNames(doc, 2), "far [Popup] made");
        EXPECT_EQ(SavedCheck(doc), "");
    }
}

// A merged value is what viewers show, refreshed or not: the document
// asked for appearances to be made (NeedAppearances), which opening it
// does, so its widget shows the old value until the merge deals with it.
TEST_F(XFDFMergeTest, ViewersShowTheMergedValueWithOrWithoutRefresh) {
    KZR_REQUIRE_TOOL("pdftotext");
    KZR_REQUIRE_TOOL("mutool");
    for (const bool refresh : {false, true}) {
        SCOPED_TRACE(refresh ? "refresh" : "no refresh");
        std::map<unsigned, std::string> objects = MergeFixtureObjects();
        objects[1].insert(objects[1].find("/DA"), "/NeedAppearances true ");
        objects[20].insert(objects[20].find("/Rect"), "/V (old text) ");
        PDFDoc doc = PDF::testing::OpenObjects(objects);
        PDFDoc::RefreshAppearancesIfNeeded(*doc.GetSDFDoc());
        MergeText(doc, MergeXfdf("<fields><field name=\"name\"><value>new text</value></field></fields>"), false,
                  nullptr, refresh);
        support::ScratchDir dir;
        for (const std::vector<std::string>& reader :
             {std::vector<std::string>{"pdftotext", "IN", "-"},
              std::vector<std::string>{"mutool", "draw", "-F", "txt", "IN"}}) {
            SCOPED_TRACE(reader[0]);
            const std::string text = SavedThrough(doc, dir, reader);
            EXPECT_NE(text.find("new text"), std::string::npos) << text;
            EXPECT_EQ(text.find("old text"), std::string::npos) << text;
        }
    }
}

// NeedAppearances makes the next opening refresh every field, which takes
// a widget's own /V for its field's value: the merge leaves none that is
// stale, so the merged value survives being opened and saved again.
TEST_F(XFDFMergeTest, AMergedValueSurvivesTheNextOpening) {
    KZR_REQUIRE_TOOL("pdftk");
    std::map<unsigned, std::string> objects = MergeFixtureObjects();
    objects[3].replace(objects[3].find("24 0 R]"), 7, "24 0 R 25 0 R]");
    objects[23] = "<< /FT /Tx /T (group) /V (first) /Kids [24 0 R 25 0 R] >>";
    objects[24] = "<< /Type /Annot /Subtype /Widget /Parent 23 0 R /V (stale) /Rect [50 500 250 520] /P 3 0 R >>";
    objects[25] = "<< /Type /Annot /Subtype /Widget /Parent 23 0 R /V (stale) /Rect [50 470 250 490] /P 3 0 R >>";
    PDFDoc doc = PDF::testing::OpenObjects(objects);
    MergeText(doc, MergeXfdf("<fields><field name=\"group\"><value>merged</value></field>"
                             "<field name=\"name\"><value>x</value></field></fields>"));
    const std::string saved = SDF::test::SaveToString(*doc.GetSDFDoc(), 0);
    PDFDoc again(reinterpret_cast<const UInt8*>(saved.data()), saved.size());
    PDFDoc::RefreshAppearancesIfNeeded(*again.GetSDFDoc());
    EXPECT_EQ(PdftkFieldValues(again)["group"], "merged");
}

// Full names hold dots: a flat "group.sub" reaches the kid, and neither it
// nor a name the document lacks changes how the names after it are read.
TEST_F(XFDFMergeTest, DottedNamesReachTheirFieldsAndUnknownOnesAreSkipped) {
    KZR_REQUIRE_TOOL("pdftk");
    PDFDoc doc = OpenMergeFixture();
    XFDFMergeReport report;
    MergeText(doc,
              MergeXfdf("<fields><field name=\"no.such\"><value>x</value></field>"
                        "<field name=\"group.sub\"><value>flat</value></field>"
                        "<field name=\"name\"><value>after</value></field>"
                        "<field name=\"group\"><field name=\"nope\"><value>y</value></field>"
                        "<field name=\"sub.deeper\"><value>z</value></field></field>"
                        "<field name=\"agree\"><value>Yes</value></field></fields>"),
              false, &report);
    std::map<std::string, std::string> values = PdftkFieldValues(doc);
    EXPECT_EQ(values["group.sub"], "flat");
    EXPECT_EQ(values["name"], "after");
    EXPECT_EQ(values["agree"], "Yes");
    EXPECT_EQ(report.m_unknown_fields, (std::vector<std::string>{"no.such", "group.nope", "group.sub.deeper"}));
    EXPECT_EQ(report.m_changed_fields.size(), 3u);
}

// A "field" without "value" (empty, a parent, or holding only an unknown
// child) changes no field, a parent that holds the type included.
TEST_F(XFDFMergeTest, FieldsWithoutValueAreLeftAlone) {
    KZR_REQUIRE_TOOL("qpdf");
    KZR_REQUIRE_TOOL("pdftk");
    std::map<unsigned, std::string> objects = MergeFixtureObjects();
    objects[20].insert(objects[20].find("/Rect"), "/V (before) ");
    objects[23] = "<< /FT /Tx /T (group) /Kids [24 0 R] >>";
    objects[24] = "<< /Type /Annot /Subtype /Widget /T (sub) /Parent 23 0 R /Rect [50 500 250 520] /P 3 0 R >>";
    PDFDoc doc = PDF::testing::OpenObjects(objects);
    MergeText(doc, MergeXfdf("<fields><field name=\"name\"/><field name=\"group\"><field name=\"sub\">"
                             "<value>s</value></field></field><field name=\"group\"><valu>v</valu></field></fields>"));
    std::map<std::string, std::string> values = PdftkFieldValues(doc);
    EXPECT_EQ(values["name"], "before");
    EXPECT_EQ(values["group.sub"], "s");
    support::ScratchDir dir;
    EXPECT_EQ(SavedThrough(doc, dir, {"qpdf", "--show-object=23", "IN"}), "<< /FT /Tx /Kids [ 24 0 R ] /T (group) >>\n");
}


// Merged values through the form's scripts, as a program that switches
// them on has it: the script glue's hooks installed, the setting on for
// the test and as before after it.
class XFDFMergeScriptTest : public XFDFMergeTest {
protected:
    void SetUp() override {
        m_hooks = PDF::GetFormScriptHooks();
        JS::InstallFormScriptHooks();
        PDF::SetFormScriptsEnabled(true);
        m_time = JS::GetScriptTimeLimitMs();
        JS::SetScriptTimeLimitMs(500);
    }
    void TearDown() override {
        PDF::SetFormScriptsEnabled(false);
        PDF::SetFormScriptHooks(m_hooks);
        JS::SetScriptTimeLimitMs(m_time);
    }

private:
    const PDF::FormScriptHooks* m_hooks = nullptr;
    UInt32 m_time = 0;
};

std::string MergeScript(const std::string& script) { return "<< /S /JavaScript /JS (" + script + ") >>"; }

// A scripted form on one page: text fields "a" (10) and "b" (11, 2), "sum"
// (12) calculated as a + b, "v" (13, old) whose validation refuses numbers
// over 10, and "f" (14) formatted as dollars. Extra entries of the form
// and of "a" as given.
std::map<unsigned, std::string> ScriptFormObjects(const std::string& form_extra, const std::string& a_extra = "") {
    std::map<unsigned, std::string> o;
    o[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R] " + form_extra +
           " /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 40 0 R >> >> >> >>";
    o[2] = "<< /Type /Pages /Count 1 /Kids [3 0 R] /MediaBox [0 0 612 792] >>";
    o[3] = "<< /Type /Page /Parent 2 0 R /Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R] >>";
    const auto widget = [](const char* name, int y, const std::string& extra) {
        return std::string("<< /Type /Annot /Subtype /Widget /FT /Tx /T (") + name + ") /Rect [50 " +
               std::to_string(y) + " 250 " + std::to_string(y + 20) + "] /P 3 0 R /DA (/Helv 12 Tf 0 g) " + extra +
               " >>";
    };
    o[10] = widget("a", 700, a_extra);
    o[11] = widget("b", 650, "/V (2)");
    o[12] = widget("sum", 600, "/AA << /C " + MergeScript("AFSimple_Calculate\\(\"SUM\", [\"a\", \"b\"]\\);") + " >>");
    o[13] = widget("v", 550, "/V (old) /AA << /V " +
                                 MergeScript("if \\(Number\\(event.value\\) > 10\\) event.rc = false;") + " >>");
    o[14] = widget("f", 500, "/AA << /F " + MergeScript("AFNumber_Format\\(2, 0, 0, 0, \"$\", true\\);") + " >>");
    o[40] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    return o;
}

std::vector<UInt32> ChangedFieldNumbers(const XFDFMergeReport& report) {
    std::vector<UInt32> out;
    for (const PDF::Field& field : report.m_changed_fields) out.push_back(field.GetSDFObj()->GetObjNum());
    return out;
}

// A merged value runs the form's events: the calculation it feeds, the
// validation that may refuse it; the refreshed appearances show the
// calculated value and the format script's text. Other programs read the
// saved values.
TEST_F(XFDFMergeScriptTest, MergedValuesRunCalculationsValidationAndFormat) {
    KZR_REQUIRE_TOOL("qpdf");
    KZR_REQUIRE_TOOL("pdftk");
    KZR_REQUIRE_TOOL("pdftotext");
    std::map<unsigned, std::string> objects = ScriptFormObjects("/CO [12 0 R]");
    // The calculated field shows its old value until the merge makes its
    // appearance anew.
    objects[12].insert(objects[12].find("/AA"), "/V (stale) /AP << /N 41 0 R >> ");
    objects[41] = "<< /Type /XObject /Subtype /Form /BBox [0 0 200 20] /Resources << /Font << /Helv 40 0 R >> >> "
                  "/Length LEN >>\nstream\nBT /Helv 12 Tf 2 5 Td (stale) Tj ET\nendstream";
    PDFDoc doc = PDF::testing::OpenObjects(objects);
    XFDFMergeReport report;
    MergeText(doc,
              MergeXfdf("<fields><field name=\"a\"><value>4</value></field><field name=\"v\"><value>99</value>"
                        "</field><field name=\"f\"><value>1234.5</value></field></fields>"),
              false, &report, true);
    EXPECT_EQ(SavedCheck(doc), "");
    std::map<std::string, std::string> values = PdftkFieldValues(doc);
    EXPECT_EQ(values["a"], "4");
    EXPECT_EQ(values["sum"], "6");
    EXPECT_EQ(values["v"], "old");
    EXPECT_EQ(values["f"], "1234.5");
    // The calculated field counts as changed after each value (each one
    // runs the calculations again); the refused value does not.
    EXPECT_EQ(ChangedFieldNumbers(report), (std::vector<UInt32>{10, 12, 14, 12}));
    support::ScratchDir dir;
    const std::string text = SavedThrough(doc, dir, {"pdftotext", "IN", "-"});
    EXPECT_NE(text.find("$1,234.50"), std::string::npos) << text;
    EXPECT_NE(text.find("6"), std::string::npos) << text;
    EXPECT_EQ(text.find("stale"), std::string::npos) << text;
    EXPECT_EQ(text.find("99"), std::string::npos) << text;

    // A value the validation takes goes in, and the next calculation sees
    // the values merged before.
    MergeText(doc, MergeXfdf("<fields><field name=\"v\"><value>5</value></field>"
                             "<field name=\"b\"><value>10</value></field></fields>"),
              false, nullptr, true);
    values = PdftkFieldValues(doc);
    EXPECT_EQ(values["v"], "5");
    EXPECT_EQ(values["sum"], "14");
}

// The events run when the form has a calculation order, the document a
// script context, or the field (or a parent) a validate action; otherwise
// the value is set directly and no script context is made.
TEST_F(XFDFMergeScriptTest, TheEventsRunOnlyWhereTheyApply) {
    struct Case {
        const char* what;
        std::string form_extra;
        std::string a_extra;
        bool context_first;
        bool scripts_on;
        const char* sum;
    };
    const std::string validate = "/AA << /V " + MergeScript("event.rc = true;") + " >>";
    const std::vector<Case> cases = {
        {"a calculation order", "/CO [12 0 R]", "", false, true, "5"},
        {"a validate action on the field", "", validate, false, true, "5"},
        {"a validate action on a parent", "", "/Parent 15 0 R", false, true, "5"},
        {"an existing script context", "", "", true, true, "5"},
        {"none of them", "", "", false, true, "none"},
        {"scripts switched off", "/CO [12 0 R]", validate, false, false, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<unsigned, std::string> objects = ScriptFormObjects(c.form_extra, c.a_extra);
        std::string name = "a";
        if (c.a_extra == "/Parent 15 0 R") {
            // "a" under a parent "p" that holds the validate action.
            objects[1].replace(objects[1].find("10 0 R"), 6, "15 0 R");
            objects[15] = "<< /T (p) /Kids [10 0 R] " + validate + " >>";
            objects[12].replace(objects[12].find("\"a\""), 3, "\"p.a\"");
            name = "p.a";
        }
        PDFDoc doc = PDF::testing::OpenObjects(objects);
        if (c.context_first) {
            ASSERT_TRUE(JS::GetJSContext(*doc.GetSDFDoc()).m_heap);
        }
        PDF::SetFormScriptsEnabled(c.scripts_on);
        MergeText(doc, MergeXfdf("<fields><field name=\"" + name + "\"><value>3</value></field></fields>"));
        PDF::SetFormScriptsEnabled(true);
        EXPECT_EQ(TextOf(doc.GetSDFDoc()->GetObj(10)->FindObj(Name("V"))), "3");
        Obj* sum = doc.GetSDFDoc()->GetObj(12)->FindObj(Name("V"));
        EXPECT_EQ(sum ? TextOf(sum) : "none", c.sum);
        if (!c.context_first && std::string(c.sum) == "none") {
            EXPECT_EQ(JS::FindContextRecord(*doc.GetSDFDoc()), nullptr);
        }
    }
}

}  // namespace
}  // namespace kzr::FDF
