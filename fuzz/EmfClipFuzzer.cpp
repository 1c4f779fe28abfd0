// Fuzz target for the clip algebra of EMF pictures: rectangles, regions and
// paths combined by every region mode, meta regions narrowed, region-clip
// records decoded (fuzz/EmfClipFuzz.h gives the input layout).
// Contract: returns for every input (a dropped record only warns); a failed
// check aborts; no sanitizer report. At most 64 operations of at most 32
// rectangles or 16 points each, so time is bounded.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Common/Exception.h"
#include "EmfClipFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* bad = nullptr;
    try {
        bad = kzr::fuzz::RunEmfClipFuzz(data, size);
    } catch (const kzr::Common::Exception&) {
        return 0;
    }
    if (bad) {
        std::fprintf(stderr, "EmfClipFuzzer: %s\n", bad);
        std::abort();
    }
    return 0;
}
