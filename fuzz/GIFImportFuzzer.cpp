// Fuzz target for the import of GIF files (giflib's record reader, first frame only): the input is the file, handed to the
// importer directly, which describes it and hands out its pixels.
// Contract: returns normally or throws kzr::Common::Exception (damaged or
// oversized files); cut data keeps the rows decoded; no read past the input,
// no allocation beyond the import limits, no sanitizer report.
#include <cstddef>
#include <cstdint>

#include "FuzzImageImport.h"
#include "Image/GIFImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return kzr::fuzz::FuzzImageImport<kzr::Img::GIFImage>(data, size);
}
