#pragma once
// The drawing object: a page into a pixel buffer of a chosen format, at a
// resolution or into a size, through a built-in rasterizer that it owns by
// way of its PDFRasterizer adapter.
//
// What it trusts: nothing of the page. The output size comes from the page
// box, so it is worked out in 64 bits and refused above kMaxBufferBytes
// before anything is allocated; a size that does not fit 32 bits is "Bad
// image dimensions".
//
// Pixel formats by number: 0 RGBA, 1 BGRA, 2 RGB, 3 BGR, 4 gray, 5 gray with
// alpha, 6 CMYK. The rasterizer renders BGRA (CMYK with alpha for 6); the
// others are packed from it.
//
// Between pages the drawing keeps its buffer (the largest so far). From
// the second page of a packed format on, a page below kMaxKeptBufferBytes
// is packed into a second buffer, which GetBuffer() then gives, and the
// packing puts the background back where the page drew: the next page over
// the same background is not filled again, and where neither page drew the
// output is not written again.
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Common/HugePages.h"
#include "Common/Types.h"
#include "Common/Matrix2D.h"
#include "PDF/Rect.h"
#include "PDF/Render/PDFAGG/RenderingBuffer.h"
#include "PDF/Render/PDFRasterizer.h"
#include "PDF/Render/RenderLimits.h"

namespace kzr { namespace PDF {

class Page;

class PDFDraw {
public:
    // The largest buffer a drawing allocates: far above any screen or print
    // page, below what a damaged page box could ask for at a high resolution.
    static constexpr UInt64 kMaxBufferBytes = 0xFFFFFFFEull;

    enum PixelFormat { e_rgba = 0, e_bgra = 1, e_rgb = 2, e_bgr = 3, e_gray = 4, e_gray_alpha = 5, e_cmyk = 6 };

    PDFDraw(bool internal_use, double dpi);
    ~PDFDraw();
    PDFDraw(const PDFDraw&) = delete;
    PDFDraw& operator=(const PDFDraw&) = delete;

    // Size-based drawing: the DPI becomes -100 until the next matrix.
    void SetImageSize(Int32 width, Int32 height, bool keep_aspect_ratio, bool size_write_back);
    void SetDPI(double dpi) { m_dpi = dpi; }
    void SetFlip(bool flip) { m_flip = flip; }
    void SetPageBox(Int32 kind) { m_page_box = kind; }
    void SetRotate(Int32 quarter_turns) { m_extra_rotation = ((quarter_turns % 4) + 4) % 4; }
    void SetClipRect(const Rect& rect) { m_clip = rect; }
    void SetMatrix(const Common::Matrix2D& mtx) { m_user_mtx = mtx; }
    void SetMaxSize(UInt32 width, UInt32 height) { m_max_size = std::make_pair(width, height); }
    void SetDrawingArea(const Rect& area) { m_drawing_area = area; }
    void SetOutputOffset(Int32 x, Int32 y) { m_offset_x = x; m_offset_y = y; }
    void SetBackgroundColor(UInt8 red, UInt8 green, UInt8 blue, UInt8 alpha);
    void SetTransparentBackground(bool on) { m_transparent_background = on; }
    void SetCancelFlag(const CancelFlag* flag) { mp_cancel = flag; }

    // The device matrix of the page; also sets the output size and the
    // effective DPI.
    Common::Matrix2D CalcDevMtx(const Page& page);

    // Draws the page into the buffer in the format. False when the page
    // entry declined or reported an error (through the rasterizer's
    // message callback).
    bool DrawPage(const Page& page, Int32 format, bool first_flag, bool layered, bool second_flag);

    // The buffer of the last drawing, its size and geometry.
    const UInt8* GetBuffer() const noexcept { return mp_result; }
    UInt64 GetBufferSize() const noexcept { return m_buffer_size; }
    // Bytes the drawing holds for its buffers between pages.
    UInt64 GetBufferCapacity() const noexcept { return m_capacity + m_output_capacity; }
    Int32 GetWidth() const noexcept { return m_out_width; }
    Int32 GetHeight() const noexcept { return m_out_height; }
    UInt64 GetStride() const noexcept { return m_stride; }
    double GetDPI() const noexcept { return m_dpi; }
    double GetEffectiveDPI() const noexcept { return m_effective_dpi; }
    PDFRasterizer& GetRasterizerAdapter() noexcept { return m_rasterizer; }
    BuiltInRasterizer& GetRasterizer() noexcept { return m_rasterizer.GetRasterizer(); }

    // The buffer for the required size (none for 0, which frees both
    // buffers): the same one while it is no larger than the largest so far.
    UInt8* AllocBuffer();

