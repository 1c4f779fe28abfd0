// Fuzz target for HD Photo import: jxrlib decodes the file in a child
// process and the decoder turns its pixel format into PDF samples. The
// child's coverage is not seen; a crash there must be reported, not found.
// Input: one byte choosing whether a colour profile is handed in (odd: the
// rest after the file is the profile; the file's length is the next two
// bytes, little-endian), then the file.
// Contract: returns normally or throws kzr::Common::Exception (damaged,
// truncated or oversized files, bad profiles, a decode that crashed); what
// jxrlib cannot decode stays zero; no crash artifact from the child, no
// sanitizer report, no allocation past the import limits.
#include <cstddef>
#include <cstdint>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "FuzzFilters.h"
#include "Image/HDPhotoImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kzr;
    if (size < 1 || size > fuzz::kMaxInput) return 0;
    const bool with_profile = data[0] & 1;
    ++data;
    --size;
    std::size_t file_size = size;
    if (with_profile) {
        if (size < 2) return 0;
        file_size = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
        data += 2;
        size -= 2;
    }
    try {
        Filters::ExtBufInputFilter file(data, file_size);
        Filters::FilterPtr profile;
        if (with_profile) profile = std::make_unique<Filters::ExtBufInputFilter>(data + file_size, size - file_size);
        Img::HDPhotoImage image(file, std::move(profile));
        volatile UInt64 sink = image.GetWidth() + image.GetComponents() + image.GetChannelName(0).size();
        Filters::FilterPtr samples = image.GetSampleData();
        sink = sink + fuzz::Drain(*samples);
        (void)sink;
    } catch (const Common::Exception&) {
    }
    return 0;
}
