#pragma once
// Helpers for the decoder tests: byte strings from lists, repeatable random
// data, and draining a filter through a reader.
#include <initializer_list>
#include <memory>
#include <string>

#include "Filters/FilterReader.h"
#include "Support/RandomBytes.h"
#include "TestFilters.h"

namespace kzr::Filters::testing {

inline std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

using support::RandomBytes;

inline std::unique_ptr<ChunkSource> Source(std::string data, UInt64 window = 7) {
    return std::make_unique<ChunkSource>(std::move(data), window);
}

// Everything the filter delivers, up to `limit` bytes (read in chunks, so it
// may pass the limit by less than a chunk). Not named ReadAll: FilterTestUtil.h
// has one of the same signature, and two inline functions of one name in one
// program are one function to the linker.
inline std::string DecodeAll(Filter& filter, std::size_t limit = std::size_t{1} << 26) {
    FilterReader reader(&filter);
    std::string out;
    unsigned char buf[1000];
    while (out.size() < limit) {
        const UInt64 n = reader.Read(buf, sizeof buf);
        if (n == 0) break;
        out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
    }
    return out;
}

}  // namespace kzr::Filters::testing
