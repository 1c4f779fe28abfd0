#pragma once
// kzr::CMS::ColorTransform: a conversion between two profiles over 8-bit
// interleaved samples. A transform is used without any engine lock; it may
// be used from several threads at once.
#include "Common/Types.h"

namespace kzr::Common {
class ColorComponents;
}  // namespace kzr::Common

namespace kzr::CMS {

class ColorTransform {
public:
    virtual ~ColorTransform() = default;
    // Converts num_bytes / (input channels) whole pixels from src to dst;
    // dst holds (output channels) bytes per pixel.
    virtual void TransformBytes(const UInt8* src, int num_bytes, UInt8* dst) const = 0;
    // One colour: each input component 0..1 is quantised to 8 bits
    // (truncated), each output byte b becomes b / 255. Input channels past
    // the components `in` holds count as 0; `out` grows to hold the output
    // channels when it is smaller. `in` and `out` may be one value.
    virtual void TransformColor(const Common::ColorComponents& in, Common::ColorComponents& out) const = 0;
};

}  // namespace kzr::CMS
