// Fuzz target for the PNG exporters: see ImageExportFuzz.h.
// Contract: returns normally (a failing export throws
// kzr::Common::Exception, caught per object); no sanitizer report; an
// export that returns wrote a PNG file of an allowed colour type (abort
// otherwise). Memory stays bounded by the pixel bound of the body and the
// exporters' own caps.
#include <cstdio>
#include <cstdlib>

#include "ImageExportFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const char* bad = kzr::fuzz::RunImageExportFuzz(data, size)) {
        std::fprintf(stderr, "ImageExportFuzzer: %s\n", bad);
        std::abort();
    }
    return 0;
}
