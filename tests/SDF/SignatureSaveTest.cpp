// Signing on save, checked by independent readers: pdfsig must find the
// signature valid and covering the whole file, qpdf must find the file
// sound, and a changed byte inside the signed ranges must break it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "SDF/FakeFormFieldAccess.h"
#include "SDF/SignatureHandler.h"
#include "SDF/SignatureManager.h"
#include "SDF/SigningTestUtil.h"

namespace kzr::SDF::test {
namespace {

class SignatureSaveTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!HaveTool("openssl") || !HaveTool("pdfsig") || !HaveTool("qpdf")) return;
        s_dir = new ScratchDir();
        s_signer = new TestSigner();
        s_error = s_signer->Make(*s_dir);
    }
    static void TearDownTestSuite() {
        delete s_signer;
        delete s_dir;
        s_signer = nullptr;
        s_dir = nullptr;
    }
    void SetUp() override {
        // scripts/debian-packages.txt installs all three.
        ASSERT_TRUE(s_signer) << "openssl, pdfsig and qpdf are needed (poppler-utils, qpdf, openssl)";
        ASSERT_EQ(s_error, "");
    }

    static std::unique_ptr<StdSignatureHandler> PemHandler() {
        return MakeStdSignatureHandler(U(s_signer->key), U(s_signer->cert), s_signer->password);
    }

    // Requests a signature of object 5 with the handler.
    static void Request(SDFDoc& doc, std::unique_ptr<SignatureHandler> handler) {
        SignatureManager& manager = doc.GetSignatureManager();
        const UInt64 id = manager.AddSignatureHandler(std::move(handler));
        manager.RequestSignature(id, doc.GetObj(kSigDictNum), nullptr);
    }

    ScopedFakeFormAccess m_forms;
    ScratchDir m_dir;
    static ScratchDir* s_dir;
    static TestSigner* s_signer;
    static std::string s_error;
};

ScratchDir* SignatureSaveTest::s_dir = nullptr;
TestSigner* SignatureSaveTest::s_signer = nullptr;
std::string SignatureSaveTest::s_error;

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
    std::unique_ptr<StdSignatureHandler> handler =
        c.pkcs12 ? MakeStdSignatureHandlerFromPKCS12(U(s_signer->p12), s_signer->password) : PemHandler();
    Request(*doc, std::move(handler));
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

}  // namespace
}  // namespace kzr::SDF::test
