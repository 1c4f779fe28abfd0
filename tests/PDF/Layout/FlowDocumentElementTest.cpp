// The flow output's "Document" element: appended once under the structure
// tree root, after the kids that are there, with the catalog marked.
#include <gtest/gtest.h>

#include <string>

#include "Common/Exception.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {
namespace {

using SDF::Name;
using SDF::Obj;

// Each case parses a small PDF built in memory, runs a FlowToPDFStream over its SDFDoc and walks
// the resulting objects from the catalog down. FlowGet hands a null dictionary on as null, so
// lookups can be chained and a missing entry shows up in the checks that follow.
Obj* FlowGet(Obj* dict, const char* key) { return dict ? dict->FindObj(Name(key)) : nullptr; }
std::string FlowNameOf(Obj* obj) { return obj && obj->IsName() ? obj->GetName() : "<none>"; }

// Objects 3 and 4 are structure elements that nothing refers to unless catalog_extra does; they
// serve as kids already in place.
PDFDoc OpenFlowDoc(const std::string& catalog_extra) {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>");
    pdf.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
    pdf.Obj(3, "<< /S /P >>");
    pdf.Obj(4, "<< /S /Span >>");
    const std::string bytes = pdf.Build("/Root 1 0 R");
    return PDFDoc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
}

struct DocumentElementCase {
    const char* what;
    const char* catalog_extra;
    UInt32 kids_after;  // the root's kids afterwards; the last is the new element
};

class EnsureDocumentElement : public ::testing::TestWithParam<DocumentElementCase> {};

TEST_P(EnsureDocumentElement, AppendsOneDocumentElement) {
    const DocumentElementCase& c = GetParam();
    PDFDoc pdf = OpenFlowDoc(c.catalog_extra);
    SDF::SDFDoc& doc = *pdf.GetSDFDoc();
    FlowToPDFStream stream;
    // Has to come first: without a document EnsureDocumentElement throws.
    stream.SetDocument(&doc);
    stream.EnsureDocumentElement();
    stream.EnsureDocumentElement();  // a second call adds nothing

    Obj* root = stream.GetStructRoot();
    ASSERT_TRUE(root && root->IsDict());
    EXPECT_EQ(FlowGet(doc.GetRoot(), "StructTreeRoot"), root);
    Obj* k = FlowGet(root, "K");
    ASSERT_TRUE(k && k->IsArray());
    // The exact count also covers the repeated call: "kid array" starts with two kids and must end
    // at 3, where a second append would give 4.
    ASSERT_EQ(k->Size(), c.kids_after);
    Obj* element = k->GetAt(k->Size() - 1);
    EXPECT_TRUE(element->IsIndirect());
    EXPECT_EQ(FlowNameOf(FlowGet(element, "S")), "Document");
    EXPECT_EQ(FlowGet(element, "P"), root);

    Obj* mark_info = FlowGet(doc.GetRoot(), "MarkInfo");
    ASSERT_TRUE(mark_info && mark_info->IsDict());
    // One entry means Marked alone: the Suspects case starts with two, so setting Marked to true
    // without dropping Suspects would fail here.
    EXPECT_EQ(mark_info->Size(), 1u);
    Obj* marked = FlowGet(mark_info, "Marked");
    ASSERT_TRUE(marked && marked->IsBool());
    EXPECT_TRUE(marked->GetBool());
}

// K may be absent, a single reference or an array. A single kid has to move into an array to gain
// a sibling, hence 2; a root that is a name holds no kids, so its replacement ends with 1.
const DocumentElementCase kElementCases[] = {
    {"no structure", "", 1},
    {"suspects dropped from MarkInfo", "/MarkInfo << /Suspects true /Marked false >>", 1},
    {"root without K", "/StructTreeRoot << /Type /StructTreeRoot >>", 1},
    {"single kid", "/StructTreeRoot << /Type /StructTreeRoot /K 3 0 R >>", 2},
    {"kid array", "/StructTreeRoot << /Type /StructTreeRoot /K [3 0 R 4 0 R] >>", 3},
    {"root of the wrong kind", "/StructTreeRoot /Nothing", 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, EnsureDocumentElement, ::testing::ValuesIn(kElementCases));

TEST(FlowDocumentElementTest, NeedsADocument) {
    FlowToPDFStream stream;
    EXPECT_THROW(stream.EnsureDocumentElement(), Common::Exception);
    // The failed call must leave no structure root behind.
    EXPECT_EQ(stream.GetStructRoot(), nullptr);
}

}  // namespace
}  // namespace kzr::PDF
