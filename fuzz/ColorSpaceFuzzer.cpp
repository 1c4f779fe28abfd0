// Fuzz target for colour spaces: the first byte is the length n of a pixel
// row, the next n bytes are that row, and the rest is a PDF file. Every
// object of the file (up to a bound) is made into a ColorSpace; each space
// that builds converts colours made from the row (scaled into its component
// ranges, plus out-of-range and non-finite values) to gray, RGB and CMYK,
// converts the row itself in the buffer forms, looks up every palette index
// and fills a colour lookup table, and takes a default-space replacement.
// Contract: returns normally, or a build or conversion throws
// kzr::Common::Exception (caught here per object); no sanitizer report.
// Time and memory stay in proportion to the input.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "PDF/Color/ColorLookupTable.h"
#include "PDF/Color/ColorSpace.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;
using Common::ColorComponents;
using PDF::ColorSpace;

constexpr UInt32 kMaxObjects = 256;
// Components a value may need (DeviceN's colorant limit).
constexpr int kMaxComponents = 32;

void ConvertValue(const ColorSpace& cs, const ColorComponents& in) {
    ColorComponents out;
    cs.Convert2Gray(in, out);
    cs.Convert2RGB(in, out);
    cs.Convert2CMYK(in, out);
}

void Exercise(ColorSpace& cs, const std::vector<UInt8>& row) {
    const int n = cs.GetComponentNum();
    if (n < 0 || n > kMaxComponents) std::abort();  // no space claims more
    ColorComponents color;
    color.SetCount(n);
    cs.InitColor(color);
    ConvertValue(cs, color);

    std::vector<double> low, range;
    cs.InitComponentRanges(low, range);
    if (low.size() != static_cast<std::size_t>(n) || range.size() != low.size()) std::abort();
    // Colours from the row, one component per byte, in the space's ranges.
    for (std::size_t start = 0; n > 0 && start + n <= row.size(); start += n) {
        ColorComponents value;
        value.SetCount(n);
        for (int i = 0; i < n; ++i) value[i] = low[i] + row[start + i] / 255.0 * range[i];
        ConvertValue(cs, value);
    }
    for (double extreme : {-1.0, 2.0, 1e300, -1e300, std::numeric_limits<double>::quiet_NaN()}) {
        ColorComponents value;
        value.SetCount(n);
        for (int i = 0; i < std::max(n, 4); ++i) value[i] = extreme;
        ConvertValue(cs, value);
    }

    // The row in the buffer forms: as many whole pixels as it holds, and the
    // odd bytes after them.
    const int bytes = static_cast<int>(row.size());
    std::vector<UInt8> out(row.size() * 4 + 4);
    cs.Convert2Gray(row.data(), bytes, out.data());
    cs.Convert2RGB(row.data(), bytes, out.data());
    cs.Convert2CMYK(row.data(), bytes, out.data());

    if (cs.GetType() == ColorSpace::e_indexed) {
        const int hival = cs.GetHighVal();
        const int base_n = cs.GetBaseCompNum();
        if (hival < 0 || hival > 255 || base_n < 1 || base_n > kMaxComponents) std::abort();
        const UInt8* table = cs.GetLookupTable();
        volatile UInt8 sink = 0;
        for (int i = 0; i < (hival + 1) * base_n; ++i) sink = sink + table[i];
        for (int index = 0; index < 256; ++index) {
            ColorComponents base;
            cs.GetBaseColor(static_cast<UInt8>(index), base);
        }
    }
    if (n == 1) {
        const int kind = cs.GetType();
        for (int size : {1, 3, 4}) {
            PDF::Color::ColorLookupTable lut(&cs, size, kind == ColorSpace::e_indexed);
            for (UInt8 b : row) lut.GetEntry(b);
        }
    }

    for (int kind : {ColorSpace::e_device_gray, ColorSpace::e_device_rgb, ColorSpace::e_device_cmyk}) {
        ColorSpace copy = cs;
        PDF::ReplaceColorSpaceOfKind(copy, ColorSpace::CreateDeviceCMYK(), kind);
        ColorComponents value;
        ConvertValue(copy, value);
    }
    if (!cs.GetBaseColorSpace().IsEmpty()) ConvertValue(cs.GetBaseColorSpace(), ColorComponents());
    if (!cs.GetAlternateColorSpace().IsEmpty()) ConvertValue(cs.GetAlternateColorSpace(), ColorComponents());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 64 * 1024) return 0;
    const std::size_t row_size = data[0];
    if (size < 1 + row_size) return 0;
    const std::vector<UInt8> row(data + 1, data + 1 + row_size);
    std::unique_ptr<SDF::SDFDoc> doc;
    try {
        doc = std::make_unique<SDF::SDFDoc>(data + 1 + row_size, size - 1 - row_size, false, 0);
    } catch (const Common::Exception&) {
        return 0;
    }
    const UInt32 objects = doc->XRefSize() < kMaxObjects ? doc->XRefSize() : kMaxObjects;
    for (UInt32 number = 1; number < objects; ++number) {
        try {
            SDF::Indirect* entry = doc->FindEntry(number);
            if (entry == nullptr || entry->IsFree()) continue;
            ColorSpace cs(entry);
            if (!cs.IsEmpty()) Exercise(cs, row);
        } catch (const Common::Exception&) {
        }
    }
    return 0;
}
