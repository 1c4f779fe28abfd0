#pragma once
// A caller-owned byte array as a coverage sink (PixArraySink.h): stride in
// bytes, at least the width.
#include "Layout/Stream/PixArraySink.h"
#include "Layout/Stream/iAlphaSink.h"

namespace kzr::Layout {

class PixArrayAlphaSink final : public PixArraySink<UInt8, iAlphaSink> {
public:
    using PixArraySink::PixArraySink;
};

}  // namespace kzr::Layout
