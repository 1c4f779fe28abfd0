// Fuzz target for the EMF converter: the input is an EMF picture, converted
// into a form (fuzz/EmfConvertFuzz.h states the contract).
#include <cstddef>
#include <cstdint>

#include "EmfConvertFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kzr::fuzz::EmfConvertFuzzOne(data, size);
    return 0;
}
