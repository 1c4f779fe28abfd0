// Fuzz target for safe file names made from arbitrary path bytes, as the
// path of a document can supply them. The path is looked up in the real file
// system (existence, canonical form); nothing is written.
// Contract: returns, or throws an exception of the path library (a folder
// that may not be searched, an unreadable current folder) or
// kzr::Uni::UnicodeException for bytes that are not UTF-8 (both caught
// here); no sanitizer report; time linear in the input.
// Asserted properties of every name made: not empty; no "/", "\\", "." or
// zero byte (so never ".."); at most 100 UTF-16 units from SafeFileName.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "Common/SafeFileName.h"

namespace {

void Check(const std::string& name) {
    if (name.empty()) std::abort();
    for (char c : name) {
        if (c == '/' || c == '\\' || c == '.' || c == '\0') std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    const std::string path(reinterpret_cast<const char*>(data), size);
    try {
        Check(kzr::MakeSafeFileName(path).ConvertToUtf8());
        const kzr::UString safe = kzr::SafeFileName(kzr::UString(kzr::StringRef(path)));
        if (safe.GetLength() > 100) std::abort();
        Check(safe.ConvertToUtf8());
    } catch (const std::exception&) {
    }
    return 0;
}
