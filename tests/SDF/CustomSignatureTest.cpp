// Saving a copy with a signature made outside the toolkit written over the
// room a previous save reserved: where the room is found, how much fits,
// and that no other byte changes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "SDF/CompressedSnapshotList.h"
#include "SDF/Number.h"
#include "SDF/PdfFixture.h"
#include "SDF/SaveTestUtil.h"

namespace kzr::SDF::test {
namespace {

struct PatchCase {
    const char* what;
    std::string contents;  // the text after the key, up to the dictionary's end
    std::size_t sig_size;
    const char* error;  // part of the expected message, or null
};

// With widgets > 0, objects 10 onwards are a chain of that many widgets
// below the field, each the /Parent of the one before, and objects 7 and 8
// widgets that are each other's /Parent.
std::string Fixture(const std::string& contents_text, int widgets = 0) {
    ::kzr::SDF::testing::PdfFixture pdf;
    for (int i = 0; i < widgets; ++i) {
        const int parent = i + 1 < widgets ? 11 + i : 4;
        pdf.Obj(10 + i, "<< /Subtype /Widget /Parent " + std::to_string(parent) + " 0 R >>");
    }
    if (widgets > 0) {
        pdf.Obj(7, "<< /Subtype /Widget /Parent 8 0 R >>");
        pdf.Obj(8, "<< /Subtype /Widget /Parent 7 0 R >>");
    }
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>");
    pdf.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.Obj(4, "<< /FT /Sig /T (S) /V 5 0 R >>");
    pdf.Obj(5, "<< /Type /Sig " + contents_text + " >>");
    // A later object with a /Contents of its own, which must never be patched.
    pdf.Obj(6, "<< /Contents <0000000000000000> >>");
    return pdf.Build("/Root 1 0 R");
}

class CustomSignatureTest : public ::testing::TestWithParam<PatchCase> {};

TEST_P(CustomSignatureTest, PatchesOnlyTheReservedDigits) {
    const PatchCase& c = GetParam();
    const std::string source = Fixture(c.contents);
    std::unique_ptr<SDFDoc> doc = OpenBytes(source);
    std::vector<UInt8> signature(c.sig_size);
    for (std::size_t i = 0; i < signature.size(); ++i) signature[i] = static_cast<UInt8>(0xA0 + i % 16);
    const UInt8* data = nullptr;
    UInt64 size = 0;
    if (c.error) {
        try {
            doc->SaveCustomSignature(signature.data(), signature.size(), doc->GetObj(4), data, size);
            ADD_FAILURE() << "patched";
        } catch (const Common::Exception& e) {
            EXPECT_NE(std::strstr(e.GetMessage(), c.error), nullptr) << e.GetMessage();
        }
        return;
    }
    doc->SaveCustomSignature(signature.data(), signature.size(), doc->GetObj(4), data, size);
    const std::string out(reinterpret_cast<const char*>(data), size);
    ASSERT_EQ(out.size(), source.size());
    const std::size_t start = source.find('<', source.find("/Contents", source.find("5 0 obj"))) + 1;
    std::string hex;
    for (UInt8 b : signature) {
        static const char kDigits[] = "0123456789ABCDEF";
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    EXPECT_EQ(out.substr(start, hex.size()), hex);
    EXPECT_EQ(out.substr(0, start), source.substr(0, start));
    EXPECT_EQ(out.substr(start + hex.size()), source.substr(start + hex.size()));
    // The document now reads the patched dictionary.
    Obj* contents = doc->GetObj(5)->Resolve(true)->FindObj(Name("Contents"));
    ASSERT_TRUE(contents && contents->IsString());
    EXPECT_EQ(std::memcmp(contents->GetBuffer(), signature.data(), signature.size()), 0);
}

const std::string k8192(8192, '0');
const std::string k8191(8191, '0');

INSTANTIATE_TEST_SUITE_P(
    Placeholders, CustomSignatureTest,
    ::testing::Values(
        PatchCase{"Fills", "/Contents <" + k8192 + ">", 4096, nullptr},
        PatchCase{"OneTooMany", "/Contents <" + k8192 + ">", 4097,
                  "Required space (bytes): 4097, available space (bytes): 4096"},
        PatchCase{"OddDigits", "/Contents <" + k8191 + ">", 4095, nullptr},
        PatchCase{"OddDigitsKeepTheCloser", "/Contents <" + k8191 + ">", 4096, "available space (bytes): 4095"},
        PatchCase{"NoSpace", "/Contents<" + std::string(64, '0') + ">", 32, nullptr},
        PatchCase{"LowerCaseDigits", "/Contents <" + std::string(64, 'a') + ">", 10, nullptr},
        PatchCase{"Empty", "/Contents <>", 1, "available space (bytes): 0"},
        // Never the room of another object: the search ends with the object.
        PatchCase{"TwoSpaces", "/Contents  <" + std::string(64, '0') + ">", 4, "Could not find position"},
        PatchCase{"LineEnd", "/Contents\n<" + std::string(64, '0') + ">", 4, "Could not find position"},
        PatchCase{"SpaceInDigits", "/Contents <00 00>", 1, "Digsig Contents not a (terminated) hex string"},
        PatchCase{"NoContents", "/Name (x)", 1, "Could not find Contents entry in digsig dictionary"},
        // The room must be the gap /ByteRange leaves, or the signed bytes
        // are not the bytes kept.
        PatchCase{"ByteRangeElsewhere", "/ByteRange [0 10 20 30] /Contents <" + std::string(64, '0') + ">", 4,
                  "is not the gap the ByteRange leaves"},
        // A /ByteRange that is there but cannot name two ranges of the file
        // is refused, not passed over.
        PatchCase{"ByteRangeNegative", "/ByteRange [0 -10 20 30] /Contents <" + std::string(64, '0') + ">", 4,
                  "Value 1 of the signature's ByteRange (-10) is negative"},
        PatchCase{"ByteRangeNotNumbers", "/ByteRange [0 /A 20 30] /Contents <" + std::string(64, '0') + ">", 4,
                  "Value 1 of the signature's ByteRange is not a number"},
        PatchCase{"ByteRangeThreeValues", "/ByteRange [0 10 20] /Contents <" + std::string(64, '0') + ">", 4,
                  "holds 3 numbers; it must hold four"},
        PatchCase{"ByteRangeNotAnArray", "/ByteRange 5 /Contents <" + std::string(64, '0') + ">", 4,
                  "The signature's ByteRange is not an array"},
        PatchCase{"ByteRangePastTheFile", "/ByteRange [0 10 500 500] /Contents <" + std::string(64, '0') + ">",
                  4, "runs past the end of the file"},
        PatchCase{"ByteRangeHuge",
                  "/ByteRange [0 10 20 100000000000000000000000] /Contents <" + std::string(64, '0') + ">", 4,
                  "lies past the end of the file"},
        PatchCase{"ByteRangeOverlapping", "/ByteRange [0 30 20 10] /Contents <" + std::string(64, '0') + ">", 4,
                  "overlap or are out of order"}),
    [](const ::testing::TestParamInfo<PatchCase>& info) { return std::string(info.param.what); });

// Undo steps live behind the file in the document's input: a patched copy of
// the file alone would lose their changes, so the patch is refused before
// anything is written, and the history stays.
TEST(CustomSignatureUndo, RefusedWhileUndoStepsAreNotInTheFile) {
    const std::string source = Fixture("/Contents <" + std::string(64, '0') + ">");
    std::unique_ptr<SDFDoc> doc = OpenBytes(source);
    CompressedSnapshotList& undo = doc->EnableUndo();
    const UInt8 sig[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    const UInt8* data = nullptr;
    UInt64 size = 0;
    // Nothing changed since the file: the history is reset and the patch made.
    doc->SaveCustomSignature(sig, sizeof sig, doc->GetObj(4), data, size);
    ASSERT_EQ(size, source.size());
    EXPECT_EQ(undo.GetCount(), 1u);

    doc->GetObj(6)->Resolve(true)->Put(Name("Edited"), new Number(1));
    undo.TakeSnapshot();
    ASSERT_EQ(undo.GetCount(), 2u);
    try {
        doc->SaveCustomSignature(sig, sizeof sig, doc->GetObj(4), data, size);
        ADD_FAILURE() << "patched";
    } catch (const Common::Exception& e) {
        EXPECT_NE(std::strstr(e.GetMessage(), "undo steps its file does not hold"), nullptr) << e.GetMessage();
    }
    EXPECT_EQ(undo.GetCount(), 2u);
    EXPECT_EQ(doc->GetObj(6)->Resolve(true)->FindObj(Name("Edited"))->GetNumber(), 1.0);
}

// The value is inherited down the widgets as far as the form layer looks for
// it; a /Parent loop without one is no signature.
TEST(CustomSignatureField, ValueFoundUpTheParentChain) {
    const int widgets = 200;
    const std::string source = Fixture("/Contents <" + std::string(64, '0') + ">", widgets);
    std::unique_ptr<SDFDoc> doc = OpenBytes(source);
    const UInt8 sig[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    const UInt8* data = nullptr;
    UInt64 size = 0;
    doc->SaveCustomSignature(sig, sizeof sig, doc->GetObj(10), data, size);
    EXPECT_EQ(size, source.size());
    try {
        doc->SaveCustomSignature(sig, sizeof sig, doc->GetObj(7), data, size);
        ADD_FAILURE() << "patched";
    } catch (const Common::Exception& e) {
        EXPECT_NE(std::strstr(e.GetMessage(), "Invalid digital signature dict."), nullptr) << e.GetMessage();
    }
}

TEST(CustomSignatureArgs, RefusedBeforeAnythingIsWritten) {
    ScratchDir dir;
    const std::string path = dir.File("doc.pdf");
    const std::string source = Fixture("/Contents <" + std::string(64, '0') + ">");
    WriteFile(path, source);
    std::unique_ptr<SDFDoc> doc = OpenPath(path);
    UInt8 sig[40];
    std::memset(sig, 0xFF, sizeof sig);
    struct Bad {
        Obj* field;
        std::string path;
        const char* error;
    } cases[] = {
        {doc->GetObj(4), "", "Cannot save to empty path"},
        {nullptr, path, "Invalid signature field."},
        {doc->GetObj(1), path, "Invalid digital signature dict."},
        {doc->GetObj(4), path, "Required space (bytes): 40, available space (bytes): 32"},
    };
    for (const Bad& b : cases) {
        try {
            doc->SaveCustomSignature(sig, sizeof sig, b.field, U(b.path));
            ADD_FAILURE() << b.error;
        } catch (const Common::Exception& e) {
            EXPECT_NE(std::strstr(e.GetMessage(), b.error), nullptr) << e.GetMessage();
        }
        EXPECT_EQ(ReadFile(path), source);
        EXPECT_EQ(dir.Entries(), std::set<std::string>{"doc.pdf"});
    }
    // To its own path: only the digits change.
    doc->SaveCustomSignature(sig, 32, doc->GetObj(4), U(path));
    const std::string out = ReadFile(path);
    ASSERT_EQ(out.size(), source.size());
    const std::size_t start = source.find("/Contents <", source.find("5 0 obj")) + 11;
    EXPECT_EQ(out, source.substr(0, start) + std::string(64, 'F') + source.substr(start + 64));
}

}  // namespace
}  // namespace kzr::SDF::test
