// The structure side of the flow output: element dictionaries from tag
// elements, the structure of a finished page (elements, lists, parent tree,
// continued tables), tags with their boxes, and signals.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Layout/FlowStructElements.h"
#include "PDF/Layout/FlowTextFixture.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/Layout/StructTree.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Struct/SElement.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "SDF/SaveTestUtil.h"
#include "SDF/StreamTestUtil.h"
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
          pdf(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size()),
          stream(pdf, writer) {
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
    ElementWriter writer;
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
                      ElementCase{"AltNotUtf8", "P", "\xE1" "bcd", "", "\xEF\xBF\xBD" "bcd", "", ""},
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
    Obj* ns = AddFlowStructElement(doc.stream, FlowTagRecord{"NonStruct", "17", "my alias \xE1", nullptr}, *parent)
                  .GetSDFObj();
    Obj* a = StructGet(ns, "A");
    EXPECT_EQ(StructName(StructGet(a, "O")), "UserProperties");
    Obj* p = StructGet(a, "P");
    ASSERT_TRUE(p && p->IsArray() && p->Size() == 2);
    EXPECT_EQ(StructText(StructGet(p->GetAt(0), "N")), "id");
    EXPECT_EQ(StructText(StructGet(p->GetAt(0), "V")), "17");
    EXPECT_EQ(StructText(StructGet(p->GetAt(1), "N")), "alias");
    EXPECT_EQ(StructText(StructGet(p->GetAt(1), "V")), "my alias \xEF\xBF\xBD");  // not UTF-8: replaced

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
              "Document(H1(0) P(1 2) Table(TR(TD(3) TD)) L(LI(LBody(P(4))) L(LI(LBody(P(5)))) LI(LBody(P(6)))) "
              "L(LI(LBody(P(7)))) P(8))");

    Obj* page = doc.Page(1);
    EXPECT_EQ(StructName(StructGet(page, "Tabs")), "S");
    Obj* key = StructGet(page, "StructParents");
    ASSERT_TRUE(key && key->IsNumber());
    Obj* nums = SDF::NumberTreeValue(StructGet(doc.stream.GetStructRoot(), "ParentTree"), int(key->GetNumber()));
    ASSERT_TRUE(nums && nums->IsArray());
    ASSERT_EQ(nums->Size(), 9u);
    // Each id points at the element holding it; the decorative content is
    // an artifact and has none.
    const std::vector<std::string> owners = {"H1", "P", "P", "TD", "P", "P", "P", "P", "P"};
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

// The layout closes a table's tag at the end of every page it reaches.
TEST(FlowPageStructure, TableClosedAtThePageEndGoesOnInOneElement) {
    StructDoc doc(3);
    doc.BeginPage(1);
    doc.Tagged("<<P::1>>");
    // The table's part of a page: its rows, one cell each.
    auto table_rows = [&doc](std::initializer_list<int> rows) {
        doc.stream.BeginTag("<<Table::3>>");
        for (int row : rows) {
            const std::string tr = "<<TR::" + std::to_string(row) + ">>";
            doc.stream.BeginTag(tr);
            doc.Tagged("<<TD::[0," + std::to_string(row) + "]>>");
            doc.stream.EndTag(tr);
        }
        doc.stream.EndTag("<<Table::3>>");
    };
    table_rows({0, 1});
    doc.FinishPage(1);

    // The header row repeated, then row 2: a row of its own, not a part of
    // the third kid (the repeated header row).
    doc.BeginPage(2);
    table_rows({0, 2});
    doc.FinishPage(2);

    // Another table on the next page is an element of its own.
    doc.BeginPage(3);
    doc.stream.BeginTag("<<Table::5>>");
    doc.stream.BeginTag("<<TR::0>>");
    doc.Tagged("<<TD::[0,0]>>");
    doc.stream.EndTag("<<TR::0>>");
    doc.stream.EndTag("<<Table::5>>");
    doc.FinishPage(3);

    Obj* document = doc.DocumentElement();
    EXPECT_EQ(StructTreeText(document),
              "Document(P(0) Table(TR(TD(1)) TR(TD(2)) TR(TD(0)) TR(TD(1))) Table(TR(TD(0))))");
    Obj* table = SDF::StructKidAt(document, 1);
    EXPECT_EQ(StructGet(SDF::StructKidAt(table, 3), "Pg"), doc.Page(2));
}

