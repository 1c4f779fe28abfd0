/*
 * Keeps released group buffers for reuse, together with a record of the box that was written in
 * them, so that a later user can clear that box instead of the whole buffer. GiveBack takes over a
 * buffer and files it by length, Take hands out the closest fit, and Trim drops what KeepsScratch
 * rejects. The pool relies on two invariants: m_layers is sorted by ascending length, and m_bytes
 * is the sum of those lengths.
 */
#include "PDF/Render/PDFAGG/GroupLayerList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "PDF/Render/PDFAGG/CellRasterizer.h"

namespace kzr { namespace PDF {

// False makes ClearGroupLayerDirt wipe the whole buffer, so m_all answers false, while an empty
// box fits anywhere. With stride 100, m_row1 3 and m_col1 40 the box ends at 240: length 240
// passes, 239 does not.
bool GroupLayerDirt::FitsIn(UInt64 length) const noexcept
{
    if (m_all) return false;
    if (m_row1 <= m_row0 || m_col1 <= m_col0) return true;
    if (m_col1 > m_stride || m_stride == 0) return false;
    // The end of the box, (m_row1 - 1) x m_stride + m_col1, at most length,
    // without overflow.
    const UInt64 rows_before = m_row1 - 1;
    // Dividing avoids an overflowing product and ensures that the subtraction below cannot wrap.
    if (rows_before > length / m_stride) return false;
    return m_col1 <= length - rows_before * m_stride;
}

void ClearGroupLayerDirt(UInt8* data, UInt64 length, const GroupLayerDirt& dirt) noexcept
{
    if (!data || length == 0) return;
    if (!dirt.FitsIn(length)) {
        std::memset(data, 0, size_t(length));
        return;
    }
    // FitsIn also accepts empty boxes; they leave here, before a width with m_col1 below m_col0
    // could wrap to a huge count.
    if (dirt.Empty()) return;
    const UInt64 bytes = dirt.m_col1 - dirt.m_col0;
    for (UInt64 r = dirt.m_row0; r < dirt.m_row1; ++r) std::memset(data + r * dirt.m_stride + dirt.m_col0, 0, size_t(bytes));
}

SpareGroupLayer::~SpareGroupLayer() { std::free(mp_data); }

// The caller now owns the buffer and must release it with std::free; the destructor then frees a
// null pointer, which does nothing.
UInt8* SpareGroupLayer::Release() noexcept
{
    UInt8* data = mp_data;
    mp_data = nullptr;
    m_length = 0;
    return data;
}

std::unique_ptr<SpareGroupLayer> TakeReusableLayer(GroupLayerList& list)
{
    const auto it = std::find_if(list.begin(), list.end(), [](const std::unique_ptr<SpareGroupLayer>& layer) {
        return layer && layer->m_reusable && layer->m_length != 0;
    });
    if (it == list.end()) return nullptr;
    std::unique_ptr<SpareGroupLayer> taken = std::move(*it);
    // Erasing the emptied slot keeps the remaining layers in order.
    list.erase(it);
    return taken;
}

// A request for 1000 bytes accepts lengths 1000 to 2001, which limits the waste to about half. The
// buffer is not cleared here.
std::unique_ptr<SpareGroupLayer> GroupLayerPool::Take(UInt64 bytes)
{
    if (bytes == 0) return nullptr;
    // Smallest first: the first that fits is the closest fit.
    for (const auto& layer : m_layers) layer->m_reusable = layer->m_length >= bytes && layer->m_length / 2 <= bytes;
    std::unique_ptr<SpareGroupLayer> taken = TakeReusableLayer(m_layers);
    if (taken) m_bytes -= taken->m_length;
    return taken;
}

// Ownership passes in on every path: the buffer is either kept or freed.
void GroupLayerPool::GiveBack(UInt8* data, UInt64 length, const GroupLayerDirt& dirt) noexcept
{
    if (!data) return;
    if (length == 0 || length > kMaxSpareGroupLayerBytes) {
        std::free(data);
        return;
    }
    std::unique_ptr<SpareGroupLayer> layer(new (std::nothrow) SpareGroupLayer(data, length, dirt.FitsIn(length) ? dirt : GroupLayerDirt{}));
    if (!layer) {
        std::free(data);
        return;
    }
    // The room for every kept layer is taken once, so the insert below
    // cannot allocate.
    try {
        m_layers.reserve(kMaxSpareGroupLayers);
    } catch (const std::bad_alloc&) {
        return;  // the layer frees its buffer
    }
    // Room is made by dropping the smallest buffers: the large ones cost
    // the most to make again.
    while (!m_layers.empty() &&
           (m_layers.size() >= kMaxSpareGroupLayers || m_bytes + length > kMaxSpareGroupBytes)) {
        m_bytes -= m_layers.front()->m_length;
        m_layers.erase(m_layers.begin());
    }
    const auto longer = [](UInt64 n, const std::unique_ptr<SpareGroupLayer>& l) { return n < l->m_length; };
    // A layer of equal length goes behind those already kept, so the older one is dropped first.
    const auto at = std::upper_bound(m_layers.begin(), m_layers.end(), length, longer);
    m_layers.insert(at, std::move(layer));
    m_bytes += length;
}

void GroupLayerPool::Trim(UInt64 requested_bytes) noexcept
{
    // The predicate runs exactly once per layer, so each dropped length is subtracted once, and
    // the survivors stay sorted.
    m_layers.erase(std::remove_if(m_layers.begin(), m_layers.end(),
                                  [&](const std::unique_ptr<SpareGroupLayer>& layer) {
                                      if (KeepsScratch(layer->m_length, requested_bytes)) return false;
                                      m_bytes -= layer->m_length;
                                      return true;
                                  }),
                   m_layers.end());
}

}}  // namespace kzr::PDF
