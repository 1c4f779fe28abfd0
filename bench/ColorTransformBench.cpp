// An RGB row of 1 M pixels to CMYK through an ICC transform: an ICCBased
// space with an embedded sRGB profile (its buffer conversion, through the
// engine) against lcms2's own cmsDoTransform between the same profiles on
// the same row. The two should take the same time: the space's row path is
// one cmsDoTransform call.
#include <benchmark/benchmark.h>
#include <lcms2.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "CMS/BuiltinProfiles.h"
#include "CMS/LittleCMS.h"
#include "PDF/Color/ColorSpace.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;

constexpr int kPixels = 1 << 20;

// size goes in as the capacity and comes back as the inflated length, to which the buffer is then
// cut. A profile has to fit in 1 MiB once inflated.
std::vector<unsigned char> Inflate(const CMS::CompressedProfile& p) {
    std::vector<unsigned char> out(1 << 20);
    uLongf size = out.size();
    uncompress(out.data(), &size, p.data, p.size);
    out.resize(size);
    return out;
}

std::vector<UInt8> Row() {
    std::vector<UInt8> row(3 * kPixels);
    // Takes bits 24 to 31 of a multiplicative hash: i = 1 gives 0x9E, i = 2 gives 0x3C. Adjacent
    // pixels therefore always differ, and lcms2's cache of the last pixel can't shorten the work.
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<UInt8>((i * 2654435761u) >> 24);
    return row;
}

// A one-object document: [/ICCBased 3 0 R] with the profile hex-encoded.
std::string IccDocument(const std::vector<unsigned char>& profile) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char b : profile) hex += {kHex[b >> 4], kHex[b & 15]};
    // The > ends the ASCIIHexDecode data. It is added before the stream dictionary is made, so
    // /Length counts it.
    hex += '>';
    // Position decides the object number, index plus one: the profile stream is object 3, which
    // the array refers to, and the array is object 4, which the benchmark fetches. Reordering the
    // list breaks both.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 0 /Kids [] >>",
        "<< /N 3 /Filter /ASCIIHexDecode /Length " + std::to_string(hex.size()) + " >>\nstream\n" + hex +
            "\nendstream",
        "[/ICCBased 3 0 R]"};
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset is noted before the object is written, since the xref table must point at the
        // first digit of its number.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f\r\n";
    char row[24];
    for (std::size_t o : offsets) {
        // A classic xref entry is exactly 20 bytes: ten digits, a space, five digits, a space, the
        // letter and a two-byte line end. The array of 24 also holds the terminator.
        std::snprintf(row, sizeof row, "%010zu 00000 n\r\n", o);
        out += row;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

void BM_IccSpaceRowToCMYK(benchmark::State& state) {
    CMS::SetColorManagement(CMS::kColorManagementOn);
    const std::string file = IccDocument(Inflate(CMS::GetBuiltinRGBProfileData()));
    SDF::SDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size(), false, 0);
    PDF::ColorSpace cs(doc.GetObj(4));
    const std::vector<UInt8> row = Row();
    std::vector<UInt8> out(4 * kPixels);
    for (auto _ : state) {
        // The length passed is in bytes, three to a pixel, whereas cmsDoTransform below takes a
        // count of pixels. Both calls convert the same 1048576 pixels into four bytes each.
        cs.Convert2CMYK(row.data(), static_cast<int>(row.size()), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_IccSpaceRowToCMYK)->Unit(benchmark::kMillisecond);

void BM_Lcms2RowToCMYK(benchmark::State& state) {
    const std::vector<unsigned char> srgb = Inflate(CMS::GetBuiltinRGBProfileData());
    const std::vector<unsigned char> swop = Inflate(CMS::GetBuiltinCMYKProfileData());
    cmsHPROFILE in = cmsOpenProfileFromMem(srgb.data(), srgb.size());
    cmsHPROFILE out_profile = cmsOpenProfileFromMem(swop.data(), swop.size());
    // Created once outside the loop, so only the conversion is timed. Flags of 0 leave lcms2's
    // default optimisations on.
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGB_8, out_profile, TYPE_CMYK_8, INTENT_PERCEPTUAL, 0);
    const std::vector<UInt8> row = Row();
    std::vector<UInt8> out(4 * kPixels);
    for (auto _ : state) {
        cmsDoTransform(t, row.data(), out.data(), kPixels);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out_profile);
}
BENCHMARK(BM_Lcms2RowToCMYK)->Unit(benchmark::kMillisecond);

}  // namespace
