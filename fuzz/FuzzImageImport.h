#pragma once
// The body of the image-file importer fuzz targets: the input is the file,
// handed to the importer directly, which describes it and hands out its
// pixels; damaged or oversized files throw kzr::Common::Exception.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "FuzzFilters.h"

namespace kzr::fuzz {

template <class Importer>
int FuzzImageImport(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return 0;
    try {
        Importer image(std::make_unique<Filters::ExtBufInputFilter>(data, size));
        volatile UInt64 sink = image.GetWidth() + image.GetHeight() + image.GetComponents();
        Filters::FilterPtr samples = image.GetSampleData();
        sink = sink + Drain(*samples);
        (void)sink;
    } catch (const Common::Exception&) {
    }
    return 0;
}

}  // namespace kzr::fuzz
