// Recorded element streams replayed by the dispatcher into the page-mode
// PDF output: the seed streams of the replay fuzz target (pages of text,
// paths and drawing state, gradients, clips and transforms, links, images
// and markers, written record by record) each make a document that qpdf
// checks clean, and the same streams recorded again by the recorder give
// the same document content.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Layout/Stream/ContentBufferSink.h"
#include "Layout/Stream/ContentDispatch.h"
#include "Layout/Stream/StreamContent.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

using Layout::ElementSpan;
using Layout::uStreamContent;

std::filesystem::path ReplaySeedDir() {
    const char* data = std::getenv("KZR_TEST_DATA_DIR");
    return std::filesystem::path(data ? data : "tests/data") / ".." / ".." / "fuzz" / "corpus" /
           "LayoutStreamReplayFuzzer";
}

std::vector<uStreamContent> ReplayReadRecords(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uStreamContent> records(bytes.size() / sizeof(uStreamContent));
    if (!records.empty()) std::memcpy(records.data(), bytes.data(), records.size() * sizeof(uStreamContent));
    return records;
}

PDFDoc ReplayNewDoc() {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
    const std::string bytes = pdf.Build("/Root 1 0 R");
    return PDFDoc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
}

// The stream into a new document in page mode, saved at path.
void ReplayIntoPdf(ElementSpan span, const std::string& path) {
    PDFDoc doc = ReplayNewDoc();
    ElementWriter writer;
    {
        FlowToPDFStream out(doc, writer);
        out.SetPageMode(true);
        out.AddElements(span);
        if (out.GetCurrentPage() != 0) out.EndPage();
    }
    doc.GetSDFDoc()->Save(UString::FromStdStringUtf8(path), 0, nullptr, "%PDF-1.7");
}

std::string ReplayPageContent(const std::string& path) {
    return support::RunCommand({"qpdf", "--qdf", "--no-original-object-ids", "--deterministic-id", path, "-"}).output;
}

TEST(LayoutStreamReplay, SeedStreamsMakeDocumentsQpdfChecksClean) {
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf (qpdf)");
    const std::filesystem::path dir = ReplaySeedDir();
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    support::ScratchDir scratch("kzr-stream-replay");
    std::vector<std::filesystem::path> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) seeds.push_back(entry.path());
    ASSERT_GE(seeds.size(), 5u);
    for (const std::filesystem::path& seed : seeds) {
        const std::string name = seed.filename().string();
        std::vector<uStreamContent> records = ReplayReadRecords(seed);
        ASSERT_FALSE(records.empty()) << name;
        const ElementSpan span{records.data(), static_cast<UInt32>(records.size())};
        const bool nested = name == "nested";
        const std::string direct = scratch.File(name + ".pdf");
        if (nested) {
            // A nested buffer that was not resolved is refused.
            EXPECT_THROW(ReplayIntoPdf(span, direct), Layout::LayoutAssertException);
            continue;
        }
        ASSERT_NO_THROW(ReplayIntoPdf(span, direct)) << name;
        const auto check = support::RunCommand({"qpdf", "--check", direct});
        EXPECT_EQ(check.status, 0) << name << "\n" << check.output;

        // Recorded again, operation by operation, then replayed: the same
        // document.
        Layout::ContentBufferSink recorder;
        Layout::ReplayElements(recorder, span);
        const ElementSpan recorded = static_cast<const Layout::ContentBufferSink&>(recorder).SavedStream(false);
        const std::string again = scratch.File(name + "-recorded.pdf");
        ASSERT_NO_THROW(ReplayIntoPdf(recorded, again)) << name;
        EXPECT_EQ(ReplayPageContent(again), ReplayPageContent(direct)) << name;
    }
}

}  // namespace
}  // namespace kzr::PDF
