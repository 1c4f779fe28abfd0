// Fuzz target for image-file import: the first bytes choose the decoder
// (JPEG, JPEG 2000, PNG, TIFF), which describes the file and hands out its
// samples.
// Input: one byte giving the TIFF page number (value mod 4, 3 meaning none),
// then the file.
// Contract: returns normally or throws kzr::Common::Exception (damaged or
// oversized files, unsupported kinds); libjpeg, libpng, libtiff and OpenJPEG
// never abort or jump past us; no sanitizer report; sample output read is
// capped at kMaxOutput.
#include <cstddef>
#include <cstdint>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "FuzzFilters.h"
#include "Image/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kzr;
    if (size < 1 || size > fuzz::kMaxInput) return 0;
    Img::ImportOptions options;
    options.page_number = data[0] % 4 == 3 ? -1 : data[0] % 4;
    try {
        auto image = Img::Image::Create(std::make_unique<Filters::ExtBufInputFilter>(data + 1, size - 1), nullptr,
                                        options);
        if (!image) return 0;
        volatile UInt64 sink = image->GetWidth() + image->GetPalette().size() + image->GetChannelName(0).size();
        Filters::FilterPtr samples = image->GetSampleData();
        sink = sink + fuzz::Drain(*samples);
        (void)sink;
    } catch (const Common::Exception&) {
    }
    return 0;
}
