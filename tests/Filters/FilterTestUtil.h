#pragma once
// Helpers for filter tests: the fields of a caught error report, and reading
// what a filter delivers into a string.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Support/ExceptionText.h"
#include "Support/ScratchDir.h"

namespace kzr::Filters::testing {

using Report = support::ExceptionReport;
using support::CatchReport;

// Everything the filter delivers from its position, window by window.
inline std::string ReadAll(Filter& f, UInt64 limit = ~UInt64{0}) {
    std::string out;
    while (out.size() < limit) {
        UInt64 n = f.Size();
        if (n == 0) break;
        if (n > limit - out.size()) n = limit - out.size();
        out.append(reinterpret_cast<const char*>(f.Begin()), static_cast<std::size_t>(n));
        f.Consume(n);
    }
    return out;
}

// A private folder for one test's files, removed with everything in it.
using support::ScratchDir;
using support::ReadFile;

// Bytes that differ from their neighbours and depend on the offset, so
// misplaced reads show.
inline char PatternByte(UInt64 i, unsigned salt = 0) {
    return static_cast<char>((i * 131 + (i >> 8) * 7 + (i >> 16) * 3 + salt) & 0xFF);
}
inline std::string Pattern(std::size_t n, unsigned salt = 0) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = PatternByte(i, salt);
    return s;
}

}  // namespace kzr::Filters::testing
