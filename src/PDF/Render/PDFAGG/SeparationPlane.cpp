#include "PDF/Render/PDFAGG/SeparationPlane.h"

#include <algorithm>

#include "Common/Exception.h"
#include "PDF/Render/PDFAGG/RasterMath.h"

namespace kzr { namespace PDF {

void SeparationPlane::Resize(UInt32 w, UInt32 h)
{
    const UInt64 bytes = UInt64(w) * h;
    if (bytes > kMaxPlaneBytes)
        KZR_THROW(StorageCapacityException, "HaveEnoughBytes(new_cap, tItemMover::kItemBytes)",
                  "required buffer exceeds maximum size");
    data.assign(static_cast<size_t>(bytes), 0);
    width = w;
    height = h;
}

SeparationPlane* PlaneList::Append(std::unique_ptr<SeparationPlane> plane)
{
    m_planes.push_back(std::move(plane));
    return m_planes.back().get();
}

Int32 PlaneList::IndexOfName(const std::string& name) const
{
    for (size_t i = 0; i < m_planes.size(); ++i)
        if (m_planes[i] && m_planes[i]->name == name) return static_cast<Int32>(i);
    return -1;
}

void PlaneList::KnockOut(Int32 x, Int32 y, Int32 w, Int32 h, const UInt8* coverage, Int64 coverage_stride)
{
    if (!coverage) return;
    for (const std::unique_ptr<SeparationPlane>& plane : m_planes) {
        if (!plane || !plane->HasPixels() || plane->ByteCount() < UInt64(plane->width) * plane->height) continue;
        const Int64 x0 = std::max<Int64>(x, 0), y0 = std::max<Int64>(y, 0);
        const Int64 cols = std::min<Int64>(Int64(x) + w, plane->width) - x0;
        const Int64 rows = std::min<Int64>(Int64(y) + h, plane->height) - y0;
        if (cols < 1 || rows < 1) continue;
        for (Int64 j = 0; j < rows; ++j) {
            UInt8* p = plane->data.data() + (y0 + j) * Int64(plane->width) + x0;
            const UInt8* c = coverage + j * coverage_stride;
            for (Int64 k = 0; k < cols; ++k) p[k] = static_cast<UInt8>(Rast::Div255(p[k] * (255u - c[k])));
        }
    }
}

}}  // namespace kzr::PDF
