#pragma once
// Helpers of the signing tests: a throw-away signer (key and self-signed
// certificate made with the openssl command line in a scratch folder), a
// one-page document with a signature field whose value is a signature
// dictionary, the external checkers (pdfsig, qpdf, openssl cms), and the
// signed byte ranges cut out of a saved file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "SDF/Indirect.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "SDF/SignatureHandler.h"
#include "SDF/SignatureManager.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::SDF::test {

// Exit status (-1 when it could not run) and output (stdout and stderr).
inline std::pair<int, std::string> RunCommand(const std::vector<std::string>& argv) {
    support::CommandResult result = support::RunCommand(argv);
    if (!result.ran) return {-1, "cannot run: " + argv.front()};
    return {result.status, std::move(result.output)};
}

using support::HaveTool;

// A key (encrypted with the password), its self-signed certificate, and
// the two in a PKCS#12 file, made at run time; nothing is committed.
struct TestSigner {
    std::string key;
    std::string cert;
    std::string p12;
    std::string password = "test-only-passphrase";

    // Empty when it worked, else openssl's output.
    std::string Make(const ScratchDir& dir) {
        key = dir.File("signer-key.pem");
        cert = dir.File("signer-cert.pem");
        p12 = dir.File("signer.p12");
        auto [code, out] =
            RunCommand({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-sha256", "-days", "2", "-subj",
                        "/CN=Norvance Test Signer", "-keyout", key, "-out", cert, "-passout", "pass:" + password});
        if (code != 0) return out;
        std::tie(code, out) = RunCommand({"openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", p12,
                                          "-passin", "pass:" + password, "-passout", "pass:" + password});
        return code == 0 ? std::string() : out;
    }
};

// Signs with fixed bytes: `trial` bytes for the room-measuring trial (the
// first signature after a Reset that had no data beyond eight bytes),
// `final` bytes of 0xAB for the real one. With `growth`, every trial is
// that many bytes longer than the one before: it shows whether a save
// measures the room once and keeps to it.
class FixedSizeHandler : public SignatureHandler {
public:
    FixedSizeHandler(UInt64 trial, UInt64 final_size, UInt64 growth = 0)
        : m_trial(trial), m_final(final_size), m_growth(growth) {}
    const char* GetName() const override { return "FixedSize"; }
    void AppendData(const UInt8*, UInt64 size) override { m_appended += size; }
    bool Reset() override {
        m_appended = 0;
        return true;
    }
    std::vector<UInt8> CreateSignature() override {
        if (m_appended > 8) return std::vector<UInt8>(m_final, 0xAB);
        ++m_trials;
        m_trial += m_growth;
        return std::vector<UInt8>(m_trial - m_growth, 0x00);
    }
    int Trials() const { return m_trials; }

private:
    UInt64 m_trial;
    UInt64 m_final;
    UInt64 m_growth;
    UInt64 m_appended = 0;
    int m_trials = 0;
};

// The signature dictionary object of SignableFixture.
constexpr UInt32 kSigDictNum = 5;
constexpr UInt32 kSigFieldNum = 4;

// One page; the AcroForm's one field is a signature field merged with its
// widget on the page, whose /V (object 5) is an unsigned signature
// dictionary with the given /SubFilter (field_extra: more entries of the
// field). Object 7 is a text field "a" with
// a kid "b" (full name a.b) and object 9 a text field "c", for locking.
inline std::string SignableFixture(const std::string& sub_filter = "adbe.pkcs7.detached",
                                   const std::string& acro_form_extra = "", const std::string& field_extra = "") {
    ::kzr::SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 7 0 R 9 0 R] " + acro_form_extra +
                   " >> >>");
    pdf.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R /Annots [4 0 R] >>");
    pdf.Obj(4, "<< /FT /Sig /T (Signature1) /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /F 132 /P 3 0 R "
               "/V 5 0 R " + field_extra + ">>");
    pdf.Obj(5, "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /" + sub_filter +
                   " /Name (Norvance Test Signer) /M (D:20261217000000Z) /Contents <> /ByteRange [0 0 0 0] >>");
    pdf.Obj(6, "<< /Length LEN >>\nstream\n0 0 1 rg 10 10 50 50 re f\nendstream");
    pdf.Obj(7, "<< /FT /Tx /T (a) /Kids [8 0 R] >>");
    pdf.Obj(8, "<< /T (b) /Parent 7 0 R >>");
    pdf.Obj(9, "<< /FT /Tx /T (c) >>");
    return pdf.Build("/Root 1 0 R");
}

// pdfsig's report on the file: exit status and text.
inline std::pair<int, std::string> Pdfsig(const std::string& path) { return RunCommand({"pdfsig", path}); }

