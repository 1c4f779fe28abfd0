// Fuzz target for the import of CALS type 1 rasters: the input is the file
// (a 2,048-byte text header, then Group 4 data), wrapped as a TIFF file and
// read by the TIFF importer.
// Contract: returns normally or throws kzr::Common::Exception (a header
// without a usable size, sizes beyond the import limits, damaged data); cut
// data keeps the lines decoded; no read past the input, no allocation beyond
// the import limits, no sanitizer report.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzImageImport.h"
#include "Image/CALSRaster.h"

namespace {

// The import as the dispatcher makes it, in the shape FuzzImageImport takes.
class CALSFuzzImporter {
public:
    explicit CALSFuzzImporter(kzr::Filters::FilterPtr file)
        : m_image(kzr::Img::CreateCALSImage(std::move(file), kzr::Img::ImportOptions{})) {}
    kzr::UInt32 GetWidth() const { return m_image->GetWidth(); }
    kzr::UInt32 GetHeight() const { return m_image->GetHeight(); }
    kzr::UInt16 GetComponents() const { return m_image->GetComponents(); }
    kzr::Filters::FilterPtr GetSampleData() { return m_image->GetSampleData(); }

private:
    std::unique_ptr<kzr::Img::Image> m_image;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return kzr::fuzz::FuzzImageImport<CALSFuzzImporter>(data, size);
}
