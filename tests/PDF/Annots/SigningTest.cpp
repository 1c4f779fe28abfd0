// Signing documents opened through the page layer, whose form-field access
// finds the signature field, its seed values and the fields to lock;
// checked by pdfsig and qpdf.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Annots/DigitalSignatureField.h"
#include "PDF/Field.h"
#include "PDF/PDFDoc.h"
#include "SDF/Array.h"
#include "SDF/Name.h"
#include "SDF/SigningTestUtil.h"
#include "SDF/Str.h"

namespace kzr::PDF {
namespace {

using SDF::Name;
using SDF::Obj;
using SDF::SDFDoc;
using namespace SDF::test;

class SigningTest : public SigningTestBase {
protected:
    // The fixture written to a file and opened by path through the page layer.
    std::unique_ptr<PDFDoc> OpenFixture(const std::string& name, const std::string& bytes) {
        const std::string path = m_dir.File(name);
        WriteFile(path, bytes);
        return std::make_unique<PDFDoc>(U(path));
    }
};

struct Case {
    const char* name;
    UInt32 flags;
    bool pkcs12;
};

class SignOnSaveThroughFormsTest : public SigningTest, public ::testing::WithParamInterface<Case> {};

TEST_P(SignOnSaveThroughFormsTest, VerifiesAndDetectsAChangedByte) {
    const Case& c = GetParam();
    std::unique_ptr<PDFDoc> pdf = OpenFixture("source.pdf", SignableFixture());
    SDFDoc& doc = *pdf->GetSDFDoc();
    Request(doc, Handler(c.pkcs12));
    const std::string path = m_dir.File("signed.pdf");
    doc.Save(U(path), c.flags, nullptr, "%PDF-1.7");
    EXPECT_EQ(PdfsigValid(path), "");
    EXPECT_EQ(QpdfCheck(path), "");

    // The form layer sees the field signed; the form is marked as signed.
    SignatureFieldIterator it(doc);
    ASSERT_FALSE(it.IsEnd());
    EXPECT_TRUE(it.Current().HasCryptographicSignature());
    EXPECT_EQ(pdf->GetRoot()->FindObj(Name("AcroForm"))->FindObj(Name("SigFlags"))->GetNumber(), 3);

    std::string changed = ReadFile(path);
    changed[20] ^= 0x01;
    WriteFile(m_dir.File("changed.pdf"), changed);
    EXPECT_EQ(Pdfsig(m_dir.File("changed.pdf")).second.find("Signature is Valid."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Saves, SignOnSaveThroughFormsTest,
                         ::testing::Values(Case{"Full", 0, false}, Case{"FullPkcs12", 0, true},
                                           Case{"Incremental", SDFDoc::e_incremental, false}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The field's seed values choose SHA-512 and the CAdES form; a lock
// dictionary makes a.b read-only in the signed file.
TEST_F(SigningTest, SeedValuesAndLocksReachTheSignedFile) {
    std::unique_ptr<PDFDoc> pdf = OpenFixture(
        "sv.pdf", SignableFixture("ETSI.CAdES.detached", "",
                                  "/SV << /DigestMethod [/SHA512] /SubFilter [/ETSI.CAdES.detached] /Ff 3 >>"));
    SDFDoc& doc = *pdf->GetSDFDoc();
    Obj* lock = SDFDoc::CreateIndirectDict(doc);
    lock->Put(Name("Type"), new Name("SigFieldLock"));
    lock->Put(Name("Action"), new Name("Include"));
    auto* names = new SDF::Array();
    names->PushBack(new SDF::Str("a.b"));
    lock->Put(Name("Fields"), names);
    Request(doc, Handler(), lock);
    const std::string path = m_dir.File("signed.pdf");
    doc.Save(U(path), SDFDoc::e_incremental, nullptr, "%PDF-1.7");
    EXPECT_EQ(PdfsigValid(path), "");
    const std::string report = Pdfsig(path).second;
    EXPECT_NE(report.find("SHA-512"), std::string::npos) << report;
    EXPECT_NE(report.find("ETSI.CAdES.detached"), std::string::npos) << report;

    std::unique_ptr<SDFDoc> reread = OpenBytes(ReadFile(path));
    Obj* ab = reread->GetObj(8)->Resolve(true)->FindObj(Name("Ff"));
    ASSERT_TRUE(ab && ab->IsNumber());
    EXPECT_EQ(static_cast<int>(ab->GetNumber()) & 1, 1);
    EXPECT_EQ(reread->GetObj(9)->Resolve(true)->FindObj(Name("Ff")), nullptr) << "c stays editable";
}

// Reserved room, a signature by openssl over the cut-out ranges, patched in.
TEST_F(SigningTest, ReservedSignaturePatchedFromOutside) {
    std::unique_ptr<PDFDoc> pdf = OpenFixture("reserved.pdf", SignableFixture());
    SDFDoc& doc = *pdf->GetSDFDoc();
    Request(doc, std::make_unique<SDF::DummySignatureHandler>(6000));
    const std::string reserved_path = m_dir.File("reserved.pdf");
    doc.Save(U(reserved_path), 0, nullptr, "%PDF-1.7");
    std::string error;
    const std::string sig = SignOutside(ReadFile(reserved_path), error);
    ASSERT_FALSE(sig.empty()) << error;
    const std::string path = m_dir.File("patched.pdf");
    doc.SaveCustomSignature(reinterpret_cast<const UInt8*>(sig.data()), sig.size(), doc.GetObj(kSigFieldNum), U(path));
    EXPECT_EQ(PdfsigValid(path), "");
    EXPECT_EQ(QpdfCheck(path), "");
}

// A file saved with object streams (ours included) has a cross-reference
// stream for a trailer, which is no dictionary: the form is found through
// the document's catalog all the same, so its fields are walked, a pending
// signature is signed and the signed file is seen as signed.
struct TrailerCase {
    const char* name;
    bool stream_trailer;
    UInt32 save_flags;
};

class SigningWithEitherTrailerTest : public SigningTest, public ::testing::WithParamInterface<TrailerCase> {};

TEST_P(SigningWithEitherTrailerTest, FindsTheFormSignsAndSeesTheSignature) {
    const TrailerCase& c = GetParam();
    std::string source = SignableFixture();
    if (c.stream_trailer) {
        // Our own full save, with object streams (an unchanged document
        // saved with flags 0 would be copied as it is).
        std::unique_ptr<PDFDoc> classic = OpenFixture("classic.pdf", source);
        const std::string packed = m_dir.File("packed.pdf");
        classic->GetSDFDoc()->Save(U(packed), SDFDoc::e_drop_unreachable, nullptr, "%PDF-1.7");
        source = ReadFile(packed);
    }
    std::unique_ptr<PDFDoc> pdf = OpenFixture("source.pdf", source);
    SDFDoc& doc = *pdf->GetSDFDoc();
    ASSERT_EQ(doc.GetTrailer()->IsStream(), c.stream_trailer);

    std::vector<UInt32> fields;
    for (FieldIterator it = FieldIterator::Begin(doc); !it.IsEnd(); it.Next()) fields.push_back(it.Current()->GetObjNum());
    EXPECT_EQ(fields, (std::vector<UInt32>{kSigFieldNum, 8, 9}));

    Request(doc, Handler());
    const std::string path = m_dir.File("signed.pdf");
    doc.Save(U(path), c.save_flags, nullptr, "%PDF-1.7");
    EXPECT_EQ(PdfsigValid(path), "");
    EXPECT_EQ(QpdfCheck(path), "");
    PDFDoc reread{U(path)};
    EXPECT_TRUE(reread.HasCryptographicSignatures());
    EXPECT_FALSE(FieldIterator::Begin(*reread.GetSDFDoc()).IsEnd());
}

INSTANTIATE_TEST_SUITE_P(
    Trailers, SigningWithEitherTrailerTest,
    ::testing::Values(TrailerCase{"ClassicFull", false, 0}, TrailerCase{"ClassicIncremental", false, SDFDoc::e_incremental},
                      TrailerCase{"StreamFull", true, 0},
                      TrailerCase{"StreamFullWithoutObjectStreams", true, SDFDoc::e_no_object_streams},
                      TrailerCase{"StreamIncremental", true, SDFDoc::e_incremental}),
    [](const ::testing::TestParamInfo<TrailerCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kzr::PDF
