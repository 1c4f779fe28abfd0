#include "PDF/Render/PDFDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>


#include "Common/Exception.h"
#include "Common/HugePages.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/DispCache/DispCache.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Render/OutputPixelPack.h"
#include "PDF/Render/RenderLimits.h"
#include "SDF/Obj.h"

namespace kzr { namespace PDF {

namespace {

constexpr const char* kDrawSource = "PDF/PDFDraw";

bool HasArea(const Rect& r) { return r.Width() * r.Height() != 0; }

Rect TransformedBox(Rect r, const Common::Matrix2D& m)
{
    m.Mult(r.x1, r.y1);
    m.Mult(r.x2, r.y2);
    r.Normalize();
    return r;
}

// A pixel count of the output: floor of a double into 1 .. INT32_MAX, or 0
// when it is not a positive number that fits.
Int32 PixelCount(double v)
{
    v = std::floor(v);
    if (!(v > 0)) return 0;
    if (v > double(std::numeric_limits<Int32>::max())) return 0;
    return Int32(v);
}

// Buffers of a few megabytes and more are backed by huge pages: the fill,
// the drawing and the packing each sweep the whole buffer. Up to what is
// kept between pages they grow in the region, in place.
constexpr UInt64 kHugeBufferBytes = 2 * Common::kHugePageBytes;
// Smaller buffers take their regions too from these sizes on, so that the
// larger pages after them grow them in place, memory and flags kept,
// instead of allocating them anew: from half a megabyte the drawing buffer
// (its small pages take longer to fault in than one huge page takes to
// clear), from a quarter the second buffer, which only a drawing of more
// than one page makes.
constexpr UInt64 kRegionDrawingBytes = UInt64(512) << 10;
constexpr UInt64 kRegionOutputBytes = UInt64(256) << 10;

// used: the bytes of it that are written.
UInt8* AllocateOutput(UInt64 bytes, Common::GrowableRegion& region, UInt64 region_from, UInt64 used)
{
    if (bytes >= region_from && bytes <= kMaxKeptBufferBytes)
        return region.Grow(std::size_t(bytes), std::size_t(used));
    if (bytes >= kHugeBufferBytes)
        return static_cast<UInt8*>(Common::AllocateHugePageBacked(std::size_t(bytes)));
    const UInt64 rounded = (bytes + 15) & ~UInt64(15);
    return static_cast<UInt8*>(std::aligned_alloc(16, std::size_t(rounded)));
}

// Gives back a buffer made by AllocateOutput; the region keeps nothing then.
void ReleaseOutput(UInt8*& buffer, Common::GrowableRegion& region) noexcept
{
    if (buffer != region.Data()) std::free(buffer);
    region.Release();
    buffer = nullptr;
}

// A buffer in its region grows in place, keeping its bytes, when the
// larger size is kept too.
bool GrowsInPlace(const UInt8* buffer, const Common::GrowableRegion& region, UInt64 bytes) noexcept
{
    return buffer && buffer == region.Data() && bytes <= kMaxKeptBufferBytes;
}

}  // namespace

PDFDraw::PDFDraw(bool internal_use, double dpi)
    : m_dpi(dpi), m_rasterizer(internal_use, PDFRasterizer::e_builtin), m_internal_use(internal_use)
{
    m_rasterizer.GetRasterizer().SetCaching(true);
    // Drawings of the toolkit itself read content directly; the others read
    // through the display-list cache.
    m_disp_list_caching = !internal_use;
    if (m_disp_list_caching) m_rasterizer.SetDispListCaching(true);
}

PDFDraw::~PDFDraw()
{
    ReleaseOutput(mp_buffer, m_region);
    ReleaseOutput(mp_output, m_output_region);
}

void PDFDraw::SetImageSize(Int32 width, Int32 height, bool keep_aspect_ratio, bool size_write_back)
{
    m_dpi = -100;
    m_req_width = width;
    m_req_height = height;
    m_keep_aspect_ratio = keep_aspect_ratio;
    m_size_write_back = size_write_back;
    m_out_width = m_out_height = 0;
}

void PDFDraw::SetBackgroundColor(UInt8 red, UInt8 green, UInt8 blue, UInt8 alpha)
{
    m_background[0] = red;
    m_background[1] = green;
    m_background[2] = blue;
    m_background[3] = alpha;
}

Rect PDFDraw::DrawnBox(const Page& page) const
{
    if (HasArea(m_drawing_area)) return m_drawing_area;
    Rect box = page.GetBox(m_page_box);
    box.Normalize();
    return box;
}

PDFDraw::Frame PDFDraw::BaseFrame(const Page& page) const
{
    Frame f;
    const Rect box = DrawnBox(page);
    const int rotation = page.GetRotation();
    f.base = m_user_mtx ? *m_user_mtx : Page::GetRotationMatrix(rotation, m_flip, box, m_extra_rotation);
    Rect r = box;
    if (m_clip) {
        Rect clip = *m_clip;
        Rect::IntersectRect(r, box, clip);
    }
    r = TransformedBox(r, Page::GetRotationMatrix(rotation, false, box, 0));
    const double w = std::max(r.Width(), 1.0);
    const double h = std::max(r.Height(), 1.0);
    if (m_extra_rotation == 1 || m_extra_rotation == 3) {
        f.dx = h;
        f.dy = w;
    } else {
        f.dx = w;
        f.dy = h;
    }
    return f;
}

void PDFDraw::AddTranslation(const Page& page, Common::Matrix2D& dev) const
{
    const Rect area = DrawnBox(page);
    Rect clipped = area;
    if (m_clip) {
        Rect clip = *m_clip;
        Rect::IntersectRect(clipped, area, clip);
    }
    const Rect a = TransformedBox(area, dev);
    const Rect c = TransformedBox(clipped, dev);
    dev.h += a.x1 - c.x1 - m_offset_x;
    dev.v += a.y1 - c.y1 - m_offset_y;
}

Common::Matrix2D PDFDraw::CalcDevMtxFromDPI(const Page& page, const Frame& frame, Int32& size_x, Int32& size_y)
{
    if (!(m_dpi > 0)) Common::ReportText({"dpi>0", 455, kDrawSource, "CalcDevMtxFromDPI"}, "DPI must be larger than 0.");
    const double s = m_dpi / 72.0;
    size_x = PixelCount(frame.dx * s);
    size_y = PixelCount(frame.dy * s);
    if (size_x <= 0 || size_y <= 0)
        Common::ReportText({"target_size.x>0 && target_size.y>0", 466, kDrawSource, "CalcDevMtxFromDPI"},
                           "Bad image dimensions");
    Common::Matrix2D dev = Common::Matrix2D(s, 0, 0, s, 0, 0) * frame.base;
    AddTranslation(page, dev);
    return dev;
}

Common::Matrix2D PDFDraw::CalcDevMtxFromSize(const Page& page, const Frame& frame, Int32& size_x, Int32& size_y)
{
    double sx = double(size_x) / frame.dx;
    double sy = double(size_y) / frame.dy;
    if (!(!m_keep_aspect_ratio && size_x != 0 && size_y != 0)) {
        if ((sy != 0 && sx > sy) || sx == 0) {
            const Int32 nx = std::max<Int32>(1, PixelCount(sy * frame.dx));
            sx = nx / frame.dx;
            if (m_size_write_back || size_x == 0) size_x = nx;
        } else {
            const Int32 ny = std::max<Int32>(1, PixelCount(sx * frame.dy));
            sy = ny / frame.dy;
            if (m_size_write_back || size_y == 0) size_y = ny;
        }
    }
    const double ox = (size_x - frame.dx * sx) * 0.5;
    const double oy = (size_y - frame.dy * sy) * 0.5;
    m_dpi = std::max(72 * sx, 72 * sy);
    Common::Matrix2D dev = Common::Matrix2D(sx, 0, 0, sy, ox, oy) * frame.base;
    AddTranslation(page, dev);
    return dev;
}

Common::Matrix2D PDFDraw::CalcDevMtx(const Page& page)
{
    if (!page.GetSDFObj()) Common::ReportText({"page.GetSDFObj()", 356, kDrawSource, "CalcDevMtx"}, "Page was not specified.");
    Common::Matrix2D result;
    m_out_width = m_out_height = 0;
    Int32 size_x = 0, size_y = 0;
    const Frame frame = BaseFrame(page);
    if (m_req_width || m_req_height) {
        size_x = m_req_width ? *m_req_width : 0;
        size_y = m_req_width ? (m_req_height ? *m_req_height : 0) : *m_req_height;
        result = CalcDevMtxFromSize(page, frame, size_x, size_y);
        if (m_user_mtx) result = *m_user_mtx;
    } else {
        result = CalcDevMtxFromDPI(page, frame, size_x, size_y);
    }
    m_out_width = size_x;
    m_out_height = size_y;
    if (m_max_size) {
        m_out_width = Int32(std::min<Int64>(m_out_width, m_max_size->first));
        m_out_height = Int32(std::min<Int64>(m_out_height, m_max_size->second));
    }
    m_effective_dpi = m_dpi;
    return result;
}

UInt8* PDFDraw::AllocBuffer()
{
    // The caller may write anything into it.
    UInt8* const buffer = GrowBuffer();
    m_clean_bytes = 0;
    return buffer;
}

UInt8* PDFDraw::GrowBuffer()
{
    mp_result = nullptr;
    if (m_required_size == 0) {
        ReleaseOutput(mp_buffer, m_region);
        m_buffer_size = m_capacity = 0;
        m_clean_bytes = 0;
        ReleaseOutput(mp_output, m_output_region);
        m_output_capacity = 0;
        m_output_clean.clear();
        return nullptr;
    }
    // The largest buffer so far is kept: pages of other sizes reuse it
    // instead of faulting in fresh memory. PrepareBuffer bounds the size;
    // one above the bound of what is kept is not held for smaller pages.
    const bool shrink = m_capacity > kMaxKeptBufferBytes && m_required_size < m_capacity;
    if (m_required_size > m_capacity || shrink) {
        if (GrowsInPlace(mp_buffer, m_region, m_required_size)) {
            // The bytes kept hold the background as they did.
            if (!m_region.Grow(std::size_t(m_required_size))) ReleaseOutput(mp_buffer, m_region);
        } else {
            ReleaseOutput(mp_buffer, m_region);
            m_clean_bytes = 0;
            mp_buffer = AllocateOutput(m_required_size, m_region, kRegionDrawingBytes, m_required_size);
        }
        if (!mp_buffer) {
            m_buffer_size = m_capacity = 0;
            m_clean_bytes = 0;
            Common::ReportText({"_buf", 1280, kDrawSource, "AllocBuffer"}, "unable to allocate render buffer");
        }
        m_capacity = m_required_size;
    }
    m_buffer_size = m_required_size;
    mp_result = mp_buffer;
    return mp_buffer;
}

UInt8* PDFDraw::PrepareBuffer(Int32 components)
{
    // The page entry rounds the stride up to 4 bytes as well: both must
    // agree on where the rows of the buffer start.
    const UInt64 stride = (UInt64(std::max<Int32>(m_out_width, 0)) * UInt64(components) + 3) & ~UInt64(3);
    const UInt64 required = stride * UInt64(std::max<Int32>(m_out_height, 0));
    // Both factors are below 2^31 and components at most 5: no wrap.
    if (required > kMaxBufferBytes || stride > UInt64(std::numeric_limits<Int32>::max()))
        Common::ReportText({"required_size <= kMaxBufferBytes", __LINE__, kDrawSource, "PrepareBuffer"},
                           "Requested output dimensions too high.");
    m_stride = stride;
    m_required_size = required;
    return GrowBuffer();
}

UInt64 PDFDraw::FillForDrawing(bool premultiply, bool opaque)
{
    PrepareBuffer(4);
    UInt8 pixel[4] = {m_background[2], m_background[1], m_background[0], 255};
    if (m_transparent_background && !opaque) {
        const unsigned a = m_background[3];
        if (a == 0) {
            pixel[0] = pixel[1] = pixel[2] = 0;
        } else if (premultiply) {
            for (int i = 0; i < 3; ++i) {
                const unsigned t = pixel[i] * a + 128;
                pixel[i] = UInt8((t + t / 256) / 256);
            }
        }
        pixel[3] = UInt8(a);
    }
    std::memcpy(m_fill_pixel, pixel, 4);
    if (!mp_buffer) return 0;
    if (std::memcmp(pixel, m_clean_pixel, 4) != 0) m_clean_bytes = 0;
    const UInt64 start = std::min(m_clean_bytes, m_required_size);
    OutputPixelPack::FillPixels(mp_buffer + start, (m_required_size - start) / 4, pixel);
    std::memcpy(m_clean_pixel, pixel, 4);
    const UInt64 restore = std::max(m_clean_bytes, m_required_size);
    // Until the background is put back, the drawing may change any byte.
    m_clean_bytes = 0;
    return restore;
}

UInt8* PDFDraw::FillBackgroundBGRA(bool premultiply, bool opaque)
{
    FillForDrawing(premultiply, opaque);
    return mp_buffer;
}

void PDFDraw::FillBackgroundCMYK()
{
    PrepareBuffer(5);
    m_clean_bytes = 0;
    UInt8 pixel[5] = {0, 0, 0, 0, 255};
    if (!(m_background[0] == 255 && m_background[1] == 255 && m_background[2] == 255)) {
        const UInt8 rgb[3] = {m_background[0], m_background[1], m_background[2]};
        ColorSpace::CreateDeviceRGB().Convert2CMYK(rgb, 3, pixel);
    }
    const UInt64 w = UInt64(std::max<Int32>(m_out_width, 0));
    for (UInt64 y = 0; y < UInt64(std::max<Int32>(m_out_height, 0)); ++y) {
        UInt8* row = mp_buffer + y * m_stride;
        for (UInt64 x = 0; x < w; ++x) std::memcpy(row + x * 5, pixel, 5);
    }
}

bool PDFDraw::Rasterize(const Page& page, const Common::Matrix2D& dev, Int32 components, bool layered)
{
    const Rect* region = m_clip ? &*m_clip : nullptr;
    // Sticky notes and no-zoom annotations keep their size in points.
    m_rasterizer.GetRasterizer().SetAnnotationIconScale(m_effective_dpi / 72.0);
    return m_rasterizer.Rasterize(page, mp_buffer, m_out_width, m_out_height, Int32(m_stride), components, layered,
                                  dev, region, nullptr, mp_cancel, nullptr);
}

bool PDFDraw::PrepareOutput(Int32 format)
{
    if (m_required_size > kMaxKeptBufferBytes || !mp_buffer) return false;
    // The second buffer is as large as the first, so that GetBufferSize()
    // holds for either; the packing writes only its first part, which its
    // region backs with huge pages (the rows are not padded).
    const UInt64 packed = m_required_size / 4 * UInt64(OutputPixelPack::PackedPixelBytes(format));
    if (m_required_size > m_output_capacity) {
        const std::size_t chunks = std::size_t((m_required_size / 4 + OutputPixelPack::kRestoreChunkPixels - 1) /
                                               OutputPixelPack::kRestoreChunkPixels);
        if (GrowsInPlace(mp_output, m_output_region, m_required_size)) {
            // The flags of the part kept hold for its bytes still.
            if (!m_output_region.Grow(std::size_t(m_required_size), std::size_t(packed)))
                ReleaseOutput(mp_output, m_output_region);
            m_output_clean.resize(chunks, 0);
        } else {
            ReleaseOutput(mp_output, m_output_region);
            m_output_clean.assign(chunks, 0);
            mp_output = AllocateOutput(m_required_size, m_output_region, kRegionOutputBytes, packed);
        }
        m_output_capacity = m_required_size;
    } else if (mp_output && mp_output == m_output_region.Data() &&
               !m_output_region.Grow(std::size_t(m_output_capacity), std::size_t(packed))) {
        // A format of more bytes a pixel than before uses more of it.
        ReleaseOutput(mp_output, m_output_region);
    }
    if (!mp_output) {
        m_output_capacity = 0;
        m_output_clean.clear();
        return false;
    }
    if (format != m_output_format || std::memcmp(m_output_pixel, m_fill_pixel, 4) != 0) {
        std::fill(m_output_clean.begin(), m_output_clean.end(), UInt8(0));
        m_output_format = format;
        std::memcpy(m_output_pixel, m_fill_pixel, 4);
    }
    return true;
}

void PDFDraw::ConvertPixels(Int32 format, UInt64 restore_bytes, const RowInk* ink)
{
    if (mp_cancel && *mp_cancel) return;
    const int n = OutputPixelPack::PackedPixelBytes(format);
    if (n == 0) return;
    const UInt64 w = UInt64(m_out_width);
    const UInt64 h = UInt64(m_out_height);
    const UInt64 out_stride = w * UInt64(n);
    // Rows of four bytes a pixel have no padding: the page is one run.
    if (restore_bytes != 0 && m_stride == w * 4 && PrepareOutput(format)) {
        // The chunks of the rows' touched columns; the others still hold
        // the background the page was drawn over.
        const UInt8* touched = nullptr;
        if (ink && UInt64(ink->Width()) == w && UInt64(ink->Height()) == h) {
            constexpr UInt64 K = OutputPixelPack::kRestoreChunkPixels;
            m_touched.assign(std::size_t((w * h + K - 1) / K), UInt8(0));
            for (Int32 y = 0; y < ink->Height(); ++y) {
                Int32 x0, x1;
                ink->RowSpan(y, x0, x1);
                if (x0 >= x1) continue;
                const UInt64 first = (UInt64(y) * w + UInt64(x0)) / K;
                const UInt64 last = (UInt64(y) * w + UInt64(x1) - 1) / K;
                std::fill(m_touched.begin() + std::ptrdiff_t(first), m_touched.begin() + std::ptrdiff_t(last + 1),
                          UInt8(1));
            }
            touched = m_touched.data();
        }
        OutputPixelPack::PackBGRARunRestoring(mp_buffer, mp_output, w * h, format, m_fill_pixel,
                                              m_output_clean.data(), touched);
        m_clean_bytes = restore_bytes;
        mp_result = mp_output;
        m_stride = out_stride;
        m_required_size = out_stride * h;
        return;
    }
    // In place: an output row never reaches past its input row. Rows
    // without padding are one run of pixels.
    UInt8* const buffer = mp_buffer;
    const UInt64 in_stride = m_stride;
    const bool one_run = in_stride == w * 4;
    const UInt64 rows = one_run ? (h > 0 ? 1 : 0) : h;
    const UInt64 run = one_run ? w * h : w;
    for (UInt64 y = 0; y < rows; ++y)
        OutputPixelPack::PackBGRARun(buffer + y * in_stride, buffer + y * out_stride, run, format);
    m_stride = out_stride;
    m_required_size = out_stride * h;
}

bool PDFDraw::DrawPage(const Page& page, Int32 format, bool first_flag, bool layered, bool second_flag)
{
    // The cache keeps the lists of the pages near this one longest.
    DispCache* cache = nullptr;
    if (m_disp_list_caching && page.GetSDFObj()) {
        if (SDF::SDFDoc* doc = page.GetSDFObj()->GetDoc()) {
            cache = EnsureDispCache(*doc);
            if (cache) cache->SetCurrentPage(PDFDoc::GetPageNumber(page));
        }
    }
    // The page's list job starts before the buffer is filled: its thread's
    // start and first records then overlap the fill instead of being waited
    // for when the drawing opens the list. Only where the drawing opens it
    // anyway (no clip rectangle, a format that is drawn); the hold goes
    // before the drawing, which may abandon the job at its end.
    struct EarlyJob {
        DispCache* cache = nullptr;
        DispView* view = nullptr;
        const void* reader = nullptr;
        void Release() noexcept
        {
            if (!view) return;
            try {
                cache->ReleaseReader(reader, view);
            } catch (...) {
                // The drawing's own reader releases the list as before.
            }
            view = nullptr;
        }
        ~EarlyJob() { Release(); }
    } early;
    if (cache && !m_clip && format >= e_rgba && format <= e_cmyk) {
        // What GetView throws leaves the drawing as it would from its reader.
        early.cache = cache;
        early.reader = this;
        early.view = cache->GetView(page.GetSDFObj(), this);
    }
    const Common::Matrix2D dev = CalcDevMtx(page);
    UInt8 alpha = 255;
    if (m_transparent_background && (format == e_rgba || format == e_bgra || format == e_gray_alpha) && !second_flag)
        alpha = m_background[3];
    m_rasterizer.GetRasterizer().SetBackgroundColor(m_background[0], m_background[1], m_background[2], alpha);
    bool drawn = false;
    const bool later_page = m_drawings > 0;
    ++m_drawings;
    switch (format) {
        case e_rgba:
        case e_bgra:
        case e_gray_alpha:
        case e_rgb:
        case e_bgr:
        case e_gray: {
            // The formats without alpha are drawn opaque, never layered.
            const bool alpha_kept = format == e_rgba || format == e_bgra || format == e_gray_alpha;
            const UInt64 restore = FillForDrawing(first_flag, alpha_kept ? second_flag : true);
            early.Release();
            // A page packed with the background put back records what it
            // writes; a page that failed is read whole.
            const bool record = later_page && format != e_bgra;
            if (record) m_ink.Reset(m_out_width, m_out_height);
            {
                struct InkScope {
                    BuiltInRasterizer& rasterizer;
                    ~InkScope() { rasterizer.SetPageInk(nullptr); }
                } scope{m_rasterizer.GetRasterizer()};
                scope.rasterizer.SetPageInk(record ? &m_ink : nullptr);
                drawn = Rasterize(page, dev, 4, alpha_kept && layered);
            }
            // BGRA hands out the drawing buffer itself.
            if (format != e_bgra)
                ConvertPixels(format, later_page ? restore : 0, record && drawn && m_ink.Usable() ? &m_ink : nullptr);
            break;
        }
        case e_cmyk: {
            FillBackgroundCMYK();
            early.Release();
            drawn = Rasterize(page, dev, 5, false);
            if (mp_cancel && *mp_cancel) break;
            const UInt64 w = UInt64(m_out_width);
            for (UInt64 y = 0; y < UInt64(m_out_height); ++y) {
                const UInt8* in = mp_buffer + y * m_stride;
                UInt8* out = mp_buffer + y * w * 4;
                for (UInt64 x = 0; x < w; ++x) std::memmove(out + x * 4, in + x * 5, 4);
            }
            m_stride = w * 4;
            m_required_size = m_stride * UInt64(m_out_height);
            break;
        }
        default: break;
    }
    return drawn;
}

}}  // namespace kzr::PDF