std::vector<std::string> StructPopplerTree(const std::string& path, bool names_only);

TEST(FlowPageStructure, RowsGetSpacerCellsInColumnOrderAndKeepThemAcrossPages) {
    StructDoc doc(2);
    doc.BeginPage(1);
    doc.stream.BeginTag("<<Table::4>>");
    // Column 1 is covered by a merge; the cells come in placement order.
    doc.stream.BeginTag("<<TR::0>>{spacer_cols:[1;]}");
    doc.Tagged("<<TD::[2,0]>>");
    doc.Tagged("<<TD::[0,0]>>");
    doc.FinishPage(1);  // the row goes on on the next page

    doc.BeginPage(2);
    doc.stream.BeginTag("<<Table::4>>");
    doc.stream.BeginTag("<<TR::0>>{spacer_cols:[1;]}");
    doc.Tagged("<<TD::[2,0]>>");  // the rest of the last cell
    doc.stream.EndTag("<<TR::0>>{spacer_cols:[1;]}");
    doc.stream.EndTag("<<Table::4>>");
    doc.FinishPage(2);

    // The continued cell is found by its column: kid 2, not a fourth cell.
    Obj* document = doc.DocumentElement();
    EXPECT_EQ(StructTreeText(document), "Document(Table(TR(TD(1) TD TD(0 mcr0))))");
    Obj* row = SDF::StructKidAt(SDF::StructKidAt(document, 0), 0);
    EXPECT_EQ(StructGet(SDF::StructKidAt(row, 1), "Pg"), doc.Page(1));
    if (!support::HaveTool("pdfinfo")) KZR_SKIP_MISSING("pdfinfo (poppler-utils)");
    SDF::test::ScratchDir dir;
    const std::string path = dir.File("spacer-cells.pdf");
    SDF::test::WriteFile(path, SDF::test::SaveToString(*doc.pdf.GetSDFDoc(), SDF::SDFDoc::e_no_object_streams));
    const std::vector<std::string> expected = {"Document", "  Table", "    TR", "      TD", "      TD", "      TD"};
    EXPECT_EQ(StructPopplerTree(path, true), expected);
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
    StructDoc doc;
    FlowToPDFStream& stream = doc.stream;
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

// A header row repeated on the next page comes inside a decorative element:
// its content is an artifact, the table reads the row once, and the body
// row after it is a row of its own.
TEST(FlowPageStructure, ARepeatedHeaderRowIsAnArtifact) {
    StructDoc doc(2);
    doc.BeginPage(1);
    doc.stream.BeginTag("<<Table::2>>");
    for (const char* row : {"0", "1"}) {
        const std::string tr = std::string("<<TR::") + row + ">>";
        doc.stream.BeginTag(tr);
        doc.Tagged(std::string(row[0] == '0' ? "<<TH::[0," : "<<TD::[0,") + row + "]>>");
        doc.stream.EndTag(tr);
    }
    doc.FinishPage(1);

    doc.BeginPage(2);
    doc.stream.BeginTag("<<Table::2>>");
    doc.stream.BeginTag("<<Decorative::1>>");
    doc.stream.BeginTag("<<TR::0>>");
    doc.stream.BeginTag("<<TH::[0,0]>>");
    const FlowToPDFStream::PathMarking header = doc.stream.NextPathMarking();
    EXPECT_STREQ(header.tag, "Artifact");
    EXPECT_EQ(header.properties, nullptr);
    doc.stream.EndTag("<<TH::[0,0]>>");
    doc.stream.EndTag("<<TR::0>>");
    doc.stream.EndTag("<<Decorative::1>>");
    doc.stream.BeginTag("<<TR::2>>");
    doc.Tagged("<<TD::[0,2]>>");
    doc.stream.EndTag("<<TR::2>>");
    doc.stream.EndTag("<<Table::2>>");
    doc.FinishPage(2);

    // The body row's content is the first id of page 2.
    EXPECT_EQ(StructTreeText(doc.DocumentElement()), "Document(Table(TR(TH(0)) TR(TD(1)) TR(TD(0))))");
}

TEST(FlowTags, ClosedBoxesWidenTheBoxOfTheTagAround) {
    StructDoc doc;
    FlowToPDFStream& stream = doc.stream;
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

// Occurrences of the operator as a whole word in content.
UInt32 StructCountOperator(const std::string& content, const std::string& op) {
    UInt32 n = 0;
    for (std::size_t at = content.find(op); at != std::string::npos; at = content.find(op, at + 1)) {
        const bool before = at == 0 || std::isspace(static_cast<unsigned char>(content[at - 1]));
        const std::size_t end = at + op.size();
        const bool after = end == content.size() || std::isspace(static_cast<unsigned char>(content[end]));
        if (before && after) ++n;
    }
    return n;
}

TEST(FlowTags, StreamModeMarksPathsAndKeepsNoPageNodes) {
    StructDoc doc;
    FlowToPDFStream out(doc.pdf, doc.writer, 0);
    for (int page = 0; page < 2; ++page) {
        out.BeginPage(4000, 4000);
        out.SetFillColor(0xFF000000u);
        out.Rect(0, 0, 400, 400);  // outside any tag: unmarked
        out.BeginTag("<<P::1>>");
        out.Rect(400, 400, 400, 400);
        out.BeginTag("<<Table::1>>");
        out.Rect(800, 800, 400, 400);
        out.EndTag("<<Table::1>>");
        out.EndTag("<<P::1>>");
        out.EndPage();
        SDF::Obj* form = out.GetResultForm();
        ASSERT_TRUE(form && form->IsStream());
        const std::string content = SDF::test::ReadAll(form->GetDecodedStream(false));
        EXPECT_EQ(StructCountOperator(content, "BDC"), 1u) << content;  // /Div with its id
        EXPECT_NE(content.find("/MCID 0"), std::string::npos) << content;
        EXPECT_EQ(StructCountOperator(content, "BMC") + StructCountOperator(content, "BDC"),
                  StructCountOperator(content, "EMC"))
            << content;
        EXPECT_NE(content.find("/Artifact"), std::string::npos) << content;
        // Nothing writes a stream's structure: its nodes are gone.
        EXPECT_EQ(out.GetStructTree().Root().GetNumChildren(), 0u);
    }
    EXPECT_EQ(doc.pdf.GetSDFDoc()->GetRoot()->FindObj(Name("StructTreeRoot")), nullptr);
}

TEST(FlowTags, DrawnLinesAndAreasWidenTheOpenTagsBox) {
    StructDoc doc;
    FlowToPDFStream out(doc.pdf, doc.writer);
    out.SetPageMode(true);
    out.BeginPage(8000, 8000);
    out.MoveTo(400, 800);  // outside any tag: no box moves
    out.LineTo(100, 0);
    out.BeginTag("<<P::1>>");
    out.MoveTo(0, 400);    // at (500, 1200)
    out.LineTo(1000, 0);
    out.LineTo(0, 600);
    const FlowToPDFStream::TagBox box = out.GetTagBoxes().at("<<P::1>>");
    EXPECT_EQ(box.x, 500);
    EXPECT_EQ(box.y, 1200);
    EXPECT_EQ(box.w, 1000);
    EXPECT_EQ(box.h, 600);
    // Areas reported as drawn (kind 2) widen it from the pen, now at
    // (1500, 1800); other kinds do not.
    out.OnBoundingBox(100, 50, 200, 300, 2);
    out.OnBoundingBox(-5000, -5000, 100, 100, 1);
    const FlowToPDFStream::TagBox wider = out.GetTagBoxes().at("<<P::1>>");
    EXPECT_EQ(wider.x, 500);
    EXPECT_EQ(wider.y, 1200);
    EXPECT_EQ(wider.w, 1300);
    EXPECT_EQ(wider.h, 950);
    out.EndTag("<<P::1>>");
    out.EndPage();
    EXPECT_TRUE(out.GetTagBoxes().empty());  // done with at the end of the page
}

// At the end of a page the boxes of tags named as tables and cells become
// framing squares (cells red, tables green); other tags draw nothing.
TEST(FlowTags, TableAndCellBoxesAreFramedAtThePageEnd) {
    StructDoc doc;
    FlowToPDFStream out(doc.pdf, doc.writer);
    out.SetPageMode(true);
    out.BeginPage(8000, 8000);
    out.BeginTag("<<Table:table_1:>>");
    out.BeginTag("<<TD:cell_1_1:>>");
    out.MoveTo(400, 400);  // 10 pt from the top left
    out.LineTo(400, 0);
    out.LineTo(0, 400);
    out.EndTag("<<TD:cell_1_1:>>");
    out.BeginTag("<<P:note:>>");
    out.MoveTo(0, 800);
    out.LineTo(800, 0);
    out.EndTag("<<P:note:>>");
    out.EndTag("<<Table:table_1:>>");
    out.EndPage();
    Obj* page = PDFDoc::GetPage(*doc.pdf.GetSDFDoc(), 2).GetSDFObj();
    ASSERT_TRUE(page);
    ASSERT_EQ(Page::GetNumAnnots(page), 2);
    std::map<std::string, std::vector<double>> squares;  // colour -> rect
    for (int i = 0; i < 2; ++i) {
        Obj* annot = Page::GetAnnot(page, i);
        ASSERT_EQ(StructName(StructGet(annot, "Subtype")), "Square");
        Obj* c = StructGet(annot, "C");
        ASSERT_TRUE(c && c->IsArray() && c->Size() == 3);
        const std::string colour = c->GetAt(0)->GetNumber() == 1 ? "red" : c->GetAt(1)->GetNumber() == 1 ? "green" : "?";
        Obj* r = StructGet(annot, "Rect");
        ASSERT_TRUE(r && r->IsArray() && r->Size() == 4);
        for (UInt32 k = 0; k < 4; ++k) squares[colour].push_back(r->GetAt(k)->GetNumber());
    }
    // The cell: 10 pt square at (10, 10) from the top of a 200 pt page,
    // widened by 1; the table takes the note's line (20 to 40 pt across,
    // 40 pt down) too, widened by 2.
    EXPECT_EQ(squares["red"], std::vector<double>({9, 179, 21, 191}));
    EXPECT_EQ(squares["green"], std::vector<double>({8, 158, 42, 192}));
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

// qpdf --check without errors or warnings.
void StructExpectQpdfClean(const std::string& path) {
    const auto [status, output] = SDF::test::RunQpdf("--check", path);
    EXPECT_EQ(status, 0) << output;
}

// poppler's structure dump without its layout notes (" (block)"); with
// names_only the lines of text (in quotes) are left out.
std::vector<std::string> StructPopplerTree(const std::string& path, bool names_only) {
    const support::CommandResult tree = support::RunCommand({"pdfinfo", "-struct-text", path});
    EXPECT_EQ(tree.status, 0) << tree.output;
    std::vector<std::string> lines;
    for (std::string line : support::OutputLines(tree.output)) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        if (names_only && line[start] == '"') continue;
        for (const char* note : {" (block)", " (inline)"}) {
            const std::size_t at = line.rfind(note);
            if (at != std::string::npos && at + std::string(note).size() == line.size()) line.erase(at);
        }
        lines.push_back(line);
    }
    return lines;
}

// pikepdf: on every page, the marked-content ids of the content stream
// are exactly the filled slots of the page's parent-tree array, each slot
// names an element whose kids hold that id on that page, and no id is
// claimed by two elements. Prints the number of ids checked.
const char* const kStructParentTreeCheck = R"PY(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
root = pdf.Root.StructTreeRoot
nums = root.ParentTree.Nums
entries = {int(nums[i]): nums[i + 1] for i in range(0, len(nums), 2)}
claims = {}
def walk(e, depth=0):
    assert depth < 64
    k = e.get('/K')
    kids = k if isinstance(k, pikepdf.Array) else ([k] if k is not None else [])
    for kid in kids:
        if isinstance(kid, int):
            page = e.get('/Pg')
            key = (page.objgen, int(kid))
        elif isinstance(kid, pikepdf.Dictionary) and kid.get('/Type') == '/MCR':
            key = (kid.Pg.objgen, int(kid.MCID))
        elif isinstance(kid, pikepdf.Dictionary):
            walk(kid, depth + 1)
            continue
        else:
            continue
        assert key not in claims, ('claimed twice', key)
        claims[key] = e.objgen
walk(root)
total = 0
for page in pdf.pages:
    ids = set()
    for operands, op in pikepdf.parse_content_stream(page):
        if str(op) == 'BDC' and isinstance(operands[1], pikepdf.Dictionary) and '/MCID' in operands[1]:
            mcid = int(operands[1].MCID)
            assert mcid not in ids, ('id twice in content', mcid)
            ids.add(mcid)
    arr = entries[int(page.obj.StructParents)]
    filled = {i for i in range(len(arr)) if not isinstance(arr[i], type(None)) and arr[i] is not None}
    assert ids == filled, (sorted(ids), sorted(filled))
    for i in ids:
        assert claims.get((page.obj.objgen, i)) == arr[i].objgen, ('slot', i)
    total += len(ids)
assert len(claims) == total, (len(claims), total)
print(total, 'ok')
)PY";

// The number of ids the check confirmed, or -1 (with the failure noted).
int StructCheckParentTree(const support::ScratchDir& dir, const std::string& path) {
    const std::string script = dir.File("parent_tree.py");
    SDF::test::WriteFile(script, kStructParentTreeCheck);
    const support::CommandResult check = support::RunCommand({support::Python(), script, path});
    EXPECT_EQ(check.status, 0) << check.output;
    const std::size_t space = check.output.find(" ok");
    return check.status == 0 && space != std::string::npos ? std::stoi(check.output.substr(0, space)) : -1;
}

// pikepdf: every link annotation's /StructParent names, in the parent
// tree, a /Link element that holds an object reference to that annotation
// on its page. Prints the count, each target and the element's parent type.
const char* const kStructLinkParentCheck = R"PY(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
nums = pdf.Root.StructTreeRoot.ParentTree.Nums
entries = {int(nums[i]): nums[i + 1] for i in range(0, len(nums), 2)}
found = []
for page in pdf.pages:
    for annot in page.obj.get('/Annots', []):
        if annot.get('/Subtype') != '/Link':
            continue
        element = entries[int(annot.StructParent)]
        assert element.S == '/Link', element.S
        k = element.K
        kids = k if isinstance(k, pikepdf.Array) else [k]
        refs = [kid for kid in kids if isinstance(kid, pikepdf.Dictionary) and kid.get('/Type') == '/OBJR']
        assert len(refs) == 1 and refs[0].Obj.objgen == annot.objgen and refs[0].Pg.objgen == page.obj.objgen
        found.append(str(annot.A.URI) + ' ' + str(element.P.S))
print(len(found), *found)
)PY";

