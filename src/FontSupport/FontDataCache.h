#pragma once
// kzr::FT::FontDataCache: font data kept by name (a file path, or a
// request's cache key) so that a face can be opened again without reading
// its source, bounded by a byte capacity with the least recently used data
// going first.
//
// Each use stamps the data's slot with a clock instead of moving list nodes;
// room is made only when a new buffer would pass the capacity, oldest first.
// A buffer larger than the whole capacity is still taken, alone; a name
// given a larger buffer in place of its own makes room the same way. Names whose
// data has been evicted are stale: they give nothing and are dropped when
// found, or swept when they outnumber the live slots.
//
// Not synchronised: the FreeType library holds it under its own mutex.
#include <map>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "FontSupport/FaceSource.h"

namespace kzr::FT {

class FontDataCache {
public:
    // A capacity of 0 is taken as 1 byte.
    explicit FontDataCache(UInt64 capacity);

    // The data held under the name (marked as used), or null.
    FontDataPtr Get(StringRef name);
    // Holds the buffer under the name, replacing what the name held; a null
    // buffer or an empty name does nothing.
    void Put(StringRef name, const FontDataPtr& buffer);

    UInt64 GetTotal() const noexcept { return m_total; }
    UInt64 GetCapacity() const noexcept { return m_capacity; }
    // Buffers held (each once, however many names it has).
    UInt32 GetBufferCount() const noexcept;
    UInt32 GetNameCount() const noexcept { return static_cast<UInt32>(m_by_name.size()); }

private:
    struct Slot {
        UInt32 stamp = 0;
        UInt32 id = 0;  // 0: free
        FontDataPtr owner;
    };
    struct Entry {
        UInt32 slot = 0;
        UInt32 id = 0;
    };

    bool IsLive(const Entry& e) const noexcept { return e.slot < m_slots.size() && m_slots[e.slot].id == e.id; }
    void Stamp(Slot& slot) noexcept;
    UInt32 NewId() noexcept;
    UInt64 SizeOf(const FontDataPtr& buffer) const noexcept { return buffer ? buffer->GetCapacity() : 0; }
    Entry Insert(const FontDataPtr& buffer);
    // Releases the oldest buffers but `keep` until `bytes` more fit.
    void MakeRoom(UInt64 bytes, UInt32 keep = 0xFFFFFFFF);
    void Release(UInt32 slot);
    void SweepStaleNames();

    UInt32 m_clock = 0;
    UInt32 m_next_id = 0;
    std::vector<Slot> m_slots;
    std::vector<UInt32> m_free_slots;
    std::map<std::string, Entry, std::less<>> m_by_name;
    std::map<const FontData*, Entry> m_by_data;
    UInt64 m_capacity;
    UInt64 m_total = 0;
};

}  // namespace kzr::FT
