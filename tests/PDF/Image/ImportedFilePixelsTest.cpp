// Image files made by independent tools, imported into a document: the
// image XObject's decoded samples (palette entries looked up, the soft mask
// read back) against the same files decoded by the tools. PNG files come
// from PIL (and one Adam7 file written by the script, since PIL writes none)
// and are decoded by PIL; HD Photo files are encoded by JxrEncApp and
// decoded by JxrDecApp (tests/data/Image/import-cases.py).
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../SDF/PdfFixture.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "PDF/Image/Image.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

// One case as the script prints it: five fields separated by white space, in the order of these
// members. The name is also the stem of the case's files in the scratch folder.
struct ImportCase {
    std::string name;
    int width = 0, height = 0, channels = 0, bits = 0;
};

// Reads the stream through its decoding filters in blocks until a read returns 0. The reader works
// on a raw pointer, so `decoded` is declared first and is destroyed after it.
std::string DecodedBytes(SDF::Obj* stream) {
    Filters::FilterPtr decoded = stream->GetDecodedStream();
    Filters::FilterReader reader(decoded.get());
    std::string out;
    char block[4096];
    for (UInt64 got; (got = reader.Read(reinterpret_cast<unsigned char*>(block), sizeof block)) > 0;)
        out.append(block, got);
    return out;
}

// Samples of `bits` (1, 2, 4, 8) per index, rows at byte boundaries, looked
// up in an Indexed colour space's RGB table.
std::string LookUp(const std::string& indices, SDF::Obj* indexed, int width, int height, int bits) {
    // An Indexed space is [/Indexed base hival lookup], so element 3 is the table. It is copied by
    // length because its colours may contain zero bytes.
    SDF::Obj* table = indexed->GetAt(3);
    const std::string lookup(reinterpret_cast<const char*>(table->GetBuffer()), table->Size());
    // Bits are rounded up to whole bytes: 5 pixels of 2 bits are 10 bits, so a row takes 2 bytes.
    const UInt64 row = (UInt64(width) * bits + 7) / 8;
    std::string rgb;
    for (UInt64 y = 0; y < UInt64(height); ++y)
        for (UInt64 x = 0; x < UInt64(width); ++x) {
            const UInt64 bit = x * bits;
            // The leftmost pixel is in the high bits. With 2 bits and x = 5, bit is 10: byte 1 of
            // the row, shifted right by 8 - 2 - 2 = 4 and masked with 3. Samples that end early
            // make at() throw.
            const int index = (UInt8(indices.at(y * row + bit / 8)) >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
            rgb += lookup.substr(UInt64(index) * 3, 3);
        }
    return rgb;
}

// Where two sample strings of one size first differ, for the failure message.
std::string FirstDifference(const std::string& got, const std::string& want) {
    // The loop is bounded by `got` alone, so callers must have checked that the sizes are equal.
    for (UInt64 i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return "byte " + std::to_string(i) + ": " + std::to_string(UInt8(got[i])) + " instead of " +
                   std::to_string(UInt8(want[i]));
    return "none";
}

// The parameter names the kind of file, which decides the tools required, the script's output and
// the extension. All cases of one kind are imported into the same document.
class ImportedFilePixels : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        m_data = std::getenv("KZR_TEST_DATA_DIR") ? std::getenv("KZR_TEST_DATA_DIR") : "";
        if (m_data.empty()) KZR_SKIP_MISSING("the test data folder (KZR_TEST_DATA_DIR)");
        if (support::RunCommand({support::Python(), "-c", "import PIL"}).status != 0)
            KZR_SKIP_MISSING("PIL (python3-pil)");
        if (std::string(GetParam()) == "hdphoto")
            for (const char* tool : {"JxrEncApp", "JxrDecApp"})
                if (!support::HaveTool(tool)) KZR_SKIP_MISSING(std::string(tool) + " (libjxr-tools)");
        // A catalog with an empty page tree is enough, since the images are read back as objects
        // and never drawn.
        SDF::testing::PdfFixture pdf;
        pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
        m_bytes = pdf.Build("/Root 1 0 R");
        m_doc = std::make_unique<SDF::SDFDoc>(reinterpret_cast<const UInt8*>(m_bytes.data()), m_bytes.size(), false, 0);
    }

    std::vector<ImportCase> MakeCases() {
        const auto r = support::RunCommand(
            {support::Python(), (std::filesystem::path(m_data) / "Image" / "import-cases.py").string(), GetParam(),
             m_dir.File("")},
            support::ErrorOutput::e_discard);
        // A failed script does not stop the test here; the caller's check on the number of cases
        // does.
        EXPECT_EQ(r.status, 0) << r.output;
        std::vector<ImportCase> cases;
        for (const std::string& line : support::OutputLines(r.output)) {
            std::istringstream in(line);
            ImportCase c;
            // A line that does not parse as all five fields is dropped.
            if (in >> c.name >> c.width >> c.height >> c.channels >> c.bits) cases.push_back(c);
        }
        return cases;
    }

    std::string m_data;
    support::ScratchDir m_dir;
    // Declared before m_doc, so that the bytes outlive the document opened on them.
    std::string m_bytes;
    std::unique_ptr<SDF::SDFDoc> m_doc;
};