bool StructHavePikepdf() {
    return support::RunCommand({support::Python(), "-c", "import pikepdf"}).status == 0;
}

TEST(FlowPageStructure, IndependentReadersSeeTheTreeAndOneParentTreeEntryPerId) {
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf (qpdf)");
    if (!support::HaveTool("pdfinfo")) KZR_SKIP_MISSING("pdfinfo (poppler-utils)");
    if (!StructHavePikepdf()) KZR_SKIP_MISSING("pikepdf (python3-pikepdf)");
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
    StructExpectQpdfClean(path);
    const std::vector<std::string> expected = {
        "Document",       "  H1",         "    \"Heading\"", "  P",        "    \"Body text\"",
        "  Table",        "    TR",       "      TD",       "        \"Cell A\"", "      TD",
        "        \"Cell B\"", "  L",      "    LI",          "      LBody", "        P",
        "          \"First item\"", "    LI", "      LBody", "        P",  "          \"Second item\""};
    EXPECT_EQ(StructPopplerTree(path, false), expected);
    EXPECT_EQ(StructCheckParentTree(dir, path), 6);
}

// A document written by the handler in page mode: headings, paragraphs, a
// table with a spanning cell continued over the page break, and a nested
// list, as text in an installed face, with cell borders as paths inside
// the cells and a rule inside the row (an artifact).
class StructFigure {
public:
    StructFigure(PDFDoc& doc, const flowtext::InstalledFace& face) : m_out(doc), m_face(face) {}

