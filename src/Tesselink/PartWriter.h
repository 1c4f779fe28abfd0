#pragma once
// The converter's side of writing one package part: what the resource
// writers need of it without knowing the converter.
#include <string>

namespace kzr::Filters {
class FilterWriter;
}  // namespace kzr::Filters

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
};

}  // namespace kzr::tesselink
