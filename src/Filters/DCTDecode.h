#pragma once
// DCTDecode: JPEG (DCT) data into rows of 8-bit samples, one row per window:
// output width x components bytes, components interleaved (1 gray, 3 RGB,
// 4 CMYK). libjpeg-turbo decodes; its headers stay in the .cpp.
//
// Nothing is read until the first window or GetNumComponents. Bytes before
// the start-of-image marker in the first window are skipped. A truncated
// stream decodes to its full height (libjpeg fills the missing part) with a
// warning report; data that is no JPEG, or a header whose size or components
// pass the limits of Filters/FilterLimits.h, throws from Initialize with
// libjpeg's message. After an exception the filter is not usable further.
//
// color_transform: -1 when the decode parameters give no /ColorTransform,
// else their value. Without an Adobe marker it decides whether three
// components are YCbCr (1) or RGB (0) and four YCCK (1) or CMYK (0); -1
// means 1 for three components and 0 otherwise.
#include <memory>

#include "Filters/Filter.h"

namespace kzr::Filters {

class DCTDecode : public BufFilter {
public:
    DCTDecode(FilterPtr source, int color_transform = -1);
    ~DCTDecode() override;

    const char* GetName() const override { return "DCTDecode"; }
    void Flush() override {}
    UInt64 Process() override;

    // Reads the header when not done yet; the output's components, width and
    // height.
    int GetNumComponents();
    UInt32 GetWidth();
    UInt32 GetHeight();

    struct Decoder;

private:
    void Initialize();

    std::unique_ptr<Decoder> m_decoder;
    std::unique_ptr<unsigned char[]> m_buf;  // one output row
    int m_color_transform;
    bool m_initialized = false;
    bool m_finished = false;
};

}  // namespace kzr::Filters