    void Write() {
        FlowToPDFStream& s = m_out.Stream();
        s.Signal("{{lang}}en-GB");
        s.Signal("{{metadata}}{\"title\":\"Structure figure\"}");
        m_out.BeginPage(612, 792);
        m_out.SetFace(m_face, 12);
        Text("<<H1::1>>Report", "Report");
        Text("<<P::2>>", "Body text of the report.");
        Text("<<H2::3>>Figures", "Figures");
        s.BeginTag("<<Table::1>>");
        s.BeginTag("<<TR::0>>");
        Rule();
        Cell("<<TH::[0,0]>>", "Name");
        Cell("<<TH::[1,0]>>", "Value");
        s.EndTag("<<TR::0>>");
        s.BeginTag("<<TR::1>>");
        Cell("<<TD::[0,1]>>{cs:2,rs:1}", "Spanning");
        s.EndPage();  // the table goes on

        m_out.BeginPage(612, 792);
        m_y = 72;
        m_out.SetFace(m_face, 12);
        s.BeginTag("<<Table::1>>");
        s.BeginTag("<<TR::1>>");
        Cell("<<TD::[0,1]>>{cs:2,rs:1}", "continued");
        s.EndTag("<<TR::1>>");
        s.EndTag("<<Table::1>>");
        Text("<<P:UL|0_5:4>>", "First item");
        Text("<<P:UL|1_5:5>>", "Inner item");
        Text("<<P:UL|0_5:6>>", "Second item");
        Text("<<P::7>>", "Closing words.");
        // A paragraph holding nothing but a link gives way to the link.
        s.BeginTag("<<P::9>>");
        s.BeginTag("<<Link::3>>");
        s.Signal("{{URL}}https://example.org/");
        Line("example.org");
        s.Signal("{{URL_END}}");
        s.EndTag("<<Link::3>>");
        s.EndTag("<<P::9>>");
        s.BeginTag("<<P::8>>");  // nothing inside: no element
        s.EndTag("<<P::8>>");
        s.EndPage();
        s.EndDocument();
    }

private:
    void Line(const std::string& text) {
        m_out.MovePenTo(72, m_y);
        m_out.Glyphs(flowtext::LayOutRun(*m_face.face, text, 12));
        m_y += 24;
    }
    void Text(const std::string& tag, const std::string& text) {
        m_out.Stream().BeginTag(tag);
        Line(text);
        m_out.Stream().EndTag(tag);
    }
    void Rule() {
        FlowToPDFStream& s = m_out.Stream();
        s.SetFillColor(0xFF808080u);
        s.Rect(72 * 40, (m_y - 14) * 40, 300 * 40, 40);
    }
    void Cell(const std::string& tag, const std::string& text) {
        FlowToPDFStream& s = m_out.Stream();
        s.BeginTag(tag);
        s.SetFillColor(0xFFE0E0E0u);
        s.Rect(70 * 40, (m_y - 12) * 40, 200 * 40, 16 * 40);
        Line(text);
        s.EndTag(tag);
    }

