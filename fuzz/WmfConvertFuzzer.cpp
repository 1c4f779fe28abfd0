// Fuzz target for the rewriting of WMF pictures as EMF.
// Input: the bytes of a WMF (placeable or not).
// Contract: returns normally (bad records are dropped, never thrown); no
// sanitizer report; the EMF produced is whole (see WmfConvertFuzz.h).
#include <cstdio>
#include <cstdlib>

#include "WmfConvertFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string wrong = kzr::fuzz::WmfConvertFuzzOne(data, size);
    if (!wrong.empty()) {
        std::fprintf(stderr, "WmfConvertFuzzer: %s\n", wrong.c_str());
        std::abort();
    }
    return 0;
}
