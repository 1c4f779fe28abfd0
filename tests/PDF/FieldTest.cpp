// Form fields: the field view (type, inheritance, flags, value equality),
// names, /Opt lookups, appearance states, the field iterator on well-formed
// and hostile forms, and the hook through which signing reaches them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Annots/Field.h"
#include "PDF/Annots/FormFieldAccessImpl.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Array.h"
#include "SDF/FormFieldAccess.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Str.h"

namespace kzr::PDF {
namespace {

using testing::ObjOf;
using testing::OpenObjects;
using Objects = std::map<unsigned, std::string>;

// A catalog with the given /AcroForm /Fields array text and extra objects.
PDFDoc OpenForm(const std::string& fields, Objects objects) {
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields " + fields + " >> >>";
    objects[2] = "<< /Type /Pages /Count 0 /Kids [] >>";
    return OpenObjects(objects);
}

// Object numbers of the fields the iterator stands on, in order (-1 for a
// direct dictionary).
std::vector<long> Walk(PDFDoc& doc) {
    std::vector<long> out;
    for (FieldIterator it = FieldIterator::Begin(*doc.GetSDFDoc()); !it.IsEnd(); it.Next()) {
        out.push_back(it.Current()->IsIndirect() ? long(it.Current()->GetObjNum()) : -1);
        if (out.size() > 1000) break;  // a runaway walk fails the comparison
    }
    return out;
}

std::string Utf8(const UString& text) { return text.ConvertToUtf8(); }

struct WalkCase {
    const char* what;
    const char* fields;
    Objects objects;
    std::vector<long> expected;
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.what; }

class FieldIteratorTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(FieldIteratorTest, VisitsFieldsDepthFirst) {
    const WalkCase& c = GetParam();
    PDFDoc doc = OpenForm(c.fields, c.objects);
    EXPECT_EQ(Walk(doc), c.expected) << c.what;
}

const WalkCase kWalkCases[] = {
    {"plain fields in order", "[10 0 R 11 0 R]",
     {{10, "<< /FT /Tx /T (a) >>"}, {11, "<< /FT /Tx /T (b) >>"}}, {10, 11}},
    {"null, then an empty /Kids, then a plain field: starts at the plain field",
     "[null 10 0 R 11 0 R]", {{10, "<< /T (p) /Kids [] >>"}, {11, "<< /FT /Tx /T (b) >>"}}, {11}},
    {"kids are walked depth first, widgets included", "[10 0 R 13 0 R]",
     {{10, "<< /FT /Btn /T (r) /Kids [11 0 R 12 0 R] >>"},
      {11, "<< /Parent 10 0 R /Subtype /Widget >>"},
      {12, "<< /Parent 10 0 R /Subtype /Widget >>"},
      {13, "<< /FT /Tx /T (t) >>"}},
     {11, 12, 13}},
    {"empty /Kids deep inside climbs to the next element", "[10 0 R 14 0 R]",
     {{10, "<< /T (a) /Kids [11 0 R 12 0 R] >>"},
      {11, "<< /T (b) /Kids [13 0 R] >>"},
      {13, "<< /T (c) /Kids [] >>"},
      {12, "<< /FT /Tx /T (d) >>"},
      {14, "<< /FT /Tx /T (e) >>"}},
     {12, 14}},
    {"non-dictionaries and missing objects are passed over", "[10 0 R 5 0 R (x) 11 0 R null]",
     {{10, "[1 2]"}, {11, "<< /FT /Tx /T (b) >>"}}, {11}},
    {"no /Fields array", "7", {}, {}},
    {"an empty /Fields array", "[]", {}, {}},
    {"only nulls", "[null null]", {}, {}},
    {"a /Kids loop back to an ancestor ends", "[10 0 R]",
     {{10, "<< /T (a) /Kids [11 0 R] >>"}, {11, "<< /T (b) /Kids [10 0 R 12 0 R] >>"},
      {12, "<< /FT /Tx /T (c) >>"}},
     {12}},
    {"a node that is its own kid", "[10 0 R 11 0 R]",
     {{10, "<< /T (a) /Kids [10 0 R] >>"}, {11, "<< /FT /Tx /T (b) >>"}}, {11}},
    {"a field listed twice is walked once", "[10 0 R 10 0 R 11 0 R]",
     {{10, "<< /FT /Tx /T (a) >>"}, {11, "<< /FT /Tx /T (b) >>"}}, {10, 11}},
    {"a shared /Kids array is walked once", "[10 0 R 11 0 R]",
     {{10, "<< /T (a) /Kids 12 0 R >>"}, {11, "<< /T (b) /Kids 12 0 R >>"}, {12, "[13 0 R]"},
      {13, "<< /FT /Tx /T (c) >>"}},
     {13}},
    {"direct field dictionaries", "[<< /FT /Tx /T (a) >>]", {}, {-1}},
};

INSTANTIATE_TEST_SUITE_P(Walks, FieldIteratorTest, ::testing::ValuesIn(kWalkCases));

TEST(FieldIteratorDepthTest, NestingBeyondTheBoundIsPassedOver) {
    // A chain of kMaxFieldDepth + 10 nodes, each the only kid of the one
    // before, then a plain field beside it.
    Objects objects;
    const unsigned first = 10, depth = kMaxFieldDepth + 10;
    for (unsigned k = 0; k < depth; ++k) {
        objects[first + k] = "<< /T (n) /Kids [" + std::to_string(first + k + 1) + " 0 R] >>";
    }
    objects[first + depth] = "<< /FT /Tx /T (deep) >>";
    objects[5] = "<< /FT /Tx /T (shallow) >>";
    PDFDoc doc = OpenForm("[10 0 R 5 0 R]", objects);
    EXPECT_EQ(Walk(doc), (std::vector<long>{5}));
}

TEST(FormFieldAccessTest, PDFDocInstallsTheHookThatWalksNamesAndLocks) {
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /FT /Tx /T (a) /Ff 2 /V (x) /Kids [11 0 R] >>"},
                                       {11, "<< /Parent 10 0 R /Subtype /Widget >>"}});
    SDF::iFormFieldAccess* access = SDF::GetFormFieldAccess();
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->GetAcroFormDict(*doc.GetSDFDoc()), GetAcroFormDict(*doc.GetSDFDoc()));
    std::vector<SDF::Obj*> seen;
    access->ForEachField(*doc.GetSDFDoc(), [&](SDF::Obj* field) {
        seen.push_back(field);
        return true;
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], ObjOf(doc, 11));
    EXPECT_EQ(Utf8(access->GetFullFieldName(seen[0])), "a");
    ASSERT_NE(access->GetFieldValue(seen[0]), nullptr);
    EXPECT_EQ(access->GetFieldValue(seen[0])->GetAsPDFText(), "x");
    access->SetReadOnly(seen[0]);
    // The terminal field (the parent) gets the bit; other bits stay.
    EXPECT_EQ(ObjOf(doc, 10)->FindObj(SDF::Name("Ff"))->GetNumber(), 3.0);
    EXPECT_EQ(ObjOf(doc, 11)->FindObj(SDF::Name("Ff")), nullptr);
}

}  // namespace
}  // namespace kzr::PDF
