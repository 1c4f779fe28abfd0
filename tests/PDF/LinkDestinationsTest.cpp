// Destinations of copied links and of their additional actions repointed
// to the target document's pages: explicit and named destinations, names
// kept or made explicit, and the entries that must be left alone; the
// annotation repair of imported pages, checked by qpdf.
#include "PDF/LinkDestinations.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "PDF/Destination.h"
#include "PDF/PageImport.h"
#include "PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SaveTestUtil.h"
#include "SDF/StructTree.h"

namespace kzr::PDF {
namespace {

using SDF::Name;
using SDF::Obj;
using testing::ObjOf;
using testing::OpenObjects;

// The source: pages 3 and 4; a string and a name destination to page 3;
// the link is object 10, an annotation of the target document is object 5.
PDFDoc LinkSourceDoc(const std::string& link) {
    return OpenObjects({{1, "<< /Type /Catalog /Pages 2 0 R /Dests << /nm [3 0 R /FitH 5] >> "
                            "/Names << /Dests << /Names [(str) [3 0 R /Fit]] >> >> >>"},
                        {2, "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>"},
                        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"},
                        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"},
                        {10, link}});
}

PDFDoc LinkTargetDoc(const std::string& annot) {
    return OpenObjects({{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
                        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"},
                        {5, annot}});
}

// A destination as text, the target page written P.
std::string DestText(Obj* obj, Obj* page, int depth = 0) {
    if (!obj) return "<none>";
    if (SDF::StructIdentity(obj) == SDF::StructIdentity(page)) return "P";
    if (obj->IsNumber()) {
        char number[32];
        std::snprintf(number, sizeof number, "%g", obj->GetNumber());
        return number;
    }
    if (obj->IsName()) return std::string("/") + obj->GetName();
    if (obj->IsNull()) return "null";
    if (obj->IsString()) return "(" + obj->Resolve(true)->GetAsPDFText() + ")";
    if (obj->IsArray() && depth < 4) {
        std::string text = "[";
        for (UInt32 i = 0; i < obj->Size(); ++i) text += (i ? " " : "") + DestText(obj->GetAt(i), page, depth + 1);
        return text + "]";
    }
    if (obj->IsDict() && depth < 4) {
        std::string text = "<<";
        for (SDF::DictIterator it = obj->DictBegin(); it != obj->DictEnd(); ++it) {
            text += std::string(" /") + it->first->GetName() + " " + DestText(it->second, page, depth + 1);
        }
        return text + " >>";
    }
    return "?";
}

struct LinkDestCase {
    const char* what;
    const char* link;    // source object 10
    const char* target;  // target object 5
    UInt32 flags;
    const char* after;   // the target annotation afterwards
    const char* named;   // what the new /Dest resolves to in the target, or empty
};

class FixLink : public ::testing::TestWithParam<LinkDestCase> {};

TEST_P(FixLink, RepointsOrLeavesAlone) {
    const LinkDestCase& c = GetParam();
    PDFDoc source = LinkSourceDoc(c.link);
    PDFDoc target = LinkTargetDoc(c.target);
    Obj* page = ObjOf(target, 3);
    const PageMap page_map = {{SDF::StructIdentity(ObjOf(source, 3)), page}};
    Obj* annot = ObjOf(target, 5);
    FixLinkDestination(ObjOf(source, 10), annot, *target.GetSDFDoc(), page_map, c.flags);
    EXPECT_EQ(DestText(annot, page), c.after);
    if (*c.named) EXPECT_EQ(DestText(ResolveNamedDest(annot->FindObj(Name("Dest"))), page), c.named);
}

const LinkDestCase kLinkCases[] = {
    {"explicit go-to", "<< /Subtype /Link /A << /S /GoTo /D [3 0 R /XYZ 10 20 null] >> >>",
     "<< /Subtype /Link /A << /S /GoTo /D [null /XYZ 10 20 null] >> >>", 0,
     "<< /Dest [P /XYZ 10 20 null] /Subtype /Link >>", ""},
    {"page not imported", "<< /Subtype /Link /A << /S /GoTo /D [4 0 R /Fit] >> >>",
     "<< /Subtype /Link /A << /S /GoTo /D [null /Fit] >> >>", 0,
     "<< /A << /D [null /Fit] /S /GoTo >> /Subtype /Link >>", ""},
    {"string registered, keep-names off", "<< /Subtype /Link /A << /S /GoTo /D (str) >> >>",
     "<< /Subtype /Link >>", 0, "<< /Dest (str) /Subtype /Link >>", "[P /Fit]"},
    {"string with keep-names", "<< /Subtype /Link /Dest (str) >>", "<< /Subtype /Link >>",
     kKeepDestinationNames, "<< /Dest (str) /Subtype /Link >>", "[P /Fit]"},
    {"name kept", "<< /Subtype /Link /Dest /nm >>", "<< /Subtype /Link >>", kKeepDestinationNames,
     "<< /Dest /nm /Subtype /Link >>", "[P /FitH 5]"},
    {"name made explicit", "<< /Subtype /Link /Dest /nm >>", "<< /Subtype /Link >>", 0,
     "<< /Dest [P /FitH 5] /Subtype /Link >>", ""},
    // Only numbers, names and nulls are destination parameters.
    {"other kinds left out", "<< /Subtype /Link /Dest [3 0 R /XYZ (x) 5 << >> null [1]] >>",
     "<< /Subtype /Link >>", 0, "<< /Dest [P /XYZ 5 null] /Subtype /Link >>", ""},
    {"unknown name", "<< /Subtype /Link /Dest /missing >>", "<< /Subtype /Link >>", 0,
     "<< /Subtype /Link >>", ""},
    {"script action", "<< /Subtype /Link /A << /S /JavaScript /JS (x) >> >>", "<< /Subtype /Link >>", 0,
     "<< /Subtype /Link >>", ""},
    {"action type of the wrong kind", "<< /Subtype /Link /A << /S 3 /D [3 0 R /Fit] >> >>",
     "<< /Subtype /Link >>", 0, "<< /Subtype /Link >>", ""},
    {"free action", "<< /Subtype /Link /A 99 0 R >>", "<< /Subtype /Link >>", 0, "<< /Subtype /Link >>", ""},
    {"different subtypes", "<< /Subtype /Link /Dest [3 0 R /Fit] >>", "<< /Subtype /Widget >>", 0,
     "<< /Subtype /Widget >>", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, FixLink, ::testing::ValuesIn(kLinkCases));

TEST(LinkDestinationsTest, AdditionalActionsRepointedEachOnItsOwn) {
    PDFDoc source = LinkSourceDoc(
        "<< /Subtype /Widget /AA << /D << /S /GoTo /D [3 0 R /XYZ 1 2 3] >> /E << /S /JavaScript /JS (x) >> "
        "/U << /S /GoTo /D (str) >> /X << /S /GoTo /D [4 0 R /Fit] >> >> >>");
    PDFDoc target = LinkTargetDoc("<< /Subtype /Widget /AA << /E /old /U /old >> >>");
    Obj* page = ObjOf(target, 3);
    const PageMap page_map = {{SDF::StructIdentity(ObjOf(source, 3)), page}};
    Obj* annot = ObjOf(target, 5);
    FixAdditionalActionDestinations(ObjOf(source, 10), annot, *target.GetSDFDoc(), page_map, 0);
    // The script before /U stops nothing; /X leads to a page not imported.
    EXPECT_EQ(DestText(annot->FindObj(Name("AA")), page),
              "<< /D << /D [P /XYZ 1 2 3] /S /GoTo >> /E /old /U << /D (str) /S /GoTo >> >>");

    // Without /AA on either side nothing is made.
    PDFDoc bare = LinkTargetDoc("<< /Subtype /Widget >>");
    Obj* bare_annot = ObjOf(bare, 5);
    FixAdditionalActionDestinations(ObjOf(source, 10), bare_annot, *bare.GetSDFDoc(), page_map, 0);
    EXPECT_EQ(DestText(bare_annot, ObjOf(bare, 3)), "<< /Subtype /Widget >>");
}

// The repair of one copied link, screen or widget: its /Dest (or /A go-to)
// and then its /AA, as the repair of an imported page runs them.
class RetargetAnnot : public ::testing::TestWithParam<LinkDestCase> {};

TEST_P(RetargetAnnot, DestinationThenActions) {
    const LinkDestCase& c = GetParam();
    PDFDoc source = LinkSourceDoc(c.link);
    PDFDoc target = LinkTargetDoc(c.target);
    Obj* page = ObjOf(target, 3);
    const PageMap page_map = {{SDF::StructIdentity(ObjOf(source, 3)), page}};
    Obj* annot = ObjOf(target, 5);
    RetargetAnnotDestination(ObjOf(source, 10), annot, *target.GetSDFDoc(), page_map, c.flags);
    RetargetAnnotActions(ObjOf(source, 10), annot, *target.GetSDFDoc(), page_map, c.flags);
    EXPECT_EQ(DestText(annot, page), c.after);
    if (*c.named) {
        EXPECT_EQ(DestText(ResolveNamedDest(annot->FindObj(Name("Dest"))), page), c.named);
    }
}

const LinkDestCase kRetargetCases[] = {
    {"explicit dest", "<< /Subtype /Link /Dest [3 0 R /XYZ 1 2 3] >>", "<< /Subtype /Link /Dest [null /XYZ 1 2 3] >>",
     0, "<< /Dest [P /XYZ 1 2 3] /Subtype /Link >>", ""},
    // A link that kept its go-to: the action gets the destination too, its
    // /Next kept.
    {"explicit go-to", "<< /Subtype /Link /A << /S /GoTo /D [3 0 R /Fit] /Next << /S /URI /URI (u) >> >> >>",
     "<< /Subtype /Link /A << /S /GoTo /D [null /Fit] /Next << /S /URI /URI (u) >> >> >>", 0,
     "<< /A << /D [P /Fit] /Next << /S /URI /URI (u) >> /S /GoTo >> /Dest [P /Fit] /Subtype /Link >>", ""},
    {"named go-to made explicit", "<< /Subtype /Screen /A << /S /GoTo /D /nm >> >>",
     "<< /Subtype /Screen /A << /S /GoTo /D /nm >> >>", 0,
     "<< /A << /D [P /FitH 5] /S /GoTo >> /Dest [P /FitH 5] /Subtype /Screen >>", ""},
    // A widget that lost its go-to in the copy gets a new one.
    {"string go-to registered", "<< /Subtype /Widget /A << /S /GoTo /D (str) >> >>", "<< /Subtype /Widget >>", 0,
     "<< /A << /D (str) /S /GoTo >> /Dest (str) /Subtype /Widget >>", "[P /Fit]"},
    {"copied action of another type kept", "<< /Subtype /Widget /A << /S /GoTo /D [3 0 R /Fit] >> >>",
     "<< /Subtype /Widget /A << /S /URI /URI (u) >> >>", 0,
     "<< /A << /S /URI /URI (u) >> /Dest [P /Fit] /Subtype /Widget >>", ""},
    {"named dest kept", "<< /Subtype /Link /Dest /nm >>", "<< /Subtype /Link >>", kKeepDestinationNames,
     "<< /Dest /nm /Subtype /Link >>", "[P /FitH 5]"},
    // /A comes first: a script there leaves /Dest unread.
    {"action before dest", "<< /Subtype /Link /A << /S /URI /URI (u) >> /Dest [3 0 R /Fit] >>",
     "<< /Subtype /Link >>", 0, "<< /Subtype /Link >>", ""},
    {"subtype mismatch", "<< /Subtype /Link /Dest [3 0 R /Fit] >>", "<< /Subtype /Screen >>", 0,
     "<< /Subtype /Screen >>", ""},
    {"subtype missing on one side", "<< /Dest [3 0 R /Fit] >>", "<< /Subtype /Link >>", 0, "<< /Subtype /Link >>",
     ""},
    {"page not copied", "<< /Subtype /Link /Dest [4 0 R /Fit] >>", "<< /Subtype /Link >>", 0,
     "<< /Subtype /Link >>", ""},
    {"unknown name", "<< /Subtype /Link /A << /S /GoTo /D (none) >> >>", "<< /Subtype /Link >>", 0,
     "<< /Subtype /Link >>", ""},
    {"two go-tos then a link out",
     "<< /Subtype /Link /AA << /D << /S /GoTo /D [3 0 R /XYZ 1 2 3] >> /E << /S /GoTo /D (str) >> "
     "/U << /S /URI /URI (u) >> >> >>",
     "<< /Subtype /Link /AA << /D /old /E /old /U /kept >> >>", 0,
     "<< /AA << /D << /D [P /XYZ 1 2 3] /S /GoTo >> /E << /D (str) /S /GoTo >> /U /kept >> /Subtype /Link >>", ""},
    // Each trigger on its own: a script sorting first stops nothing, a bare
    // destination counts as a go-to, a page not copied is passed by.
    {"go-tos after other entries",
     "<< /Subtype /Screen /AA << /D << /S /JavaScript /JS (x) >> /E [4 0 R /Fit] /PO [3 0 R /Fit] "
     "/U << /S /GoTo /D /nm >> >> >>",
     "<< /Subtype /Screen /AA << /D /kept /E /kept >> >>", 0,
     "<< /AA << /D /kept /E /kept /PO << /D [P /Fit] /S /GoTo >> /U << /D [P /FitH 5] /S /GoTo >> >> "
     "/Subtype /Screen >>",
     ""},
    {"no AA on the copy", "<< /Subtype /Link /AA << /U << /S /GoTo /D [3 0 R /Fit] >> >> >>",
     "<< /Subtype /Link >>", 0, "<< /Subtype /Link >>", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, RetargetAnnot, ::testing::ValuesIn(kRetargetCases));

// Destinations of damaged sources: a name tree whose kids loop, /Dests
// values without a usable /D, an empty array. Nothing changes for them; a
// /Dests value with a /D array counts.
TEST(LinkDestinationsTest, DamagedNamedDestinationsLeaveTheCopyAlone) {
    const struct {
        const char* link;
        const char* after;
    } cases[] = {
        {"<< /Subtype /Link /Dest (looped) >>", "<< /Subtype /Link >>"},
        {"<< /Subtype /Link /A << /S /GoTo /D /nod >> >>", "<< /Subtype /Link >>"},
        {"<< /Subtype /Link /A << /S /GoTo /D /badd >> >>", "<< /Subtype /Link >>"},
        {"<< /Subtype /Link /Dest [] >>", "<< /Subtype /Link >>"},
        {"<< /Subtype /Link /A << /S /GoTo /D [] >> >>", "<< /Subtype /Link >>"},
        {"<< /Subtype /Link /Dest /d >>", "<< /Dest [P /Fit] /Subtype /Link >>"},
    };
    for (const auto& c : cases) {
        PDFDoc source = OpenObjects(
            {{1, "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 20 0 R >> "
                 "/Dests << /d << /D [3 0 R /Fit] >> /nod << /X 1 >> /badd << /D /x >> >> >>"},
             {2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
             {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"},
             {10, c.link},
             {20, "<< /Kids [21 0 R] >>"},
             {21, "<< /Kids [20 0 R] /Limits [(a) (z)] >>"}});
        PDFDoc target = LinkTargetDoc("<< /Subtype /Link >>");
        Obj* page = ObjOf(target, 3);
        const PageMap page_map = {{SDF::StructIdentity(ObjOf(source, 3)), page}};
        Obj* annot = ObjOf(target, 5);
        RetargetAnnotDestination(ObjOf(source, 10), annot, *target.GetSDFDoc(), page_map, 0);
        EXPECT_EQ(DestText(annot, page), c.after) << c.link;
    }
}

// Imported pages: the links of the copies lead to the copies of their
// pages, and the saved document passes qpdf --check.
TEST(LinkDestinationsTest, ImportedPagesLinkToEachOther) {
    PDFDoc source = OpenObjects(
        {{1, "<< /Type /Catalog /Pages 2 0 R /Names << /Dests << /Names [(str) [4 0 R /Fit]] >> >> >>"},
         {2, "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 11 0 R 12 0 R] >>"},
         {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"},
         {10, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /GoTo /D [4 0 R /XYZ 0 792 0] >> >>"},
         {11, "<< /Type /Annot /Subtype /Screen /Rect [0 0 10 10] /A << /S /GoTo /D (str) >> "
              "/AA << /PO << /S /URI /URI (u) >> /PV << /S /GoTo /D [4 0 R /FitH 7] >> >> >>"},
         {12, "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (b) /Rect [0 0 10 10] "
              "/A << /S /GoTo /D [4 0 R /FitV 3] >> >>"}});
    PDFDoc target = OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"}});
    const std::vector<Page> pages =
        ImportPagesWithNewClonerMap(*target.GetSDFDoc(), {Page(ObjOf(source, 3)), Page(ObjOf(source, 4))}, 0,
                                    kImportAtEnd);
    ASSERT_EQ(pages.size(), 2u);
    for (const Page& page : pages) target.PagePushBack(page);
    Obj* second = pages[1].GetSDFObj();
    Obj* annots = pages[0].GetSDFObj()->FindObj(Name("Annots"));
    ASSERT_TRUE(annots && annots->Size() == 3);
    // The copy lost the link's go-to: its /Dest leads to the second copy.
    EXPECT_EQ(DestText(annots->GetAt(0), second),
              "<< /Dest [P /XYZ 0 792 0] /Rect [0 0 10 10] /Subtype /Link /Type /Annot >>");
    Obj* screen = annots->GetAt(1);
    ASSERT_EQ(DestText(screen, second),
              "<< /A << /D (str) /S /GoTo >> /AA << /PO << /S /URI /URI (u) >> /PV << /D [P /FitH 7] /S /GoTo >> "
              ">> /Dest (str) /Rect [0 0 10 10] /Subtype /Screen /Type /Annot >>");
    EXPECT_EQ(DestText(ResolveNamedDest(screen->FindObj(Name("A"))->FindObj(Name("D"))), second), "[P /Fit]");
    // The push button, merged into the form, goes to the second copy too.
    Obj* button = annots->GetAt(2);
    EXPECT_NE(button, ObjOf(source, 12));
    EXPECT_EQ(DestText(button->FindObj(Name("A")), second), "<< /D [P /FitV 3] /S /GoTo >>");

    SDF::test::ScratchDir dir;
    EXPECT_EQ(SDF::test::QpdfCheckBytes(dir, SDF::test::SaveToString(*target.GetSDFDoc(), 0)), "");
}

}  // namespace
}  // namespace kzr::PDF
