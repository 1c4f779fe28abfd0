#pragma once
// The raster back end into an 8-bit coverage sink: coverage times the
// colour's alpha, blended source-over onto what the sink holds.
#include "Layout/Stream/AGGRendererBase.h"
#include "Layout/Stream/iAlphaSink.h"

namespace kzr::Layout {

class AGGRendererAlpha final : public AGGRendererBase {
public:
    explicit AGGRendererAlpha(RasterPath* path) : AGGRendererBase(path) {}

    // Borrowed; set before each render.
    void SetSink(iAlphaSink* sink) noexcept { mp_sink = sink; }
    void RenderCoverage(UInt32 color) override;

    // The rounded product p * q / 255.
    static UInt32 Mul255(UInt32 p, UInt32 q) noexcept {
        const UInt32 t = p * q + 128;
        return (t + (t >> 8)) >> 8;
    }

private:
    iAlphaSink* mp_sink = nullptr;
};

}  // namespace kzr::Layout
