// Signing on save, checked by independent readers: pdfsig must find the
// signature valid and covering the whole file, qpdf must find the file
// sound, and a changed byte inside the signed ranges must break it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Filters/EVPMessageDigestAlgorithmWrapper.h"
#include "SDF/FakeFormFieldAccess.h"
#include "SDF/PdfFixture.h"
#include "SDF/SignatureHandler.h"
#include "SDF/SignatureManager.h"
#include "SDF/SigningTestUtil.h"

namespace kzr::SDF::test {
namespace {

class SignatureSaveTest : public SigningTestBase {
protected:
    static std::unique_ptr<StdSignatureHandler> PemHandler() { return Handler(false); }

    ScopedFakeFormAccess m_forms;
};

struct SaveCase {
    const char* name;
    const char* sub_filter;
    UInt32 flags;
    bool pkcs12;
};

class SignOnSaveTest : public SignatureSaveTest, public ::testing::WithParamInterface<SaveCase> {};

// Full saves (with and without object streams) and an incremental save,
// both signature forms, credentials from PEM and from PKCS#12.
TEST_P(SignOnSaveTest, VerifiesAndDetectsAChangedByte) {
    const SaveCase& c = GetParam();
    const std::string source = m_dir.File("source.pdf");
    WriteFile(source, SignableFixture(c.sub_filter));
    std::unique_ptr<SDFDoc> doc = OpenPath(source);
    Request(*doc, Handler(c.pkcs12));
    const std::string signed_path = m_dir.File("signed.pdf");
    doc->Save(U(signed_path), c.flags, nullptr, "%PDF-1.7");
    EXPECT_FALSE(doc->GetSignatureManager().IsPending());

    EXPECT_EQ(PdfsigValid(signed_path), "");
    EXPECT_EQ(QpdfCheck(signed_path), "");
    const std::string bytes = ReadFile(signed_path);
    if (c.flags & SDFDoc::e_incremental) {
        // The update follows the original bytes unchanged.
        const std::string original = ReadFile(source);
        EXPECT_EQ(bytes.compare(0, original.size(), original), 0);
    }
    // The document reads its final signature dictionary from the file.
    Obj* sig = doc->GetObj(kSigDictNum)->Resolve(true);
    ASSERT_TRUE(sig->FindObj(Name("Contents")) && sig->FindObj(Name("Contents"))->IsString());
    EXPECT_GT(sig->FindObj(Name("Contents"))->Size(), 1000u);

    // One byte inside the first signed range (the header comment).
    std::string changed = bytes;
    changed[10] = changed[10] == 'x' ? 'y' : 'x';
    const std::string changed_path = m_dir.File("changed.pdf");
    WriteFile(changed_path, changed);
    const auto [code, out] = Pdfsig(changed_path);
    EXPECT_EQ(out.find("Signature is Valid."), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Saves, SignOnSaveTest,
    ::testing::Values(SaveCase{"FullObjectStreams", "adbe.pkcs7.detached", 0, false},
                      SaveCase{"FullClassic", "ETSI.CAdES.detached", SDFDoc::e_no_object_streams, true},
                      SaveCase{"Incremental", "adbe.pkcs7.detached", SDFDoc::e_incremental, false},
                      SaveCase{"IncrementalCAdES", "ETSI.CAdES.detached", SDFDoc::e_incremental, true}),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });


// A save with room reserved, signed by openssl over the byte ranges the
// test cuts out, patched in to another path, to the document's own path
// and to memory: each verifies; room too small fails and leaves the file.
TEST_F(SignatureSaveTest, ReservedSignatureSignedOutside) {
    const std::string path = m_dir.File("reserved.pdf");
    WriteFile(path, SignableFixture("adbe.pkcs7.detached"));
    std::unique_ptr<SDFDoc> doc = OpenPath(path);
    Request(*doc, std::make_unique<DummySignatureHandler>(8000));
    doc->Save(U(path), SDFDoc::e_incremental, nullptr, "%PDF-1.7");
    const std::string reserved = ReadFile(path);

    std::string error;
    const std::string sig = SignOutside(reserved, error);
    ASSERT_GT(sig.size(), 1000u) << error;
    const auto* sig_bytes = reinterpret_cast<const UInt8*>(sig.data());
    Obj* field = doc->GetObj(kSigFieldNum);

    const std::string copy_path = m_dir.File("copy.pdf");
    doc->SaveCustomSignature(sig_bytes, sig.size(), field, U(copy_path));
    EXPECT_EQ(PdfsigValid(copy_path), "");
    EXPECT_EQ(QpdfCheck(copy_path), "");

    const UInt8* buffer = nullptr;
    UInt64 size = 0;
    doc->SaveCustomSignature(sig_bytes, sig.size(), field, buffer, size);
    const std::string memory_path = m_dir.File("memory.pdf");
    WriteFile(memory_path, std::string(reinterpret_cast<const char*>(buffer), size));
    EXPECT_EQ(PdfsigValid(memory_path), "");

    doc->SaveCustomSignature(sig_bytes, sig.size(), field, U(path));
    EXPECT_EQ(PdfsigValid(path), "");
    EXPECT_EQ(ReadFile(path), ReadFile(copy_path));

    // One byte changed in the second signed range (past the signature).
    std::string changed = ReadFile(path);
    changed[changed.size() - 8] ^= 0x01;
    WriteFile(m_dir.File("changed.pdf"), changed);
    EXPECT_EQ(Pdfsig(m_dir.File("changed.pdf")).second.find("Signature is Valid."), std::string::npos);

    // Room for 164 bytes only: refused, the file stays as it was.
    const std::string small_path = m_dir.File("small.pdf");
    WriteFile(small_path, SignableFixture());
    std::unique_ptr<SDFDoc> small = OpenPath(small_path);
    Request(*small, std::make_unique<DummySignatureHandler>(100));
    small->Save(U(small_path), 0, nullptr, "%PDF-1.7");
    const std::string small_before = ReadFile(small_path);
    const auto entries = m_dir.Entries();
    try {
        small->SaveCustomSignature(sig_bytes, sig.size(), small->GetObj(kSigFieldNum), U(small_path));
        ADD_FAILURE() << "a signature larger than its room was written";
    } catch (const Common::Exception& e) {
        EXPECT_NE(std::string(e.GetMessage()).find("Insufficient space reserved for signature"), std::string::npos);
    }
    EXPECT_EQ(ReadFile(small_path), small_before);
    EXPECT_EQ(m_dir.Entries(), entries);
}

// The seed value dictionary's constraints on the digest and the format.
TEST_F(SignatureSaveTest, SeedValueChoices) {
    std::unique_ptr<StdSignatureHandler> handler = PemHandler();
    struct Case {
        const char* what;
        const char* digest_methods;  // array text, or null for none
        int ff;
        int algorithm;  // -1: fails
    } digest_cases[] = {
        {"none", nullptr, 0, Filters::e_sha256},
        {"first known wins", "[/RIPEMD160 /SHA384]", 0, Filters::e_sha384},
        {"SHA1", "[/SHA1 /SHA512]", 0, Filters::e_sha1},
        {"unknown, optional", "[/MD5]", 0, Filters::e_sha256},
        {"unknown, required", "[/MD5]", 64, -1},
        {"absent, required", nullptr, 64, -1},
    };
    for (const Case& c : digest_cases) {
        SCOPED_TRACE(c.what);
        ::kzr::SDF::testing::PdfFixture pdf;
        pdf.Obj(1, std::string("<< /Ff ") + std::to_string(c.ff) +
                       (c.digest_methods ? std::string(" /DigestMethod ") + c.digest_methods : std::string()) + " >>");
        std::unique_ptr<SDFDoc> doc = OpenBytes(pdf.Build(""));
        Obj* sv = doc->GetObj(1)->Resolve(true);
        if (c.algorithm < 0) {
            EXPECT_THROW(handler->GetSigningDigestAlgorithm(sv), Common::Exception);
        } else {
            EXPECT_EQ(handler->GetSigningDigestAlgorithm(sv).GetDigestAlgorithm(), c.algorithm);
        }
    }
    struct Mode {
        const char* sub_filters;
        int ff;
        int pades;  // -1: fails
    } mode_cases[] = {
        {"[/adbe.pkcs7.sha1 /ETSI.CAdES.detached]", 0, 1},
        {"[/adbe.pkcs7.detached /ETSI.CAdES.detached]", 0, 0},
        {"[/adbe.pkcs7.sha1]", 2, -1},
        {"[/adbe.pkcs7.sha1]", 0, 0},
    };
    for (const Mode& m : mode_cases) {
        SCOPED_TRACE(m.sub_filters);
        ::kzr::SDF::testing::PdfFixture pdf;
        pdf.Obj(1, std::string("<< /Ff ") + std::to_string(m.ff) + " /SubFilter " + m.sub_filters + " >>");
        std::unique_ptr<SDFDoc> doc = OpenBytes(pdf.Build(""));
        Obj* sv = doc->GetObj(1)->Resolve(true);
        if (m.pades < 0) {
            EXPECT_THROW(handler->IsPAdESSigningMode(sv), Common::Exception);
        } else {
            EXPECT_EQ(handler->IsPAdESSigningMode(sv), m.pades == 1);
        }
    }
    EXPECT_FALSE(handler->IsPAdESSigningMode(nullptr));
}

TEST_F(SignatureSaveTest, CredentialFailuresNameTheFileNotThePassword) {
    const std::string secret = "a-wrong-secret-9431";
    for (auto make : {+[](const TestSigner& s, const std::string& pw) { MakeStdSignatureHandler(U(s.key), U(s.cert), pw); },
                      +[](const TestSigner& s, const std::string& pw) { MakeStdSignatureHandlerFromPKCS12(U(s.p12), pw); }}) {
        try {
            make(*s_signer, secret);
            ADD_FAILURE() << "a wrong password was accepted";
        } catch (const Common::Exception& e) {
            EXPECT_EQ(e.GetDescription().find(secret), std::string::npos);
            EXPECT_NE(e.GetDescription().find("signer"), std::string::npos) << e.GetDescription();
        }
    }
    EXPECT_THROW(MakeStdSignatureHandler(U(m_dir.File("missing.pem")), U(s_signer->cert), ""), Common::Exception);
}

}  // namespace
}  // namespace kzr::SDF::test
