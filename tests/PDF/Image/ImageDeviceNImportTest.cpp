// TIFF files with an ink set other than CMYK become DeviceN images: the
// space names the inks, and pdftoppm and mutool draw such an image exactly
// as the same samples tagged CMYK, to one level of rounding (inks without a Lab colour among the first
// four stand for the process inks).
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Filters/ExtBufInputFilter.h"
#include "PDF/Image/Image.h"
#include "PDF/Render/PageCompareSupport.h"
#include "SDF/Array.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/ExceptionText.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

// An uncompressed little-endian separated TIFF of 8-bit channels; ink_set 1
// is CMYK, 2 a set of named inks.
std::string InkTiff(int width, int height, const std::vector<unsigned char>& samples, int ink_set,
                    const std::string& ink_names, unsigned inks = 4, unsigned channels = 4) {
    std::string out = std::string("II*\0", 4);
    auto put16 = [&out](unsigned v) {
        out.push_back(char(v & 255));
        out.push_back(char(v >> 8));
    };
    auto put32 = [&](unsigned v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    struct Entry {
        unsigned tag, type, count, value;
    };
    const unsigned entries = ink_set == 2 ? 13 : 11;
    const unsigned ifd = 8, extra = ifd + 2 + entries * 12 + 4;
    const unsigned bps_at = extra, names_at = bps_at + 2 * channels;
    const unsigned data_at = names_at + unsigned(ink_names.size()) + 1;
    std::vector<Entry> ifd_entries = {
        {256, 3, 1, unsigned(width)}, {257, 3, 1, unsigned(height)}, {258, 3, channels, bps_at}, {259, 3, 1, 1},
        {262, 3, 1, 5}, {273, 4, 1, data_at}, {277, 3, 1, channels}, {278, 3, 1, unsigned(height)},
        {279, 4, 1, unsigned(samples.size())}, {284, 3, 1, 1}, {332, 3, 1, unsigned(ink_set)}};
    if (ink_set == 2) {
        ifd_entries.push_back({333, 2, unsigned(ink_names.size()) + 1, names_at});
        ifd_entries.push_back({334, 3, 1, inks});
    }
    put32(ifd);
    put16(entries);
    for (const Entry& e : ifd_entries) {
        put16(e.tag);
        put16(e.type);
        put32(e.count);
        if (e.type == 3 && e.count == 1) {
            put16(e.value);
            put16(0);
        } else {
            put32(e.value);
        }
    }
    put32(0);
    for (unsigned i = 0; i < channels; ++i) put16(8);
    out += ink_names;
    out.push_back('\0');
    out.append(samples.begin(), samples.end());
    return out;
}

TEST(ImageDeviceNImport, InkSetsBecomeDeviceNImagesDrawnAsTheirProcessInks) {
    KZR_REQUIRE_TOOL("pdftoppm");
    KZR_REQUIRE_TOOL("mutool");
    const int w = 5, h = 3;
    std::vector<unsigned char> samples;
    for (int i = 0; i < w * h * 4; ++i) samples.push_back(static_cast<unsigned char>((i * 61 + i / 3) % 256));
    // Ink names hold one terminated name per ink.
    const std::string names("Cyan\0Magenta\0Spot\0Gold", 22);

    support::ScratchDir dir("kzr-devn-import");
    std::vector<testing::RgbImage> renders[2];
    for (const int ink_set : {2, 1}) {
        SCOPED_TRACE(ink_set);
        const std::string tiff = InkTiff(w, h, samples, ink_set, names);
        const std::string page = testing::SquarePagePdf(20, "q 20 0 0 20 0 0 cm /Im0 Do Q",
                                                        "<< /XObject << /Im0 5 0 R >> >>", {"<< >>"});
        SDF::SDFDoc doc(reinterpret_cast<const UInt8*>(page.data()), page.size(), false, 0);
        SDF::Obj* image = Image::Create(
            doc, std::make_unique<Filters::ExtBufInputFilter>(reinterpret_cast<const UInt8*>(tiff.data()), tiff.size()),
            nullptr);
        ASSERT_NE(image, nullptr);
        SDF::Obj* cs = image->FindObj(SDF::Name("ColorSpace"));
        ASSERT_NE(cs, nullptr);
        if (ink_set == 2) {
            ASSERT_TRUE(cs->IsArray());
            EXPECT_STREQ(cs->GetAt(0)->GetName(), "DeviceN");
            SDF::Obj* inks = cs->GetAt(1);
            ASSERT_EQ(inks->Size(), 4u);
            const char* const expected[] = {"Cyan", "Magenta", "Spot", "Gold"};
            for (UInt32 i = 0; i < 4; ++i) EXPECT_STREQ(inks->GetAt(i)->GetName(), expected[i]) << i;
        } else {
            EXPECT_STREQ(cs->GetName(), "DeviceCMYK");
        }
        doc.GetObj(3)->FindObj(SDF::Name("Resources"))->FindObj(SDF::Name("XObject"))->Put(SDF::Name("Im0"), image);
        const UInt8* out = nullptr;
        UInt64 size = 0;
        doc.Save(out, size, 0, nullptr, "%PDF-1.7");
        const std::string file =
            dir.Write("ink" + std::to_string(ink_set) + ".pdf", std::string(reinterpret_cast<const char*>(out), size));
        for (int tool = 0; tool < 2; ++tool)
            renders[tool].push_back(
                testing::RenderWithTool(tool == 1, file, dir.File("r" + std::to_string(ink_set * 2 + tool))));
    }
    for (int tool = 0; tool < 2; ++tool) {
        SCOPED_TRACE(tool ? "mutool" : "pdftoppm");
        ASSERT_EQ(renders[tool].size(), 2u);
        ASSERT_EQ(renders[tool][0].width, 20);
        // The DeviceN path converts through the tint transform: within one
        // level of the CMYK path's rounding.
        EXPECT_EQ(testing::MatchShare(renders[tool][0], renders[tool][1], 1), 100.0);
    }
}

// Ink counts are the file's word: one that disagrees with the samples per
// pixel gives an image or a clear error, never a read past the samples; more
// inks than a DeviceN space may name is an error.
TEST(ImageDeviceNImport, InkCountsAreCheckedAgainstTheSamples) {
    struct Case {
        unsigned inks, channels;
        const char* error;  // null: imported
    };
    for (const Case c : {Case{0, 4, nullptr}, Case{1, 4, nullptr}, Case{9, 4, "mismatched inks and component numbers"},
                         Case{32, 32, nullptr}, Case{33, 33, "The image has too many colour channels"}}) {
        SCOPED_TRACE(c.inks);
        // No names at all for no inks: the value is one empty name.
        std::string names;
        for (unsigned i = 0; i < c.inks; ++i) names += (i ? std::string(1, '\0') : "") + "Ink" + std::to_string(i);
        const std::vector<unsigned char> samples(3 * 2 * c.channels, 0x80);
        const std::string tiff = InkTiff(3, 2, samples, 2, names, c.inks, c.channels);
        SDF::SDFDoc doc;
        const std::string message = support::MessageOf([&] {
            EXPECT_NE(Image::Create(doc, std::make_unique<Filters::ExtBufInputFilter>(
                                             reinterpret_cast<const UInt8*>(tiff.data()), tiff.size()),
                                    nullptr),
                      nullptr);
        });
        EXPECT_EQ(message, c.error ? c.error : "");
    }
}

}  // namespace
}  // namespace kzr::PDF
