// The structure side of the flow output: element dictionaries from tag
// elements, the structure of a finished page (elements, lists, parent tree,
// continued tables), tags with their boxes, and signals.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "PDF/Layout/FlowStructElements.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/Layout/StructTree.h"
#include "PDF/PDFDoc.h"
#include "PDF/Struct/SElement.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "SDF/SaveTestUtil.h"
#include "SDF/StructTree.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using SDF::Name;
using SDF::Obj;

Obj* StructGet(Obj* dict, const char* key) { return dict && dict->IsDict() ? dict->FindObj(Name(key)) : nullptr; }
std::string StructName(Obj* obj) { return obj && obj->IsName() ? obj->GetName() : "<none>"; }
std::string StructText(Obj* obj) {
    if (!obj || !obj->IsString()) return "<none>";
    return obj->GetAsPDFText();
}

// A document of `pages` empty pages (objects 3, 4, ...) with the given
// content stream on each (objects 20, 21, ...).
std::string StructFixtureBytes(UInt32 pages, const std::string& content) {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (UInt32 i = 0; i < pages; ++i) kids += std::to_string(3 + i) + " 0 R ";
    pdf.Obj(2, "<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>");
    for (UInt32 i = 0; i < pages; ++i) {
        pdf.Obj(3 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents " + std::to_string(20 + i) +
                           " 0 R /Resources << /Font << /F1 10 0 R >> >> >>");
        pdf.Obj(20 + i, "<< /Length LEN >>\nstream\n" + content + "\nendstream");
    }
    pdf.Obj(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    return pdf.Build("/Root 1 0 R");
}

struct StructDoc {
    explicit StructDoc(UInt32 pages = 1, const std::string& content = std::string())
        : bytes(StructFixtureBytes(pages, content)),
          pdf(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size()) {
        stream.SetDocument(pdf.GetSDFDoc());
        for (UInt32 i = 1; i <= pages; ++i) stream.SetPageObj(i, Page(i));
    }
    Obj* Page(UInt32 n) { return PDFDoc::GetPage(*pdf.GetSDFDoc(), n).GetSDFObj(); }
    // One tag with n pieces of content, each marked as a path would be.
    void Tagged(const std::string& tag, UInt32 content = 1) {
        stream.BeginTag(tag);
        for (UInt32 i = 0; i < content; ++i) {
            const FlowToPDFStream::PathMarking marking = stream.NextPathMarking();
            delete marking.properties;
        }
        stream.EndTag(tag);
    }
    // "<<Table::1>>" with one row of the given cells, one content each.
    void OneRowTable(const std::vector<std::string>& cells) {
        stream.BeginTag("<<Table::1>>");
        stream.BeginTag("<<TR::0>>");
        for (const std::string& cell : cells) Tagged(cell);
        stream.EndTag("<<TR::0>>");
        stream.EndTag("<<Table::1>>");
    }
    void FinishPage(UInt32 n) {
        stream.EndPageTags();
        stream.GetStructTree().CloseElement(Layout::ParseTagDescriptor("<<Page:" + std::to_string(n) + ":>>"));
        stream.WritePageStructure(Page(n), n);
    }
    void BeginPage(UInt32 n) {
        stream.GetStructTree().ResetMarkedContentIds();
        stream.GetStructTree().OpenElement(Layout::ParseTagDescriptor("<<Page:" + std::to_string(n) + ":>>"));
    }
    Obj* DocumentElement() {
        Obj* root = stream.GetStructRoot();
        const UInt32 n = SElement::GetNumKids(root);
        return n ? SElement::GetKidAsElement(root, n - 1).GetSDFObj() : nullptr;
    }

    std::string bytes;
    PDFDoc pdf;
    FlowToPDFStream stream;
};

// The element tree below an element as text: "S(kid kid ...)", marked
// content ids as numbers.
std::string StructTreeText(Obj* element, int depth = 0) {
    if (!element) return "null";
    if (element->IsNumber()) return std::to_string(static_cast<int>(element->GetNumber()));
    if (!element->IsDict() || depth > 32) return "?";
    std::string text = StructName(StructGet(element, "S"));
    const UInt32 kids = SDF::StructKidCount(element);
    if (kids == 0) return text;
    text += "(";
    for (UInt32 i = 0; i < kids; ++i) {
        if (i) text += " ";
        Obj* kid = SDF::StructKidAt(element, i);
        if (StructName(StructGet(kid, "Type")) == "MCR") text += "mcr" + std::to_string(int(StructGet(kid, "MCID")->GetNumber()));
        else text += StructTreeText(kid, depth + 1);
    }
    return text + ")";
}

// ---------------------------------------------------------------------------

struct ElementCase {
    const char* what;
    const char* tag;
    const char* text;
    const char* attributes;
    const char* alt;       // "<none>" when absent
    const char* row_span;  // "" when absent
    const char* col_span;
};

class StructElementDict : public ::testing::TestWithParam<ElementCase> {};

TEST_P(StructElementDict, CarriesTypeAltAndSpans) {
    const ElementCase& c = GetParam();
    StructDoc doc;
    doc.stream.EnsureDocumentElement();
    Obj* parent = doc.DocumentElement();
    const FlowTagRecord record{StringRef(c.tag), StringRef(c.text), StringRef(c.attributes), nullptr};
    Obj* element = AddFlowStructElement(doc.stream, record, *parent).GetSDFObj();
    ASSERT_TRUE(element && element->IsIndirect());
    EXPECT_EQ(StructName(StructGet(element, "S")), c.tag);
    EXPECT_EQ(StructGet(element, "P"), parent);
    EXPECT_EQ(SDF::StructKidAt(parent, SDF::StructKidCount(parent) - 1), element);
    EXPECT_EQ(StructText(StructGet(element, "Alt")), c.alt);
    Obj* a = StructGet(element, "A");
    auto span = [&](const char* key) {
        Obj* v = StructGet(a, key);
        return v && v->IsNumber() ? std::to_string(static_cast<long long>(v->GetNumber())) : std::string();
    };
    EXPECT_EQ(span("RowSpan"), c.row_span);
    EXPECT_EQ(span("ColSpan"), c.col_span);
    if (a) {
        EXPECT_EQ(StructName(StructGet(a, "O")), "Table");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tags, StructElementDict,
    ::testing::Values(ElementCase{"ShortParagraph", "P", "abc", "", "<none>", "", ""},
                      ElementCase{"LongParagraph", "P", "abcd", "", "abcd", "", ""},
                      ElementCase{"FigureWithoutText", "Figure", "", "", "", "", ""},
                      ElementCase{"HeadingGetsNoAlt", "H1", "A long heading", "", "<none>", "", ""},
                      ElementCase{"CellSpans", "TD", "", "{rs:2, cs:3}", "<none>", "2", "3"},
                      ElementCase{"CellBadRowSpan", "TH", "", "{rs:x, cs:3}", "<none>", "", "3"},
                      ElementCase{"CellStopsAtBadPiece", "TD", "", "{bad, cs:3}", "<none>", "", ""},
                      ElementCase{"CellHugeSpanIsNoNumber", "TD", "", "{rs:99999999999}", "<none>", "", ""},
                      ElementCase{"SpansOnlyForCells", "P", "", "{rs:2,cs:3}", "<none>", "", ""}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(StructElementDict, NonStructCarriesUserPropertiesAndLinksTheirIds) {
    StructDoc doc;
    doc.stream.EnsureDocumentElement();
    Obj* parent = doc.DocumentElement();
    Obj* ns = AddFlowStructElement(doc.stream, FlowTagRecord{"NonStruct", "17", "my alias", nullptr}, *parent)
                  .GetSDFObj();
    Obj* a = StructGet(ns, "A");
    EXPECT_EQ(StructName(StructGet(a, "O")), "UserProperties");
    Obj* p = StructGet(a, "P");
    ASSERT_TRUE(p && p->IsArray() && p->Size() == 2);
    EXPECT_EQ(StructText(StructGet(p->GetAt(0), "N")), "id");
    EXPECT_EQ(StructText(StructGet(p->GetAt(0), "V")), "17");
    EXPECT_EQ(StructText(StructGet(p->GetAt(1), "N")), "alias");
    EXPECT_EQ(StructText(StructGet(p->GetAt(1), "V")), "my alias");

    Obj* first = AddFlowStructElement(doc.stream, FlowTagRecord{"Link", "7", "", nullptr}, *parent).GetSDFObj();
    Obj* second = AddFlowStructElement(doc.stream, FlowTagRecord{"Link", "7", "", nullptr}, *parent).GetSDFObj();
    EXPECT_EQ(StructText(StructGet(first, "ID")), "Link7");
    EXPECT_EQ(StructGet(second, "ID"), nullptr);
    const std::string id = "Link7";
    EXPECT_EQ(SDF::FindStructElementByID(doc.stream.GetStructRoot(), reinterpret_cast<const UInt8*>(id.data()),
                                         static_cast<UInt32>(id.size())),
              first);
}

// Typed text that looks like a cell trailer stays text: only TD and TH
// trailers are read for spans, however the paragraph's text reads.
TEST(FlowPageStructure, ParagraphTextThatLooksLikeSpansMakesNoSpans) {
    StructDoc doc;
    doc.BeginPage(1);
    doc.Tagged("<<H1::1>>{rs:99999}");
    doc.Tagged("<<P::2>>{rs:99999,cs:4}");
    doc.OneRowTable({"<<TD::[0,0]>>{cs:2,rs:3}"});
    doc.FinishPage(1);

    Obj* document = doc.DocumentElement();
    ASSERT_EQ(StructTreeText(document), "Document(H1(0) P(1) Table(TR(TD(2))))");
    Obj* heading = SDF::StructKidAt(document, 0);
    Obj* paragraph = SDF::StructKidAt(document, 1);
    EXPECT_EQ(StructGet(heading, "A"), nullptr);
    EXPECT_EQ(StructGet(paragraph, "A"), nullptr);
    // A paragraph's own text is its alternate text, never attributes.
    EXPECT_EQ(StructText(StructGet(paragraph, "Alt")), "{rs:99999,cs:4}");
    Obj* cell = SDF::StructKidAt(SDF::StructKidAt(SDF::StructKidAt(document, 2), 0), 0);
    Obj* a = StructGet(cell, "A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(StructGet(a, "RowSpan")->GetNumber(), 3);
    EXPECT_EQ(StructGet(a, "ColSpan")->GetNumber(), 2);
}

TEST(FlowPageStructure, ElementsListsParentTreeAndPageEntries) {
    StructDoc doc;
    doc.stream.Signal("{{lang}}de-CH");
    doc.BeginPage(1);
    doc.Tagged("<<H1::1>>Title");
    doc.Tagged("<<P::2>>", 2);
    doc.Tagged("<<P::3>>", 0);            // empty: no element
    doc.Tagged("<<Decorative>>", 1);      // never an element
    doc.stream.BeginTag("<<#NonStruct::4>>anchor");  // an anchor only
    doc.stream.BeginTag("<<Table::1>>");
    doc.stream.BeginTag("<<TR::0>>");
    doc.Tagged("<<TD::[0,0]>>");
    doc.Tagged("<<TD::[1,0]>>", 0);       // an empty cell stays
    doc.stream.EndTag("<<TR::0>>");
    doc.stream.EndTag("<<Table::1>>");
    doc.stream.EndTag("<<#NonStruct::4>>anchor");
    doc.Tagged("<<P:UL|0_7:5>>");
    doc.Tagged("<<P:UL|1_7:6>>");
    doc.Tagged("<<P:UL|0_7:7>>");
    doc.Tagged("<<P:OL|0_8:8>>");         // another list
    doc.Tagged("<<P::9>>");
    doc.FinishPage(1);

    Obj* document = doc.DocumentElement();
    EXPECT_EQ(StructTreeText(document),
              "Document(H1(0) P(1 2) Table(TR(TD(4) TD)) L(LI(LBody(P(5)) L(LI(LBody(P(6))))) LI(LBody(P(7)))) "
              "L(LI(LBody(P(8)))) P(9))");

    Obj* page = doc.Page(1);
    EXPECT_EQ(StructName(StructGet(page, "Tabs")), "S");
    Obj* key = StructGet(page, "StructParents");
    ASSERT_TRUE(key && key->IsNumber());
    Obj* nums = SDF::NumberTreeValue(StructGet(doc.stream.GetStructRoot(), "ParentTree"), int(key->GetNumber()));
    ASSERT_TRUE(nums && nums->IsArray());
    ASSERT_EQ(nums->Size(), 10u);
    // Each id points at the element holding it; the decorative id (3) at none.
    const std::vector<std::string> owners = {"H1", "P", "P", "<none>", "TD", "P", "P", "P", "P", "P"};
    for (UInt32 i = 0; i < nums->Size(); ++i) {
        EXPECT_EQ(StructName(StructGet(nums->GetAt(i), "S")), owners[i]) << "mcid " << i;
        if (owners[i] != "<none>") {
            EXPECT_EQ(StructGet(nums->GetAt(i), "Pg"), page) << "mcid " << i;
        }
    }
    EXPECT_EQ(StructText(StructGet(doc.pdf.GetSDFDoc()->GetRoot(), "Lang")), "de-CH");
    EXPECT_TRUE(StructGet(StructGet(doc.pdf.GetSDFDoc()->GetRoot(), "MarkInfo"), "Marked")->GetBool());
    // The written page leaves no nodes behind for the next one.
    EXPECT_EQ(doc.stream.GetStructTree().Root().GetNumChildren(), 0u);
}

TEST(FlowPageStructure, TableOpenAtThePageEndContinuesOnTheNext) {
    StructDoc doc(2);
    doc.BeginPage(1);
    doc.stream.BeginTag("<<Table::3>>");
    doc.stream.BeginTag("<<TR::0>>");
    doc.Tagged("<<TD::[0,0]>>");
    doc.Tagged("<<TD::[1,0]>>");
    doc.FinishPage(1);  // table, row and cells still open

    doc.BeginPage(2);
    doc.stream.BeginTag("<<Table::3>>");
    doc.stream.BeginTag("<<TR::0>>");
    doc.Tagged("<<TD::[1,0]>>");  // the rest of the second cell
    doc.stream.EndTag("<<TR::0>>");
    doc.stream.BeginTag("<<TR::1>>");
    doc.Tagged("<<TD::[0,1]>>");
    doc.stream.EndTag("<<TR::1>>");
    doc.stream.EndTag("<<Table::3>>");
    doc.Tagged("<<P::1>>");
    doc.FinishPage(2);

    Obj* document = doc.DocumentElement();
    EXPECT_EQ(StructTreeText(document), "Document(Table(TR(TD(0) TD(1 mcr0)) TR(TD(1))) P(2))");
    Obj* continued = SDF::StructKidAt(SDF::StructKidAt(SDF::StructKidAt(document, 0), 0), 1);
    EXPECT_EQ(StructGet(continued, "Pg"), doc.Page(1));
    Obj* mcr = SDF::StructKidAt(continued, 1);
    EXPECT_EQ(StructGet(mcr, "Pg"), doc.Page(2));
    // The second page's parent tree points at the continued cell for id 0.
    Obj* nums = SDF::NumberTreeValue(StructGet(doc.stream.GetStructRoot(), "ParentTree"),
                                     int(StructGet(doc.Page(2), "StructParents")->GetNumber()));
    ASSERT_TRUE(nums && nums->IsArray() && nums->Size() == 3);
    EXPECT_EQ(nums->GetAt(0), continued);
}

TEST(FlowPageStructure, PageWithoutTagsStillGetsTabsAndAParentTreeEntry) {
    StructDoc doc;
    doc.BeginPage(1);
    doc.FinishPage(1);
    EXPECT_EQ(StructName(StructGet(doc.Page(1), "Tabs")), "S");
    ASSERT_NE(StructGet(doc.Page(1), "StructParents"), nullptr);
    EXPECT_EQ(StructTreeText(doc.DocumentElement()), "Document");
}

TEST(FlowTags, PathsAreMarkedByTheInnermostElement) {
    FlowToPDFStream stream;
    EXPECT_EQ(stream.NextPathMarking().tag, nullptr);  // outside any tag
    stream.BeginTag("<<Table::1>>");
    EXPECT_STREQ(stream.NextPathMarking().tag, "Artifact");
    stream.BeginTag("<<TR::0>>");
    const FlowToPDFStream::PathMarking row = stream.NextPathMarking();
    EXPECT_STREQ(row.tag, "Artifact");
    EXPECT_EQ(row.properties, nullptr);
    stream.BeginTag("<<TD::[0,0]>>");
    for (UInt32 expected : {0u, 1u}) {
        const FlowToPDFStream::PathMarking cell = stream.NextPathMarking();
        ASSERT_STREQ(cell.tag, "Div");
        ASSERT_NE(cell.properties, nullptr);
        EXPECT_EQ(cell.properties->FindObj(Name("MCID"))->GetNumber(), expected);
        delete cell.properties;
    }
    const Layout::StructElement* top = stream.GetStructTree().Top();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetMarkedContentIds().size(), 2u);
}

TEST(FlowTags, ClosedBoxesWidenTheBoxOfTheTagAround) {
    FlowToPDFStream stream;
    stream.WidenTagBox(0, 0, 10, 10);  // no tag open: nothing
    EXPECT_TRUE(stream.GetTagBoxes().empty());
    stream.BeginTag("<<P::1>>");
    stream.BeginTag("<<&Span::2>>");
    stream.WidenTagBox(100, 200, 10, 20);
    stream.WidenTagBox(50, 210, 0, 0);
    stream.EndTag("<<&Span::2>>");
    const auto& boxes = stream.GetTagBoxes();
    const FlowToPDFStream::TagBox span = boxes.at("<<&Span::2>>");
    EXPECT_EQ(span.count, 2u);
    EXPECT_EQ(span.x, 50);
    EXPECT_EQ(span.y, 200);
    EXPECT_EQ(span.w, 60);
    EXPECT_EQ(span.h, 20);
    const FlowToPDFStream::TagBox outer = boxes.at("<<P::1>>");
    EXPECT_EQ(outer.x, 50);
    EXPECT_EQ(outer.w, 60);
    EXPECT_GE(outer.count, 1u);
    stream.EndTag("<<P::1>>");
    EXPECT_TRUE(stream.GetOpenTags().empty());
    stream.WidenTagBox(0, 0, 1000, 1000);  // closed again: nothing moves
    EXPECT_EQ(stream.GetTagBoxes().at("<<P::1>>").w, 60);

    // The anchor form of NonStruct opens nothing; its plain form is a tag.
    stream.BeginTag("<<#NonStruct::1>>");
    EXPECT_TRUE(stream.GetOpenTags().empty());
    EXPECT_EQ(stream.GetStructTree().Top(), nullptr);
    stream.BeginTag("<<NonStruct::1>>x");
    EXPECT_EQ(stream.GetOpenTags().size(), 1u);
    EXPECT_NE(stream.GetStructTree().Top(), nullptr);
}

TEST(FlowSignals, DocumentInformationAndStateFromSignals) {
    StructDoc doc;
    FlowToPDFStream& s = doc.stream;
    Obj* catalog = doc.pdf.GetSDFDoc()->GetRoot();
    auto info = [&](const char* key) {
        return StructText(StructGet(StructGet(doc.pdf.GetSDFDoc()->GetTrailer(), "Info"), key));
    };
    s.Signal("{{metadata}}[\"title\"]");
    s.Signal("{{metadata}}not json");
    EXPECT_EQ(info("Title"), "<none>");
    EXPECT_EQ(StructGet(catalog, "ViewerPreferences"), nullptr);
    s.Signal("{{metadata}}{\"title\":\"T<&>\",\"author\":\"\",\"subject\":\"S\",\"keywords\":[\"a\",\"b\",3]}");
    EXPECT_EQ(info("Title"), "T<&>");
    EXPECT_EQ(info("Author"), "<none>");  // empty: not set
    EXPECT_EQ(info("Subject"), "S");
    EXPECT_EQ(info("Keywords"), "ab");
    Obj* preferences = StructGet(catalog, "ViewerPreferences");
    ASSERT_NE(preferences, nullptr);
    EXPECT_TRUE(StructGet(preferences, "DisplayDocTitle")->GetBool());

    s.Signal("{{version}}4.2");
    s.Signal("{{lang}}fr");
    s.Signal("{{ImageURI}}file:///a.png");
    EXPECT_EQ(s.GetEngineVersion(), "4.2");
    EXPECT_EQ(s.GetLanguage(), "fr");
    EXPECT_EQ(s.GetImageURI(), "file:///a.png");

    s.Signal("{{comment_bb}}12");
    EXPECT_EQ(s.GetPendingCommentId(), 12);
    s.Signal("{{comment_bb}}twelve");
    EXPECT_EQ(s.GetPendingCommentId(), 12);
    s.Signal("{{comment}}{\"id\":5,\"author\":\"A\"}");
    s.Signal("{{comment}}{\"id\":6,\"parent\":5}");
    s.Signal("{{comment}}[1]");
    ASSERT_EQ(s.GetCommentRecords().size(), 1u);
    EXPECT_EQ(s.GetCommentRecords().at(5).size(), 2u);
    s.Signal("{{NumberOfPages");  // no "}}": not a request, and nothing else
    s.Signal("{{unknown}}x");
    EXPECT_EQ(s.GetEngineVersion(), "4.2");
}

// ---------------------------------------------------------------------------
// Checked by independent readers: qpdf, poppler's structure dump and pikepdf.

std::string StructMarkedText(UInt32 mcid, double y, const std::string& text) {
    return "/Span <</MCID " + std::to_string(mcid) + ">> BDC BT /F1 10 Tf 20 " + std::to_string(y) + " Td (" + text +
           ") Tj ET EMC\n";
}

TEST(FlowPageStructure, IndependentReadersSeeTheTreeAndOneParentTreeEntryPerId) {
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf (qpdf)");
    if (!support::HaveTool("pdfinfo")) KZR_SKIP_MISSING("pdfinfo (poppler-utils)");
    const std::vector<std::string> texts = {"Heading", "Body text", "Cell A", "Cell B", "First item", "Second item"};
    std::string content;
    for (UInt32 i = 0; i < texts.size(); ++i) content += StructMarkedText(i, 380 - 20.0 * i, texts[i]);
    StructDoc doc(1, content);
    doc.BeginPage(1);
    doc.Tagged("<<H1::1>>Heading");
    doc.Tagged("<<P::2>>");
    doc.OneRowTable({"<<TD::[0,0]>>", "<<TD::[1,0]>>"});
    doc.Tagged("<<P:UL|0_3:3>>");
    doc.Tagged("<<P:UL|0_3:4>>");
    doc.FinishPage(1);

    SDF::test::ScratchDir dir;
    const std::string path = dir.File("tagged.pdf");
    SDF::test::WriteFile(path, SDF::test::SaveToString(*doc.pdf.GetSDFDoc(), SDF::SDFDoc::e_no_object_streams));
    const auto [qpdf_status, qpdf_output] = SDF::test::RunQpdf("--check", path);
    EXPECT_EQ(qpdf_status, 0) << qpdf_output;

    const support::CommandResult tree = support::RunCommand({"pdfinfo", "-struct-text", path});
    ASSERT_EQ(tree.status, 0) << tree.output;
    // Lines as poppler prints them, without its layout notes (" (block)").
    std::vector<std::string> lines;
    for (std::string line : support::OutputLines(tree.output)) {
        if (line.find_first_not_of(' ') == std::string::npos) continue;
        for (const char* note : {" (block)", " (inline)"}) {
            const std::size_t at = line.rfind(note);
            if (at != std::string::npos && at + std::string(note).size() == line.size()) line.erase(at);
        }
        lines.push_back(line);
    }
    const std::vector<std::string> expected = {
        "Document",       "  H1",         "    \"Heading\"", "  P",        "    \"Body text\"",
        "  Table",        "    TR",       "      TD",       "        \"Cell A\"", "      TD",
        "        \"Cell B\"", "  L",      "    LI",          "      LBody", "        P",
        "          \"First item\"", "    LI", "      LBody", "        P",  "          \"Second item\""};
    EXPECT_EQ(lines, expected) << tree.output;

    const std::string script =
        "import sys, pikepdf\n"
        "pdf = pikepdf.open(sys.argv[1])\n"
        "root = pdf.Root.StructTreeRoot\n"
        "nums = root.ParentTree.Nums\n"
        "page = pdf.pages[0].obj\n"
        "key = int(page.StructParents)\n"
        "arr = [nums[i + 1] for i in range(0, len(nums), 2) if int(nums[i]) == key]\n"
        "assert len(arr) == 1, 'one entry for the page'\n"
        "arr = arr[0]\n"
        "def walk(e, seen):\n"
        "    k = e.get('/K')\n"
        "    kids = k if isinstance(k, pikepdf.Array) else ([k] if k is not None else [])\n"
        "    for kid in kids:\n"
        "        if isinstance(kid, int) or (isinstance(kid, pikepdf.Object) and kid._type_code == pikepdf.ObjectType.integer):\n"
        "            seen.append((int(kid), e.objgen))\n"
        "        elif isinstance(kid, pikepdf.Dictionary):\n"
        "            walk(kid, seen)\n"
        "seen = []\n"
        "walk(root, seen)\n"
        "ids = sorted(i for i, _ in seen)\n"
        "assert ids == list(range(len(arr))), (ids, len(arr))\n"
        "for i, owner in seen:\n"
        "    assert arr[i].objgen == owner, (i, arr[i].objgen, owner)\n"
        "print(len(arr), 'ok')\n";
    const std::string script_path = dir.File("parent_tree.py");
    SDF::test::WriteFile(script_path, script);
    const support::CommandResult check = support::RunCommand({support::Python(), script_path, path});
    if (check.output.find("No module named 'pikepdf'") != std::string::npos) KZR_SKIP_MISSING("pikepdf (python3-pikepdf)");
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output, "6 ok\n");
}

}  // namespace
}  // namespace kzr::PDF
