#pragma once
// Buffers of finished transparency groups, kept by the render context for
// the next group of the page instead of going back to the heap. A page of
// many small groups (one per annotation or per translucent glyph run) then
// allocates a few buffers, not several per group.
//
// The list is bounded: no buffer above kMaxSpareGroupLayerBytes is kept
// (those stay fresh zero pages from the allocator, which a sparse group
// never touches), at most kMaxSpareGroupLayers are kept and their bytes stay
// under kMaxSpareGroupBytes; a buffer that would pass a bound is freed.

#include <memory>
#include <vector>

#include "Common/Types.h"

namespace kzr { namespace PDF {

constexpr UInt64 kMaxSpareGroupLayerBytes = UInt64{16} << 20;
constexpr UInt64 kMaxSpareGroupBytes = UInt64{64} << 20;
constexpr size_t kMaxSpareGroupLayers = 8;

// Where a kept buffer may hold bytes that are not 0: anywhere (m_all), or
// only in bytes [m_col0, m_col1) of rows [m_row0, m_row1) of m_stride bytes
// each (nowhere when that box is empty). A group that knows which of its
// bytes it left set says so, and the next group clears only those.
struct GroupLayerDirt
{
    bool m_all = true;
    UInt64 m_stride = 0;
    UInt64 m_row0 = 0, m_row1 = 0;
    UInt64 m_col0 = 0, m_col1 = 0;

    static GroupLayerDirt Nowhere() noexcept
    {
        GroupLayerDirt d;
        d.m_all = false;
        return d;
    }
    bool Empty() const noexcept { return !m_all && (m_row1 <= m_row0 || m_col1 <= m_col0); }
    // The box lies inside a buffer of length bytes.
    bool FitsIn(UInt64 length) const noexcept;
};

// Zeroes what dirt says may be set in the length bytes from data; all of
// them when it is not known or does not fit.
void ClearGroupLayerDirt(UInt8* data, UInt64 length, const GroupLayerDirt& dirt) noexcept;

// One kept buffer: m_length bytes from the C allocator, freed with it.
struct SpareGroupLayer
{
    SpareGroupLayer(UInt8* data, UInt64 length, const GroupLayerDirt& dirt = {}) noexcept
        : mp_data(data), m_length(length), m_dirt(dirt)
    {
    }
    SpareGroupLayer(const SpareGroupLayer&) = delete;
    SpareGroupLayer& operator=(const SpareGroupLayer&) = delete;
    ~SpareGroupLayer();

    // Hands the buffer over to the caller; the layer is empty afterwards.
    UInt8* Release() noexcept;

    UInt8* mp_data;
    UInt64 m_length;
    // What of the buffer the group that gave it back may have left set.
    GroupLayerDirt m_dirt;
    // May be taken by the next take.
    bool m_reusable = false;
};

using GroupLayerList = std::vector<std::unique_ptr<SpareGroupLayer>>;

// The first layer of the list whose reuse flag is set and whose length is
// not 0, removed from the list (the layers after it keep their order); null
// and the list unchanged when there is none.
std::unique_ptr<SpareGroupLayer> TakeReusableLayer(GroupLayerList& list);

// The kept buffers of one render context, smallest first.
class GroupLayerPool
{
public:
    GroupLayerPool() = default;
    GroupLayerPool(const GroupLayerPool&) = delete;
    GroupLayerPool& operator=(const GroupLayerPool&) = delete;

    // The smallest kept buffer of at least bytes and at most twice that
    // (a much larger one would hold memory the group does not use), out of
    // the pool; null when none fits. Its content is whatever the last
    // group left.
    std::unique_ptr<SpareGroupLayer> Take(UInt64 bytes);
    // Keeps the buffer of length bytes (from the C allocator) for a later
    // take, or frees it when keeping it would pass a bound. Never throws.
    // dirt: where its bytes may not be 0 (a box that does not fit counts as
    // anywhere).
    void GiveBack(UInt8* data, UInt64 length, const GroupLayerDirt& dirt = {}) noexcept;
    // The page's trim of its scratch: a buffer longer than requested_bytes
    // (or than kScratchKeepLimit) is freed, the others stay; 0 frees all.
    void Trim(UInt64 requested_bytes) noexcept;

    size_t Count() const noexcept { return m_layers.size(); }
    UInt64 Bytes() const noexcept { return m_bytes; }
    const GroupLayerList& Layers() const noexcept { return m_layers; }

private:
    GroupLayerList m_layers;
    UInt64 m_bytes = 0;
};

}}  // namespace kzr::PDF
