#pragma once
// Small records handed between the page entry, the page renderer, the page
// finishing and the colour post-process, and the callback through which a
// rendering reports its errors. They live at the bottom of the rasteriser's
// layers so that the render context and everything above it share them.
#include "Common/Types.h"

namespace kzr::PDF {

// Receives the text of every error a rendering reports, with the user data
// registered beside it.
using RasterErrorReportProc = void (*)(const char* message, void* data);

// The caller's cancel byte: non-zero asks a rendering to stop. The
// rasteriser only reads it, through IsCancelled; the caller may set it from
// any thread (an atomic store, or a plain one where a late stop is fine).
using CancelFlag = UInt8;

// The byte is set; false for none.
inline bool IsCancelled(const CancelFlag* cancel) noexcept {
    return cancel && __atomic_load_n(cancel, __ATOMIC_RELAXED) != 0;
}

// One output bitmap: rows of width pixels of m_components bytes (8 bits
// each) m_stride bytes apart.
struct BitmapDescription {
    UInt32 m_height = 0;
    UInt32 m_width = 0;
    UInt32 m_components = 0;
    UInt32 m_bits_per_component = 0;
    Int64 m_stride = 0;
    UInt8* mp_data = nullptr;
};

// The part of the output buffer a rendering and its post-process may touch.
struct OutputSubRect {
    Int32 x = 0;
    Int32 y = 0;
    Int32 width = 0;
    Int32 height = 0;
};

}  // namespace kzr::PDF
