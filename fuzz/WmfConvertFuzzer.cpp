// Fuzz target for the rewriting of WMF pictures as EMF.
// Input: the bytes of a WMF (placeable or not).
// Contract: returns normally (bad records are dropped, never thrown); no
// sanitizer report; the EMF produced is whole (see WmfConvertFuzz.h), and
// it converts as EmfConvertFuzzer's inputs do (see EmfConvertFuzz.h).
#include <cstdio>
#include <cstdlib>

#include "EmfConvertFuzz.h"
#include "WmfConvertFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kzr::PDF::EMF::WmfConversion result = kzr::PDF::EMF::ConvertWmfToEmf(data, size);
    const std::string wrong = kzr::fuzz::CheckConvertedEmf(result.emf);
    if (!wrong.empty()) {
        std::fprintf(stderr, "WmfConvertFuzzer: %s\n", wrong.c_str());
        std::abort();
    }
    kzr::fuzz::EmfConvertFuzzOne(result.emf.data(), result.emf.size(), true);
    return 0;
}
