#pragma once
// The colour-management engine as the colour spaces see it: the default
// device transforms, or null when colour management is off or a transform
// is missing. A colour space that gets null uses its own formulas.
//
// Placeholder: no engine is wired in yet, so every default transform is
// null and the device spaces convert by formula.
#include "Common/ColorComponents.h"
#include "Common/Types.h"

namespace kzr::CMS {

// One 8-bit interleaved transform between two profiles.
class ColorTransform {
public:
    // Converts num_bytes input bytes (whole pixels of the source space) into
    // dst, sized by the caller for the same number of target pixels.
    void TransformBytes(const UInt8* src, int num_bytes, UInt8* dst);
    // Converts one colour (components 0..1) into out (room for four).
    void TransformColor(const Common::ColorComponents& in, Common::ColorComponents& out);
};

// The default transforms of the engine in force, or null.
ColorTransform* GetDefaultRGBToCMYKTransform();
ColorTransform* GetDefaultGrayToRGBTransform();
// CMYK to RGB.
ColorTransform* GetDefaultCMSTransform();

}  // namespace kzr::CMS
