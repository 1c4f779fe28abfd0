#pragma once
// DeviceN spaces for images whose channels carry names (TIFF ink sets): the
// colorant names, a DeviceCMYK alternate reached by a calculator function
// that sums each colorant's CMYK colour weighted by its tint, and NChannel
// attributes that reuse the Separation spaces the document already has.
//
// Everything made goes into the target document; errors of the object layer
// and of colour management pass through.
#include <optional>
#include <string>
#include <vector>

#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/SepColorSpaces.h"
#include "SDF/ObjVisitor.h"

namespace kzr::PDF::Color {

// Collects the Separation arrays ([/Separation /name alt fn], exactly four
// items) it is shown, the first one per colorant name. It does not descend:
// the document walk hands it each indirect object, so only Separation arrays
// that are objects of their own are found. The arrays stay the document's.
class SepCollector : public SDF::ObjVisitor {
public:
    void Visit(SDF::Array& array) override;
    using SDF::ObjVisitor::Visit;

    const ColorSpaceMap& GetSpaces() const noexcept { return m_spaces; }

private:
    ColorSpaceMap m_spaces;
};

// Shows the collector every object of the document that is in use, from
// object 1 on. An object that cannot be loaded is passed over.
void CollectSeparations(SDF::SDFDoc& doc, SepCollector& collector);

using OptionalLab = std::optional<ColorantLab>;

// The calculator program of the tint transform for n = colours.size() tints:
// four accumulators above the tints, each colorant adding tint x its CMYK
// colour. A colorant with a Lab colour contributes the converter's CMYK for
// it (nothing without a converter); one without contributes its process
// unit colour when it is among the first four (C, M, Y, K), else nothing.
std::string DeviceNTintProgram(const std::vector<OptionalLab>& colours, iLabCMYKConverter* converter);

// [/DeviceN [names] /DeviceCMYK tint attributes] as a new indirect array.
// An empty name becomes "Color<index>". When tint_colours differs in length
// from lab_colours, lab_colours drives the tint transform instead. The Lab
// to CMYK conversion is the colour-management engine's, when one is active.
ColorSpace CreateDeviceNColorSpace(SDF::SDFDoc& doc, const std::vector<std::string>& names,
                                   const std::vector<OptionalLab>& lab_colours,
                                   const std::vector<OptionalLab>& tint_colours);

}  // namespace kzr::PDF::Color
