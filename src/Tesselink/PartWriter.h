#pragma once
// The converter's side of writing one package part: what the resource
// writers need of it without knowing the converter.
#include <string>
#include <vector>

#include "Common/Types.h"

namespace kzr::Filters {
class FilterWriter;
}  // namespace kzr::Filters

namespace kzr::PDF {
class PDFRasterizer;
}  // namespace kzr::PDF

namespace kzr::tesselink {

class iPartWriter {
public:
    virtual ~iPartWriter() = default;
    // Opens the part (a leading "/" is dropped from the entry name); what
    // follows goes through CurrentWriter until PartEnd.
    virtual void PartBegin(const std::string& part_name) = 0;
    virtual Filters::FilterWriter& CurrentWriter() = 0;
    virtual void PartEnd() = 0;
    // Drops the part being written, so that it can be begun again under the
    // same name; false when the writer cannot (the part then stays open).
    virtual bool PartDiscard() { return false; }
    // The rasteriser that draws rendered resources (masks, shadings), made
    // on first use and kept; null where nothing can render, and the
    // resource is then written as a placeholder.
    virtual PDF::PDFRasterizer* ResourceRasterizer() { return nullptr; }
    // Pixels of one rendered resource; keeps its capacity between uses.
    virtual std::vector<UInt8>& ScratchPixels() { return m_scratch; }

private:
    std::vector<UInt8> m_scratch;
};

}  // namespace kzr::tesselink
