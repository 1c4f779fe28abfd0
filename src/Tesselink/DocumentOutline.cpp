#include "Tesselink/DocumentOutline.h"

namespace kzr::tesselink {

// Placeholders: no outline, no links, no properties yet.
bool ResolveLinkTarget(const PDF::Action&, xps::URI&, std::string&, UInt32&, double (&)[4], const PageNumberMap*) {
    return false;
}
bool BuildOutline(xps::DocumentStructureData&, SDF::SDFDoc&, const PageNumberMap*, const xps::XPSContext&) {
    return false;
}
void FillCoreProperties(xps::CoreProperties&, SDF::SDFDoc&) {}

}  // namespace kzr::tesselink