TEST_P(ImportedFilePixels, SamplesAndAlphaMatchTheToolsDecoding) {
    const std::string ext = std::string(GetParam()) == "png" ? ".png" : ".jxr";
    const std::vector<ImportCase> cases = MakeCases();
    // Without a minimum, an empty list would pass with nothing compared.
    ASSERT_GE(cases.size(), 7u);
    for (const ImportCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = support::ReadFile(m_dir.File(c.name + ext));
        SDF::Obj* image = Image::Create(*m_doc,
                                        std::make_unique<Filters::ExtBufInputFilter>(
                                            reinterpret_cast<const UInt8*>(file.data()), file.size()),
                                        nullptr);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->FindObj(SDF::Name("Width"))->GetNumber(), c.width);
        EXPECT_EQ(image->FindObj(SDF::Name("Height"))->GetNumber(), c.height);
        // Taken from the dictionary because LookUp needs the depth of the stored indices; only
        // images without a palette must match the depth the script reports.
        const int bits = int(image->FindObj(SDF::Name("BitsPerComponent"))->GetNumber());
        std::string color = DecodedBytes(image);
        SDF::Obj* cs = image->FindObj(SDF::Name("ColorSpace"));
        if (cs && cs->IsArray() && std::string(cs->GetAt(0)->GetName()) == "Indexed")
            color = LookUp(color, cs, c.width, c.height, bits);
        else
            EXPECT_EQ(bits, c.bits);
        const std::string want = support::ReadFile(m_dir.File(c.name + ".color"));
        ASSERT_EQ(color.size(), want.size());
        // Compared as a bool so that a failure prints the first differing byte, not two whole
        // binary strings.
        EXPECT_TRUE(color == want) << "colour samples differ at " << FirstDifference(color, want);

        SDF::Obj* smask = image->FindObj(SDF::Name("SMask"));
        const std::string alpha_file = m_dir.File(c.name + ".alpha");
        // No alpha file means the tools found no alpha, so the import must not have added a soft
        // mask.
        if (!std::filesystem::exists(alpha_file)) {
            EXPECT_EQ(smask, nullptr);
            continue;
        }
        ASSERT_NE(smask, nullptr);
        EXPECT_EQ(smask->FindObj(SDF::Name("BitsPerComponent"))->GetNumber(), 8);
        const std::string alpha = DecodedBytes(smask), want_alpha = support::ReadFile(alpha_file);
        ASSERT_EQ(alpha.size(), want_alpha.size());
        EXPECT_TRUE(alpha == want_alpha) << "alpha differs at " << FirstDifference(alpha, want_alpha);
    }
}

// The value is also the test name's suffix, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Files, ImportedFilePixels, ::testing::Values("png", "hdphoto"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace kzr::PDF
