// The ordered part writer: whatever the number of encoding workers, the
// package gets the parts, their bytes and their order that writing straight
// into it gives, including parts dropped, left open or too large to hold.
#include "Tesselink/OrderedParts.h"

#include <gtest/gtest.h>
#include <openssl/provider.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/ImageCompress.h"
#include "Filters/MemoryFilter.h"
#include "Support/ScratchDir.h"
#include "Tesselink/ConvertHarness.h"
#include "Tesselink/TesselinkResources.h"

namespace kzr::tesselink::testing {
namespace {

// Keeps parts as the package does: a part begun while another is open
// drops that one; PartEnd without an open part does nothing.
class PackageLike : public iPartWriter {
public:
    void PartBegin(const std::string& name) override {
        m_open = name;
        m_memory = std::make_unique<Filters::MemoryFilter>(64, false);
        m_writer.AttachFilter(m_memory.get());
    }
    Filters::FilterWriter& CurrentWriter() override { return m_writer; }
    void PartEnd() override {
        if (!m_memory) return;
        m_writer.Flush();
        m_parts.emplace_back(m_open, std::string(reinterpret_cast<const char*>(m_memory->GetBuffer()),
                                                 static_cast<std::size_t>(m_memory->Count())));
        m_memory.reset();
    }
    bool PartDiscard() override {
        if (!m_memory) return false;
        m_memory.reset();
        m_writer.AttachFilter(nullptr);
        return true;
    }
    std::vector<std::pair<std::string, std::string>> m_parts;

private:
    std::string m_open;
    std::unique_ptr<Filters::MemoryFilter> m_memory;
    Filters::FilterWriter m_writer;
};

// An RGB image of side x side pixels whose samples depend on seed.
void Png(iPartWriter& parts, UInt32 side, unsigned seed) {
    std::string rows(static_cast<std::size_t>(side) * side * 3, '\0');
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<char>((i * seed + i / 97) & 0xFF);
    Filters::ExtBufInputFilter source(reinterpret_cast<const UInt8*>(rows.data()), rows.size());
    Filters::FilterReader reader(&source);
    Filters::PNGCompress(parts.CurrentWriter(), reader, side, side, UInt64(3) * side, 2, 96, 8, nullptr, nullptr, 0,
                         -1);
}

void Text(iPartWriter& parts, const std::string& text) { parts.CurrentWriter().WriteString(text.c_str()); }

// The resource writers' ways with parts, in one sequence.
void Script(iPartWriter& parts) {
    parts.PartBegin("/Images/a.png");
    Text(parts, "lead");
    Png(parts, 40, 7);
    Text(parts, "tail");
    parts.PartEnd();
    parts.PartBegin("/Patterns/b.xml");
    Text(parts, "<Pattern/>");
    parts.PartEnd();
    parts.PartBegin("/Images/c.png");  // the bytes of a.png's image again
    Png(parts, 40, 7);
    parts.PartEnd();
    parts.PartBegin("/Images/d.png");  // failed: dropped, then a placeholder
    Png(parts, 30, 11);
    Text(parts, "cut");
    EXPECT_TRUE(parts.PartDiscard());
    parts.PartBegin("/Images/d.png");
    Png(parts, 1, 1);
    parts.PartEnd();
    parts.PartEnd();
    parts.PartBegin("/Images/e.png");  // left open by a failure
    Png(parts, 20, 3);
    parts.PartBegin("/Images/f.png");  // too large to hold: written through
    const std::string big(static_cast<std::size_t>(kMaxPendingPartBytes / 4 + 5), 'z');
    parts.CurrentWriter().WriteBuffer(big.data(), big.size());
    Png(parts, 50, 5);
    parts.PartEnd();
    parts.PartBegin("/Images/g.png");
    Png(parts, 40, 7);
    EXPECT_TRUE(parts.PartDiscard());
    EXPECT_FALSE(parts.PartDiscard());
    parts.PartBegin("/Images/h.tif");
    Text(parts, "tiff bytes");
    parts.PartEnd();
    parts.PartBegin("/Images/i.png");  // open at the end: dropped
    Png(parts, 8, 2);
}

TEST(OrderedPartWriterTest, WritesWhatWritingStraightThroughWrites) {
    PackageLike straight;
    Script(straight);
    ASSERT_EQ(straight.m_parts.size(), 6u);
    for (int workers : {1, 4}) {
        SCOPED_TRACE(workers);
        PackageLike package;
        OrderedPartWriter ordered(package, workers, nullptr, nullptr);
        Script(ordered);
        ordered.Finish();
        ASSERT_EQ(package.m_parts.size(), straight.m_parts.size());
        for (std::size_t i = 0; i < straight.m_parts.size(); ++i) {
            EXPECT_EQ(package.m_parts[i].first, straight.m_parts[i].first);
            EXPECT_TRUE(package.m_parts[i].second == straight.m_parts[i].second) << straight.m_parts[i].first;
        }
        // c.png and g.png take a.png's encoding; f.png's image is encoded in place.
        EXPECT_EQ(ordered.ReusedCount(), 2u);
        EXPECT_EQ(ordered.EncodedCount(), 5u);
    }
}

TEST(OrderedPartWriterTest, ConversionIsTheSameAtOneAndFourWorkers) {
    std::string wide, other;
    for (int i = 0; i < 64 * 48; ++i) {
        char px[8];
        std::snprintf(px, sizeof px, "%02X%02X%02X", (i * 5) & 0xFF, (i / 64) & 0xFF, (i * 13) & 0xFF);
        wide += px;
        std::snprintf(px, sizeof px, "%02X%02X%02X", (i * 3) & 0xFF, (i / 7) & 0xFF, 200);
        other += px;
    }
    auto image = [](const std::string& hex, const std::string& extra) {
        return "<< /Type /XObject /Subtype /Image /Width 64 /Height 48 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
               "/Filter /ASCIIHexDecode " +
               extra + " /Length LEN >>\nstream\n" + hex + ">\nendstream";
    };
    const std::map<unsigned, std::string> objects = {
        {20, image(wide, "")},
        {21, image(wide, "")},  // the same samples in another object
        {22, image(other, "")},
        {23, "<< /Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 "
             "/Filter /ASCIIHexDecode /Length LEN >>\nstream\n00FF00FF 80808080 FF00FF00 10203040>\nendstream"},
        {24, image(other, "/SMask 23 0 R")},
    };
    const std::string resources = "<< /XObject << /A 20 0 R /B 21 0 R /C 22 0 R /D 24 0 R >> >>";
    const std::vector<std::string> pages = {"q 100 0 0 80 0 0 cm /A Do Q q 50 0 0 40 100 100 cm /B Do Q",
                                            "q 100 0 0 80 0 0 cm /C Do Q /D Do", "/A Do /D Do /B Do"};
    std::vector<std::string> packages;
    for (int workers : {1, 4}) {
        SetPartEncodeWorkers(workers);
        support::ScratchDir dir;
        const Converted converted = ConvertPages(pages, resources, objects, dir);
        EXPECT_TRUE(converted.errors.empty());
        EXPECT_EQ(converted.ImageParts().size(), 4u);
        packages.push_back(support::ReadFile(converted.package_path));
    }
    SetPartEncodeWorkers(0);
    ASSERT_FALSE(packages[0].empty());
    EXPECT_TRUE(packages[0] == packages[1]);
}

// Run alone by the test Tesselink.images_without_openssl, where nothing has
// loaded OpenSSL's providers before: the key of a reused encoding is our own
// digest, so that a document with images converts without them.
TEST(OrderedPartWriterFirstUse, ImagesConvertWithoutOpenSSL) {
    if (OSSL_PROVIDER_available(nullptr, "legacy")) GTEST_SKIP() << "the providers were loaded earlier in this process";
    std::string hex;
    for (int i = 0; i < 32 * 24; ++i) {
        char px[8];
        std::snprintf(px, sizeof px, "%02X%02X%02X", (i * 7) & 0xFF, (i / 32) & 0xFF, 90);
        hex += px;
    }
    const std::string image = "<< /Type /XObject /Subtype /Image /Width 32 /Height 24 /ColorSpace /DeviceRGB "
                              "/BitsPerComponent 8 /Filter /ASCIIHexDecode /Length LEN >>\nstream\n" +
                              hex + ">\nendstream";
    support::ScratchDir dir;
    const Converted converted = ConvertPages({"q 100 0 0 80 0 0 cm /A Do Q", "q 50 0 0 40 10 10 cm /B Do Q"},
                                            "<< /XObject << /A 20 0 R /B 21 0 R >> >>", {{20, image}, {21, image}},
                                            dir);
    EXPECT_TRUE(converted.errors.empty());
    EXPECT_EQ(converted.ImageParts().size(), 2u);
    EXPECT_FALSE(OSSL_PROVIDER_available(nullptr, "legacy"));
}

}  // namespace
}  // namespace kzr::tesselink::testing