// pdfsig's line for the signed ranges of the file's last signature
// dictionary: the whole file but its /Contents value, "<" to ">" as found
// in the bytes themselves. Empty when the file has no such value.
inline std::string AllButContentsRanges(const std::string& file) {
    const std::size_t key = file.rfind("/Contents <");
    if (key == std::string::npos) return std::string();
    const std::size_t start = key + 10;
    const std::size_t close = file.find('>', start);
    if (close == std::string::npos) return std::string();
    return "Signed Ranges: [0 - " + std::to_string(start) + "], [" + std::to_string(close + 1) + " - " +
           std::to_string(file.size()) + "]";
}

// Empty when pdfsig finds exactly `count` signatures, each valid, one of
// them (the file's last signature dictionary) signed over the whole file
// but its /Contents value; else pdfsig's text, after the ranges expected.
inline std::string PdfsigValid(const std::string& path, int count = 1) {
    const auto [code, out] = Pdfsig(path);
    int valid = 0;
    for (std::size_t at = 0; (at = out.find("Signature Validation: Signature is Valid.", at)) != std::string::npos;
         ++at)
        ++valid;
    const bool whole = out.rfind("Total document signed") != std::string::npos &&
                       out.find("Not total document signed") == std::string::npos;
    const std::string ranges = AllButContentsRanges(ReadFile(path));
    const bool exact = !ranges.empty() && out.find(ranges) != std::string::npos;
    return code == 0 && valid == count && whole && exact ? std::string() : "expected " + ranges + "\n" + out;
}

// The bytes /ByteRange [a b c d] covers: [a, a+b) and [c, c+d).
inline std::string SignedBytes(const std::string& file, std::string* ranges_text = nullptr) {
    const std::size_t at = file.rfind("/ByteRange");
    if (at == std::string::npos) return std::string();
    unsigned long long a = 0, b = 0, c = 0, d = 0;
    const std::size_t open = file.find('[', at);
    if (std::sscanf(file.c_str() + open, "[%llu %llu %llu %llu]", &a, &b, &c, &d) != 4) return std::string();
    if (ranges_text) *ranges_text = file.substr(open, file.find(']', open) - open + 1);
    if (a + b > file.size() || c + d > file.size()) return std::string();
    return file.substr(a, b) + file.substr(c, d);
}


// A suite that signs: one signer per suite (openssl, pdfsig and qpdf are
// required: scripts/debian-packages.txt installs them; without one the
// tests are skipped, and fail under CI=true), a scratch folder per test.
class SigningTestBase : public ::testing::Test {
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
        if (!s_signer) KZR_SKIP_MISSING("openssl, pdfsig or qpdf (packages openssl, poppler-utils, qpdf)");
        ASSERT_EQ(s_error, "");
    }
    // A signing handler over the suite's signer, from PEM or PKCS#12.
    static std::unique_ptr<StdSignatureHandler> Handler(bool pkcs12 = false) {
        return pkcs12 ? MakeStdSignatureHandlerFromPKCS12(U(s_signer->p12), s_signer->password)
                      : MakeStdSignatureHandler(U(s_signer->key), U(s_signer->cert), s_signer->password);
    }
    // Requests a signature of the fixture's object 5 with the handler.
    static UInt64 Request(SDFDoc& doc, std::unique_ptr<SignatureHandler> handler, Obj* lock = nullptr) {
        SignatureManager& manager = doc.GetSignatureManager();
        const UInt64 id = manager.AddSignatureHandler(std::move(handler));
        manager.RequestSignature(id, doc.GetObj(kSigDictNum), lock);
        return id;
    }
    // A detached CMS signature by openssl over the bytes the file's
    // /ByteRange covers; empty on failure (the reason in `error`).
    std::string SignOutside(const std::string& file, std::string& error) {
        const std::string data_path = m_dir.File("signed-bytes.bin");
        const std::string sig_path = m_dir.File("signature.der");
        WriteFile(data_path, SignedBytes(file));
        const auto [code, out] =
            RunCommand({"openssl", "cms", "-sign", "-binary", "-md", "sha256", "-outform", "DER", "-in", data_path,
                        "-signer", s_signer->cert, "-inkey", s_signer->key, "-passin", "pass:" + s_signer->password,
                        "-out", sig_path});
        error = out;
        return code == 0 ? ReadFile(sig_path) : std::string();
    }

    ScratchDir m_dir;
    static inline ScratchDir* s_dir = nullptr;
    static inline TestSigner* s_signer = nullptr;
    static inline std::string s_error;
};

}  // namespace kzr::SDF::test
