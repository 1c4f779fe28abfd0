// Names of annotations without /NM: the seed taken from the document's /ID
// in its text and binary forms, the default seed, wrapping of the name
// values, and annotations without a document. The expected names were
// worked out apart from the code (Python's struct on the seed bytes).
#include "PDF/AnnotName.h"

#include <gtest/gtest.h>

#include <string>

#include "Common/Exception.h"
#include "PDF/PDFDoc.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "Support/ExceptionText.h"

namespace kzr::PDF {
namespace {

// Object 10 is an annotation; trailer_id the trailer's /ID entry, if any.
PDFDoc NameDoc(const std::string& trailer_id) {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R] >>");
    pdf.Obj(10, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>");
    const std::string bytes = pdf.Build("/Root 1 0 R " + trailer_id);
    return PDFDoc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
}

std::string NameOf(const std::string& trailer_id, UInt32 obj, int mode) {
    PDFDoc doc = NameDoc(trailer_id);
    return GenerateName(doc.GetSDFDoc()->GetObj(obj), mode);
}

TEST(AnnotNameTest, SeedFromTheFirstIdString) {
    const struct {
        const char* what;
        std::string id;
        const char* name;
    } cases[] = {
        {"no /ID", "", "55deab9403673f45-13b5a26148e7ab17"},
        {"hyphenated hexadecimal text", "/ID [(0123abcd-4567-89ef-0011-223344556677) <00>]",
         "0123abd7456789f9-001122294455666d"},
        {"upper-case digits", "/ID [(0123ABCD-4567-89EF-0011-223344556677) <00>]",
         "0123abd7456789f9-001122294455666d"},
        // A group of zeros keeps the default; S3 - N wraps below zero.
        {"zero groups", "/ID [(00000000-0000-0000-0000-000000000001) <00>]", "55deab9403673f45-13b5a261fffffff7"},
        {"16 bytes", "/ID [<00112233445566778899AABBCCDDEEFF> <00>]", "3322110a7766554e-bbaa997effeeddc2"},
        // 32 digits without hyphens are no text form: their first 16
        // characters are the seed bytes.
        {"32 digits", "/ID [(0123456789abcdef0123456789abcdef) <00>]", "3332313a3736353e-6261392e66656459"},
        {"2 bytes", "/ID [<0102> <00>]", "55de020b03673f45-13b5a26148e7ab17"},
        {"20 bytes", "/ID [<0102030405060708090A0B0C0D0E0F1011121314> <00>]", "0403020b0807060f-0c0b09ff100f0e03"},
        // Over 32 characters, but fewer than 32 digits once the hyphens go.
        {"too few digits", "/ID [(--0123456789abcdef0123456789abcde) <00>]", "55deab9403673f45-13b5a26148e7ab17"},
        {"empty string", "/ID [() ()]", "55deab9403673f45-13b5a26148e7ab17"},
        {"not an array", "/ID (0123456789abcdef)", "55deab9403673f45-13b5a26148e7ab17"},
        {"first element no string", "/ID [12 (x)]", "55deab9403673f45-13b5a26148e7ab17"},
        {"empty array", "/ID []", "55deab9403673f45-13b5a26148e7ab17"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NameOf(c.id, 10, kAnnotNameFromDocId), c.name);
    }
}

TEST(AnnotNameTest, DefaultSeedMode) {
    // Object 1 without /ID: S0 and S1 one up, S2 and S3 one down.
    EXPECT_EQ(NameOf("", 1, kAnnotNameFromDocId), "55deab8b03673f3c-13b5a26a48e7ab20");
    EXPECT_EQ(NameOf("", 1, kAnnotNameDefaultSeed), NameOf("", 1, kAnnotNameFromDocId));
    EXPECT_EQ(NameOf("/ID [<00112233445566778899AABBCCDDEEFF> <00>]", 10, kAnnotNameDefaultSeed),
              "55deab9403673f45-13b5a26148e7ab17");
    // Names are 33 characters and differ by object.
    const std::string a = NameOf("", 10, kAnnotNameFromDocId);
    EXPECT_EQ(a.size(), 33u);
    EXPECT_NE(a, NameOf("", 3, kAnnotNameFromDocId));
}

TEST(AnnotNameTest, AnnotationsWithoutDocumentAreCorrupt) {
    SDF::Dict loose;
    EXPECT_EQ(support::MessageOf([&] { GenerateName(&loose, kAnnotNameFromDocId); }), "Corrupt annotation");
    EXPECT_EQ(support::MessageOf([&] { GenerateName(nullptr, kAnnotNameDefaultSeed); }), "Corrupt annotation");
}

TEST(AnnotNameTest, FindHexDigitOrHyphen) {
    const struct {
        const char* text;
        int at;  // -1: the end
    } cases[] = {
        {"", -1}, {"xyz", -1}, {"zz-9", 2}, {"GgA", 2}, {"..f", 2}, {"9", 0}, {"\x80\xff", -1},
    };
    for (const auto& c : cases) {
        const std::string text = c.text;
        const char* end = text.data() + text.size();
        const char* found = FindHexDigitOrHyphen(text.data(), end);
        EXPECT_EQ(found, c.at < 0 ? end : text.data() + c.at) << c.text;
    }
}

}  // namespace
}  // namespace kzr::PDF
