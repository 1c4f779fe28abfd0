#include "PDF/Render/PDFAGG/SeparationPlane.h"

#include "Common/Exception.h"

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

}}  // namespace kzr::PDF
