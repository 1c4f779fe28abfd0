// Fuzz target for the import of BMP and ICO files (our own bitmap reader): the input is the file, handed to the
// importer directly, which describes it and hands out its pixels.
// Contract: returns normally or throws kzr::Common::Exception (damaged or
// oversized files); cut data keeps the rows decoded; no read past the input,
// no allocation beyond the import limits, no sanitizer report.
#include <cstddef>
#include <cstdint>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "FuzzFilters.h"
#include "Image/BMPImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kzr;
    if (size > fuzz::kMaxInput) return 0;
    try {
        Img::BMPImage image(std::make_unique<Filters::ExtBufInputFilter>(data, size));
        volatile UInt64 sink = image.GetWidth() + image.GetHeight() + image.GetComponents();
        Filters::FilterPtr samples = image.GetSampleData();
        sink = sink + fuzz::Drain(*samples);
        (void)sink;
    } catch (const Common::Exception&) {
    }
    return 0;
}