    flowtext::FlowTextWriter m_out;
    const flowtext::InstalledFace& m_face;
    double m_y = 72;
};

TEST(FlowPageStructure, PageModeDocumentShowsItsTreeToIndependentReaders) {
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf (qpdf)");
    if (!support::HaveTool("pdfinfo")) KZR_SKIP_MISSING("pdfinfo (poppler-utils)");
    if (!StructHavePikepdf()) KZR_SKIP_MISSING("pikepdf (python3-pikepdf)");
    const flowtext::InstalledFace face = flowtext::LoadInstalledFace("Liberation Sans");
    if (!face.ok()) KZR_SKIP_MISSING("the Liberation Sans font (fonts-liberation2)");
    PDFDoc pdf = flowtext::EmptyDocument();
    StructFigure(pdf, face).Write();
    SDF::test::ScratchDir dir;
    const std::string path = dir.File("figure.pdf");
    pdf.GetSDFDoc()->Save(UString::FromStdStringUtf8(path), 0, nullptr, "%PDF-1.7");
    StructExpectQpdfClean(path);
    const std::vector<std::string> expected = {
        "Document",
        "  H1",
        "    \"Report\"",
        "  P",
        "    \"Body text of the report.\"",
        "  H2",
        "    \"Figures\"",
        "  Table",
        "    TR",
        "      TH",
        "        \"\"",  // the cell's border
        "        \"Name\"",
        "      TH",
        "        \"\"",
        "        \"Value\"",
        "    TR",
        "      TD:",
        "         /ColSpan 2",
        "         /RowSpan 1",
        "        \"\"",
        "        \"Spanning\"",
        "        \"\"",  // on the second page
        "        \"continued\"",
        "  L",
        "    LI",
        "      LBody",
        "        P",
        "          \"First item\"",
        "    L",  // a deeper level nests in the list, after the item before it
        "      LI",
        "        LBody",
        "          P",
        "            \"Inner item\"",
        "    LI",
        "      LBody",
        "        P",
        "          \"Second item\"",
        "  P",
        "    \"Closing words.\"",
        "  Link <Link3>",
        "    \"example.org\"",
        "    Object",  // the annotation
    };
    std::vector<std::string> tree = StructPopplerTree(path, false);
    for (std::string& line : tree) {
        const std::size_t at = line.find("Object ");
        if (at != std::string::npos && line.find_first_not_of(' ') == at) line.erase(at + 6);
    }
    EXPECT_EQ(tree, expected);
    // Every marked-content id of both pages, paths and text, has its one
    // parent-tree entry: nine on the first page (the row's rule is an
    // artifact), seven on the second.
    const int ids = StructCheckParentTree(dir, path);
    EXPECT_EQ(ids, 16);
    // The link's annotation is content of its element, both ways.
    const std::string script = dir.File("link_parent.py");
    SDF::test::WriteFile(script, kStructLinkParentCheck);
    const support::CommandResult links = support::RunCommand({support::Python(), script, path});
    EXPECT_EQ(links.status, 0) << links.output;
    EXPECT_EQ(links.output, "1 https://example.org/ /Document\n");
    const support::CommandResult info = support::RunCommand({"pdfinfo", path});
    EXPECT_NE(info.output.find("Tagged:          yes"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Title:           Structure figure"), std::string::npos) << info.output;
}

}  // namespace
}  // namespace kzr::PDF
