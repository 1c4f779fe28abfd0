/*
 * Pairs one element reader with one built-in rasterizer and passes each page on to RasterizePage
 * with both. Switching display list caching replaces only the reader, so the rasterizer's settings
 * and object map outlast it. Tracking edits that map under the rasterizer's settings mutex, which
 * is held for the whole lookup and change.
 */
#include "PDF/Render/PDFRasterizer.h"

#include <cstdlib>
#include <mutex>

#include "Common/Exception.h"
#include "PDF/DispCache/HybridReader.h"
#include "PDF/Page.h"
#include "SDF/Obj.h"

namespace kzr { namespace PDF {

PDFRasterizer::PDFRasterizer(bool internal_use, Int32 type)
    : m_internal_use(internal_use), mp_reader(new ElementReader())
{
    if (type == e_gdiplus) {
        mp_reader.reset();
        Common::ReportText({"false", 27, "PDF/PDFRasterizer", "PDFRasterizer"},
                           "GDI+ rasterizer is not supported on this platform.");
    }
    mp_rasterizer.reset(new BuiltInRasterizer());
}

void PDFRasterizer::SetDispListCaching(bool on)
{
    if (on) {
        mp_reader.reset(new HybridReader());
    } else {
        mp_reader.reset(new ElementReader());
    }
}

void PDFRasterizer::TrackObject(SDF::Obj* obj)
{
    if (!obj) return;
    SDF::SDFDoc* doc = obj->GetDoc();
    if (!doc) return;
    std::lock_guard<std::mutex> lock(mp_rasterizer->GetSettingsMutex());
    // An entry of another kind for the same object is overwritten here, whereas UntrackObject
    // removes kind 3 alone.
    mp_rasterizer->GetObjectMap()[obj] = std::make_pair(doc, Int32(3));
}

void PDFRasterizer::UntrackObject(SDF::Obj* obj)
{
    std::lock_guard<std::mutex> lock(mp_rasterizer->GetSettingsMutex());
    auto& map = mp_rasterizer->GetObjectMap();
    auto it = map.find(obj);
    if (it != map.end() && it->second.second == 3) map.erase(it);
}

bool PDFRasterizer::Rasterize(const Page& page, UInt8* buffer, Int32 width, Int32 height, Int32 stride,
                              Int32 components, bool layered, const Common::Matrix2D& device_mtx, const Rect* region,
                              SDF::Obj* annot_source, const CancelFlag* cancel, const OutputSubRect* sub_rect)
{
    Common::Matrix2D mtx = device_mtx;
    if (stride < 0) {
        mtx.Scale(1, -1);
        mtx.PostTranslate(0, -double(height));
        // INT32_MIN has no positive counterpart in 32 bits, so INT32_MAX takes its place;
        // RasterizePage then rounds it up to 2147483648, the exact magnitude.
        stride = stride == INT32_MIN ? INT32_MAX : -stride;
    }
    return mp_rasterizer->RasterizePage(*mp_reader, page, nullptr, -1, buffer, width, height, stride, components,
                                        layered, mtx, region, annot_source, cancel, sub_rect, false);
}

}}  // namespace kzr::PDF
