#pragma once
// The body of the PNG export fuzz target, callable by the unit tests over
// the seed files. Input: a control byte, then a PDF file. Control: bit 0 the
// opacity-mask flag, bit 1 the luminosity flag, bit 2 the mask flag, bit 3
// a stencil colour. Every stream object (up to a bound) is taken as an image
// XObject and exported by both PNG exporters into memory; images or masks
// claiming more than kMaxPixels are left out (their caps have unit tests).
// Checks: an export that returns wrote a PNG file (the stored file of a
// /PNGCompress stream excepted), and the restricted exporter's is of a
// palette, RGB or RGBA colour type. A failing export throws
// kzr::Common::Exception, caught here per export. Returns the first failed
// check, or null.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/ImageExport.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/SDFDoc.h"

namespace kzr::fuzz {

// What one exported file says of itself: 0 not a PNG file, else its colour
// type + 1.
inline int PngColorTypeOf(Filters::MemoryFilter& out) {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.SetAsInputFilter();
    Filters::FilterReader reader(&out);
    std::uint8_t head[26] = {};
    if (reader.Read(head, sizeof head) < sizeof head) return 0;
    if (std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) return 0;
    return head[25] + 1;
}

inline const char* RunImageExportFuzz(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kMaxInput = 64 * 1024;
    constexpr UInt32 kMaxObjects = 32;
    constexpr long long kMaxPixels = 1 << 20;
    if (size < 1 || size > kMaxInput) return nullptr;
    const bool opacity = data[0] & 1, luminosity = data[0] & 2, mask = data[0] & 4;
    const UInt8 red[3] = {255, 0, 0};
    const UInt8* stencil = (data[0] & 8) ? red : nullptr;
    std::unique_ptr<SDF::SDFDoc> doc;
    try {
        doc = std::make_unique<SDF::SDFDoc>(data + 1, size - 1, false, 0);
    } catch (const Common::Exception&) {
        return nullptr;
    }
    auto too_large = [&](SDF::Obj* stream) {
        if (!stream || !stream->IsStream()) return false;
        const PDF::Image image(stream);
        return static_cast<long long>(image.GetImageWidth()) * image.GetImageHeight() > kMaxPixels;
    };
    const UInt32 objects = doc->XRefSize() < kMaxObjects ? doc->XRefSize() : kMaxObjects;
    for (UInt32 number = 1; number < objects; ++number) {
        for (const bool basic : {true, false}) {
            try {
                SDF::Indirect* entry = doc->FindEntry(number);
                if (entry == nullptr || entry->IsFree() || !entry->IsStream()) break;
                const PDF::Image image(entry);
                if (too_large(entry) || too_large(image.GetSoftMask()) || too_large(image.GetMask())) break;
                SDF::Obj* filter = entry->FindObj(SDF::Name("Filter"));
                const bool stored =
                    basic && filter && filter->IsName() && std::strcmp(filter->GetName(), "PNGCompress") == 0;
                Filters::MemoryFilter out(4096, false);
                {
                    Filters::FilterWriter writer(&out);
                    if (basic) PDF::ExportAsPngBasic(image, writer, stencil, opacity, luminosity, mask, 96);
                    else PDF::ExportAsPng(image, writer, mask, stencil, opacity, luminosity, 96);
                    writer.Flush();
                }
                if (stored) continue;
                const int type = PngColorTypeOf(out) - 1;
                if (type < 0) return "an export that returned wrote no PNG file";
                if (basic && type != 2 && type != 3 && type != 6) {
                    return "the restricted exporter wrote a colour type other than palette, RGB or RGBA";
                }
            } catch (const Common::Exception&) {
            }
        }
    }
    return nullptr;
}

}  // namespace kzr::fuzz
