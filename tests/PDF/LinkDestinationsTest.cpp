// Destinations of copied links and of their additional actions repointed
// to the target document's pages: explicit and named destinations, names
// kept or made explicit, and the entries that must be left alone.
#include "PDF/LinkDestinations.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "PDF/Destination.h"
#include "PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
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
    if (obj->IsArray() && depth < 3) {
        std::string text = "[";
        for (UInt32 i = 0; i < obj->Size(); ++i) text += (i ? " " : "") + DestText(obj->GetAt(i), page, depth + 1);
        return text + "]";
    }
    if (obj->IsDict() && depth < 3) {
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

}  // namespace
}  // namespace kzr::PDF
