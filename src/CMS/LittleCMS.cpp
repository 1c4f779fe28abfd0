#include "CMS/LittleCMS.h"

namespace kzr::CMS {

void ColorTransform::TransformBytes(const UInt8*, int, UInt8*) {}

void ColorTransform::TransformColor(const Common::ColorComponents&, Common::ColorComponents&) {}

ColorTransform* GetDefaultRGBToCMYKTransform() { return nullptr; }

ColorTransform* GetDefaultGrayToRGBTransform() { return nullptr; }

ColorTransform* GetDefaultCMSTransform() { return nullptr; }

}  // namespace kzr::CMS
