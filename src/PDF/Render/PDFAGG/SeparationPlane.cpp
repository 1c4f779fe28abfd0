/*
 * Sizes the byte grids of separation planes and keeps the list that owns them. A grid is replaced
 * as a whole, and width, height and data change together, so row x width + column stays a valid
 * address. The list hands out raw pointers that live only as long as their plane; taking a plane
 * out passes ownership to the caller and shifts the later indices.
 */
#include "PDF/Render/PDFAGG/SeparationPlane.h"

#include <algorithm>

#include "Common/Exception.h"
#include "PDF/Render/PDFAGG/RasterMath.h"

namespace kzr { namespace PDF {

void SeparationPlane::Resize(UInt32 w, UInt32 h)
{
    // The product is taken in 64 bits and checked before anything changes, so a refused size
    // leaves the plane as it was.
    const UInt64 bytes = UInt64(w) * h;
    if (bytes > kMaxPlaneBytes)
        KZR_THROW(StorageCapacityException, "HaveEnoughBytes(new_cap, tItemMover::kItemBytes)",
                  "required buffer exceeds maximum size");
    data.assign(static_cast<size_t>(bytes), 0);
    width = w;
    height = h;
}

void SeparationPlane::ResizeAt(UInt32 w, UInt32 h, Int32 x, Int32 y)
{
    if (w == width && h == height) return;
    const UInt64 bytes = UInt64(w) * h;
    if (bytes > kMaxPlaneBytes)
        KZR_THROW(StorageCapacityException, "HaveEnoughBytes(new_cap, tItemMover::kItemBytes)",
                  "required buffer exceeds maximum size");
    std::vector<UInt8> grid(static_cast<size_t>(bytes), 0);
    const Int64 old_w = width, old_h = HasPixels() ? height : 0;
    const Int64 x0 = std::max<Int64>(x, 0), y0 = std::max<Int64>(y, 0);
    // The old grid's rectangle in new coordinates, cut to the new grid. Example: 10 columns moved
    // to x = -3 in a width of 5 give x0 = 0 and x1 = 5, and the copy below starts at old column 0
    // - (-3) = 3.
    const Int64 x1 = std::min<Int64>(Int64(x) + old_w, w), y1 = std::min<Int64>(Int64(y) + old_h, h);
    if (x1 > x0 && data.size() >= UInt64(old_w * old_h)) {
        for (Int64 j = y0; j < y1; ++j)
            std::copy_n(data.data() + (j - y) * old_w + (x0 - x), size_t(x1 - x0), grid.data() + j * Int64(w) + x0);
    }
    data.swap(grid);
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

Int32 PlaneList::FindByName(const SeparationPlane& plane) const
{
    if (plane.name.empty() || !plane.HasPixels()) return -1;
    return IndexOfName(plane.name);
}

std::unique_ptr<SeparationPlane> PlaneList::TakeAllPlane()
{
    for (UInt32 i = 0; i < Count(); ++i)
        if (m_planes[i] && m_planes[i]->is_all && m_planes[i]->HasPixels()) return Take(i);
    return nullptr;
}

std::unique_ptr<SeparationPlane> PlaneList::Take(UInt32 i)
{
    // i must be below Count(). The pointer is moved out first, so erase destroys only an empty
    // slot.
    std::unique_ptr<SeparationPlane> plane = std::move(m_planes[i]);
    m_planes.erase(m_planes.begin() + i);
    return plane;
}

void PlaneList::KnockOut(Int32 x, Int32 y, Int32 w, Int32 h, const UInt8* coverage, Int64 coverage_stride)
{
    if (!coverage) return;
    for (const std::unique_ptr<SeparationPlane>& plane : m_planes) {
        // A plane whose data is shorter than its size claims is passed over, as the row addressing
        // below would run past its end.
        if (!plane || !plane->HasPixels() || plane->ByteCount() < UInt64(plane->width) * plane->height) continue;
        const Int64 x0 = std::max<Int64>(x, 0), y0 = std::max<Int64>(y, 0);
        const Int64 cols = std::min<Int64>(Int64(x) + w, plane->width) - x0;
        const Int64 rows = std::min<Int64>(Int64(y) + h, plane->height) - y0;
        if (cols < 1 || rows < 1) continue;
        for (Int64 j = 0; j < rows; ++j) {
            UInt8* p = plane->data.data() + (y0 + j) * Int64(plane->width) + x0;
            const UInt8* c = coverage + j * coverage_stride;
            // Coverage 255 clears the byte to 0, no colorant; coverage 0 leaves it unchanged.
            for (Int64 k = 0; k < cols; ++k) p[k] = static_cast<UInt8>(Rast::Div255(p[k] * (255u - c[k])));
        }
    }
}

}}  // namespace kzr::PDF