    // The output buffer in BGRA (stride width x 4), every pixel the
    // background colour: opaque unless the background is transparent and
    // opaque is off; then of the background alpha (all zero for alpha 0),
    // with the colour premultiplied by it when premultiply is on.
    UInt8* FillBackgroundBGRA(bool premultiply, bool opaque);
    // The output buffer in CMYK with alpha (stride width x 5 rounded to a
    // multiple of 4), every pixel the background colour as ink through
    // DeviceRGB (white is no ink) with alpha 255.
    void FillBackgroundCMYK();
    void SetRequiredSize(UInt64 bytes) noexcept { m_required_size = bytes; }

private:
    struct Frame {
        Common::Matrix2D base;  // M0
        double dx = 1, dy = 1;  // drawn area in points, in output axes
    };
    Frame BaseFrame(const Page& page) const;
    Rect DrawnBox(const Page& page) const;
    void AddTranslation(const Page& page, Common::Matrix2D& dev) const;
    Common::Matrix2D CalcDevMtxFromDPI(const Page& page, const Frame& frame, Int32& size_x, Int32& size_y);
    Common::Matrix2D CalcDevMtxFromSize(const Page& page, const Frame& frame, Int32& size_x, Int32& size_y);
    // Stride (rounded up to a multiple of 4) and required size for the
    // output at that many bytes a pixel, then the buffer.
    UInt8* PrepareBuffer(Int32 components);
    UInt8* GrowBuffer();
    // The buffer filled as FillBackgroundBGRA fills it, where it does not
    // hold that background already. Returns the bytes that hold it once the
    // page is packed with its background put back.
    UInt64 FillForDrawing(bool premultiply, bool opaque);
    bool Rasterize(const Page& page, const Common::Matrix2D& dev, Int32 components, bool layered);
    // The drawing in the format: into the second buffer, putting back the
    // background over restore_bytes, when allowed and restore_bytes is not
    // 0; else over itself.
    // ink, when given, holds every pixel the page may have written.
    void ConvertPixels(Int32 format, UInt64 restore_bytes, const RowInk* ink);
    bool PrepareOutput(Int32 format);

    // Buffers of page size up to kMaxKeptBufferBytes grow in a region of
    // their own, keeping the memory of the smaller pages before.
    Common::GrowableRegion m_region{kMaxKeptBufferBytes};
    Common::GrowableRegion m_output_region{kMaxKeptBufferBytes};
    UInt8* mp_buffer = nullptr;  // in m_region or apart
    UInt64 m_buffer_size = 0;
    UInt64 m_capacity = 0;  // bytes allocated at mp_buffer
    const UInt8* mp_result = nullptr;  // mp_buffer or mp_output
    // Bytes of mp_buffer from its start that are all m_clean_pixel.
    UInt64 m_clean_bytes = 0;
    UInt8 m_clean_pixel[4] = {};
    UInt8 m_fill_pixel[4] = {};  // the background of the page being drawn
    // The second buffer: its flags (OutputPixelPack::PackBGRARunRestoring)
    // hold for the format and the background it was last packed with.
    UInt8* mp_output = nullptr;  // in m_output_region or apart
    UInt64 m_output_capacity = 0;
    std::vector<UInt8> m_output_clean;
    // What the rasterizer wrote of a page to be put back, and the chunks of
    // the packing it touches.
    RowInk m_ink;
    std::vector<UInt8> m_touched;
    Int32 m_output_format = -1;
    UInt8 m_output_pixel[4] = {};
    UInt64 m_drawings = 0;
    bool m_flip = true;
    bool m_keep_aspect_ratio = true;
    bool m_size_write_back = false;
    bool m_transparent_background = false;
    UInt8 m_background[4] = {255, 255, 255, 0};
    double m_dpi;
    double m_effective_dpi = 0;
    Int32 m_out_width = 0;
    Int32 m_out_height = 0;
    UInt64 m_stride = 0;
    std::optional<Int32> m_req_width;
    std::optional<Int32> m_req_height;
    std::optional<Common::Matrix2D> m_user_mtx;
    std::optional<Rect> m_clip;
    UInt64 m_required_size = 0;
    Int32 m_page_box = 1;
    Rect m_drawing_area;
    Int32 m_extra_rotation = 0;
    Int32 m_offset_x = 0;
    Int32 m_offset_y = 0;
    std::optional<std::pair<UInt32, UInt32>> m_max_size;
    PDFRasterizer m_rasterizer;
    const CancelFlag* mp_cancel = nullptr;
    bool m_internal_use;
    bool m_disp_list_caching = false;
};

}}  // namespace kzr::PDF
