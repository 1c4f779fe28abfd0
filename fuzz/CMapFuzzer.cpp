// Fuzz target for the CMap reader: the input is a CMap program read as a
// predefined CMap, then asked to cut the program's own bytes into codes and
// to map a few codes to CIDs and Unicode.
// Contract: returns, or the reader throws kzr::Common::Exception (caught
// here); no sanitizer report; time and memory bounded by the input size
// (the maps by kCMapMaxMappings, usecmap chains by kCMapMaxUseDepth; without
// a resource document a usecmap finds no parent).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "PDF/Font/CMapStm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kzr;
    if (size > (1u << 18)) return 0;
    try {
        PDF::Fnt::CMapStm cmap("Fuzz-V", std::make_unique<Filters::ExtBufInputFilter>(data, size));
        volatile std::uint64_t sink = cmap.IsHorizontalMode() + cmap.IsOneByte() + cmap.GetName().size();
        const Int32 n = static_cast<Int32>(size < 4096 ? size : 4096);
        for (Int32 at = 0; at < n;) {
            UInt32 code = 0;
            Int32 cid = 0;
            const Int32 used = cmap.ReadCode(data + at, n - at, code, cid);
            if (used <= 0) break;
            at += used;
            UInt16 units[4];
            Int32 count = 0;
            sink += code + static_cast<UInt32>(cid) + cmap.CodeToCID(code);
            sink += cmap.CodeToUnicode(code, units, 1 + (code & 3), count) + static_cast<UInt32>(count);
        }
        (void)sink;
    } catch (const Common::Exception&) {
    }
    return 0;
}
