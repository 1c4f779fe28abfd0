// Fuzz target for the import of BMP and ICO files (our own bitmap reader): the input is the file, handed to the
// importer directly, which describes it and hands out its pixels.
// Contract: returns normally or throws kzr::Common::Exception (damaged or
// oversized files); cut data keeps the rows decoded; no read past the input,
// no allocation beyond the import limits, no sanitizer report.
#include <cstddef>
#include <cstdint>

#include "FuzzImageImport.h"
#include "Image/BMPImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return kzr::fuzz::FuzzImageImport<kzr::Img::BMPImage>(data, size);
}
