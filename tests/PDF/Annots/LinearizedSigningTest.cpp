// Signing on a linearized save: the signature dictionary is written with
// its reserved room in its linearized place (never packed into an object
// stream), the offsets and hint tables count it as written, and the file is
// signed once complete. Checked by pdfsig and by qpdf's structure and
// linearization checks, which must report nothing at all.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "Common/Exception.h"
#include "PDF/PDFDoc.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/SigningTestUtil.h"
#include "SDF/Str.h"

namespace kzr::PDF {
namespace {

using SDF::Name;
using SDF::Obj;
using SDF::SDFDoc;
using namespace SDF::test;

// Three pages; the signature field's widget sits on the last page, not on
// the first. Object 8 is the signature dictionary.
constexpr UInt32 kLastPageSigDict = 8;

std::string SignatureOnLastPageFixture() {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R] >> >>");
    pdf.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R >>");
    pdf.Obj(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R >>");
    pdf.Obj(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 9 0 R /Annots [7 0 R] >>");
    pdf.Obj(6, "<< /Length LEN >>\nstream\n0 0 1 rg 10 10 50 50 re f\nendstream");
    pdf.Obj(7, "<< /FT /Sig /T (Signature1) /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /F 132 /P 5 0 R "
               "/V 8 0 R >>");
    pdf.Obj(8, "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /Name (Norvance Test Signer) "
               "/M (D:20261217000000Z) /Contents <> /ByteRange [0 0 0 0] >>");
    pdf.Obj(9, "<< /Length LEN >>\nstream\n1 0 0 rg 20 20 30 30 re f\nendstream");
    return pdf.Build("/Root 1 0 R");
}

// qpdf's check and its linearization check, both silent: empty, else what
// they said.
std::string QpdfSilent(const std::string& path) {
    std::string findings;
    for (const char* option : {"--check", "--check-linearization"}) {
        const auto [code, output] = RunQpdf(option, path);
        if (code != 0 || output.find("WARNING") != std::string::npos) {
            findings += std::string(option) + " (exit " + std::to_string(code) + "): " + output;
        }
    }
    return findings;
}

class LinearizedSigningTest : public SigningTestBase {
protected:
    // Requests a signature of the dictionary `sig_num` with the handler.
    static UInt64 RequestOf(SDFDoc& doc, UInt32 sig_num, std::unique_ptr<SDF::SignatureHandler> handler) {
        SDF::SignatureManager& manager = doc.GetSignatureManager();
        const UInt64 id = manager.AddSignatureHandler(std::move(handler));
        manager.RequestSignature(id, doc.GetObj(sig_num), nullptr);
        return id;
    }

    // Saves linearized to `path`, straight or through a buffer.
    static void SaveLinear(SDFDoc& doc, const std::string& path, UInt32 flags, bool to_buffer) {
        flags |= SDFDoc::e_linear_layout;
        if (!to_buffer) {
            doc.Save(U(path), flags, nullptr, "%PDF-1.7");
            return;
        }
        const UInt8* data = nullptr;
        UInt64 size = 0;
        doc.Save(data, size, flags, nullptr, "%PDF-1.7");
        WriteFile(path, std::string(reinterpret_cast<const char*>(data), size));
    }
};

struct Case {
    const char* name;
    bool last_page;
    bool object_streams;
    bool to_buffer;
};

class SignedLinearizedSaveTest : public LinearizedSigningTest, public ::testing::WithParamInterface<Case> {};

TEST_P(SignedLinearizedSaveTest, VerifiesAndStaysLinearized) {
    const Case& c = GetParam();
    const std::string source = c.last_page ? SignatureOnLastPageFixture() : SignableFixture();
    PDFDoc pdf(reinterpret_cast<const UInt8*>(source.data()), source.size());
    SDFDoc& doc = *pdf.GetSDFDoc();
    Obj* sig = doc.GetObj(c.last_page ? kLastPageSigDict : kSigDictNum);
    RequestOf(doc, sig->GetObjNum(), Handler());
    const std::string path = m_dir.File("signed.pdf");
    SaveLinear(doc, path, c.object_streams ? 0 : SDFDoc::e_no_object_streams, c.to_buffer);

    EXPECT_EQ(PdfsigValid(path), "");
    EXPECT_EQ(QpdfSilent(path), "");
    EXPECT_FALSE(doc.GetSignatureManager().IsPending());
    const std::string file = ReadFile(path);
    EXPECT_NE(file.find("/Linearized"), std::string::npos);
    EXPECT_LT(file.find("/Linearized"), 64u) << "the linearization dictionary opens the file";

    // The document reads its (renumbered) signature dictionary back from
    // the signed bytes: the second range ends the file.
    Obj* ranges = sig->Resolve(true)->FindObj(Name("ByteRange"));
    ASSERT_TRUE(ranges && ranges->IsArray() && ranges->Size() == 4);
    EXPECT_EQ(ranges->GetAt(2)->GetNumber() + ranges->GetAt(3)->GetNumber(), static_cast<double>(file.size()));

    std::string changed = file;
    changed[20] ^= 0x01;  // inside the linearization dictionary, a signed range
    WriteFile(m_dir.File("changed.pdf"), changed);
    EXPECT_EQ(Pdfsig(m_dir.File("changed.pdf")).second.find("Signature is Valid."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Saves, SignedLinearizedSaveTest,
    ::testing::Values(Case{"OnePageObjectStreams", false, true, false}, Case{"OnePagePlain", false, false, false},
                      Case{"LastPageObjectStreams", true, true, false}, Case{"LastPagePlain", true, false, false},
                      Case{"OnePageObjectStreamsBuffer", false, true, true}, Case{"LastPagePlainBuffer", true, false, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Every trial signature of this handler is longer than the one before: the
// length pass, the hint tables and the writing must all use one
// measurement, or the offsets written are wrong.
TEST_F(LinearizedSigningTest, RoomIsMeasuredOnceForTheWholeSave) {
    for (bool object_streams : {true, false}) {
        SCOPED_TRACE(object_streams);
        const std::string source = SignatureOnLastPageFixture();
        PDFDoc pdf(reinterpret_cast<const UInt8*>(source.data()), source.size());
        SDFDoc& doc = *pdf.GetSDFDoc();
        auto handler = std::make_unique<FixedSizeHandler>(500, 400, 16);
        FixedSizeHandler* trials = handler.get();
        RequestOf(doc, kLastPageSigDict, std::move(handler));
        const std::string path = m_dir.File("growing.pdf");
        SaveLinear(doc, path, object_streams ? 0 : SDFDoc::e_no_object_streams, false);
        EXPECT_EQ(trials->Trials(), 1);
        EXPECT_EQ(QpdfSilent(path), "");
        const std::string file = ReadFile(path);
        std::string hex;
        for (int i = 0; i < 400; ++i) hex += "AB";
        EXPECT_NE(file.find("<" + hex + "0"), std::string::npos) << "the signature is in place";
        std::string ranges;
        EXPECT_FALSE(SignedBytes(file, &ranges).empty()) << ranges;
    }
}

// A signature larger than its room fails the linearized save before
// anything lands under the target's name, and the document stays whole: a
// later plain save writes the edit made before the failure.
TEST_F(LinearizedSigningTest, SignatureLargerThanItsRoomLeavesNoFile) {
    const std::string source = SignableFixture();
    const std::string path = m_dir.File("target.pdf");
    WriteFile(path, source);
    PDFDoc pdf{U(path)};
    SDFDoc& doc = *pdf.GetSDFDoc();
    doc.GetRoot()->Put(Name("Lang"), new SDF::Str("en"));
    RequestOf(doc, kSigDictNum, std::make_unique<FixedSizeHandler>(200, 265));
    try {
        doc.Save(U(path), SDFDoc::e_linear_layout, nullptr, "%PDF-1.7");
        ADD_FAILURE() << "a signature larger than its room was written";
    } catch (const Common::Exception& e) {
        EXPECT_NE(std::string(e.GetMessage()).find("larger than the room reserved for it"), std::string::npos)
            << e.GetMessage();
    }
    EXPECT_EQ(ReadFile(path), source);
    EXPECT_EQ(m_dir.Entries(), std::set<std::string>{"target.pdf"});
    EXPECT_TRUE(doc.GetSignatureManager().IsPending());
    const UInt8* data = nullptr;
    UInt64 size = 0;
    EXPECT_THROW(doc.Save(data, size, SDFDoc::e_linear_layout, nullptr, "%PDF-1.7"), Common::Exception);
    EXPECT_EQ(data, nullptr);

    // The failed save left the document as it was: saves after it, plain
    // and linearized, and an update appended to its own file, are whole
    // files with the edit.
    doc.GetSignatureManager().CancelPending();
    struct Later {
        const char* name;
        UInt32 flags;
    };
    for (const Later& later : {Later{"plain", 0u}, Later{"incremental", static_cast<UInt32>(SDFDoc::e_incremental)},
                               Later{"linearized", static_cast<UInt32>(SDFDoc::e_linear_layout)}}) {
        SCOPED_TRACE(later.name);
        doc.Save(U(path), later.flags, nullptr, "%PDF-1.7");
        EXPECT_EQ(QpdfCheck(path), "");
        std::unique_ptr<SDFDoc> reread = OpenBytes(ReadFile(path));
        Obj* lang = reread->GetRoot()->FindObj(Name("Lang"));
        EXPECT_TRUE(lang && lang->IsString());
        EXPECT_NE(ReadFile(path).find("0 0 1 rg 10 10 50 50 re f"), std::string::npos) << "stream data intact";
    }
}

}  // namespace
}  // namespace kzr::PDF
