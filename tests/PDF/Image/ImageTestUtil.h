#pragma once
// Helpers of the image tests: image XObjects written into a small document
// (their samples hex-encoded), sample sources over bytes, and reading a
// filter to its end.
#include <string>
#include <vector>

#include "Filters/ExtBufInputFilter.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "PDF/Color/ColorDocFixture.h"
#include "PDF/Color/ColorSpaceFixture.h"

namespace kzr::PDF::testing {

using Bytes = std::vector<unsigned char>;

// An image stream: the dictionary entries and the samples (stored through
// /ASCIIHexDecode, so the compression code stays 7).
inline std::string ImageObj(const std::string& entries, const Bytes& samples) {
    return HexStream("/Type /XObject /Subtype /Image " + entries, samples);
}

// A source filter over bytes that outlive it.
inline Filters::FilterPtr Source(const Bytes& bytes) {
    return std::make_unique<Filters::ExtBufInputFilter>(bytes.data(), bytes.size());
}

// Everything the filter yields, stopping at `limit` bytes.
inline Bytes Drain(Filters::Filter& filter, std::size_t limit = 1 << 24) {
    Filters::FilterReader reader(&filter);
    Bytes out;
    for (int c = reader.Get(); c >= 0 && out.size() < limit; c = reader.Get()) out.push_back(static_cast<unsigned char>(c));
    return out;
}

}  // namespace kzr::PDF::testing
