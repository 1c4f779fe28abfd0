#pragma once
// A CMap read from a CMap program: a predefined CMap of the built-in
// resource document (made from its name and its program), or a CMap stream
// embedded in a document.
//
// The reader keeps what the look-ups need: the bfchar, bfrange, cidchar and
// cidrange sections, usecmap, /WMode and /CMapName. Code space ranges, notdef
// sections and /CIDSystemInfo are read and skipped: a string is cut into
// codes by the mappings themselves (the shortest leading sequence of one to
// four bytes that has a mapping).
//
// Trust: the program is untrusted. It is validated while it is read; the
// finished maps are consistent, so the look-ups need no further checks. At
// most kCMapMaxMappings map entries are kept, and usecmap and /UseCMap
// chains end at kCMapMaxUseDepth (PDF/Font/FontLimits.h). Failures throw
// kzr::Common::Exception with the function "ParseCMap" and a message that
// begins with "Invalid CMap" or is "Bad CMap"; the tokenizer's own errors
// pass through.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/SlabPool.h"
#include "Filters/Filter.h"
#include "PDF/Font/CMap.h"

namespace kzr::PDF::Fnt {

class CMapStmParser;

class CMapStm : public CMap {
public:
    // A mapping value: one CID, or the UTF-16 units of a destination.
    using Value = std::vector<Int32>;
    // What the reader keeps per code length to merge a range with the one
    // stored last at that length.
    struct RangeRecord {
        bool m_set = false;
        UInt32 m_start = 0;
        Value m_value;
        UInt32 m_end = 0;
    };

    // Reads and parses the CMap program from `program` (taken); a predefined
    // CMap: the name is `name`, a name ending in "-V" makes it vertical.
    CMapStm(const char* name, Filters::FilterPtr program);
    // Reads the CMap stream `stm` (not owned; it must outlive the CMap),
    // with the parent its dictionary names under /UseCMap.
    explicit CMapStm(SDF::Obj* stm);
    ~CMapStm() override;

    Int32 ReadCode(const UInt8* bytes, Int32 n, UInt32& code, Int32& cid) const override;
    Int32 CodeToCID(UInt32 code) const override;
    bool CodeToUnicode(UInt32 code, UInt16* units, Int32 cap, Int32& count) const override;
    SDF::Obj* GetSDFObj() const override { return mp_stm; }
    // The resource key of a predefined CMap, or the first /CMapName the
    // program defines; empty when neither.
    std::string GetName() const override { return m_name; }
    // A /WMode entry of the stream dictionary decides over the program.
    bool IsHorizontalMode() const override;
    bool IsOneByte() const override { return m_one_byte; }

    // Storage of the reader --------------------------------------------------

    // Code lengths are 1 to 4; codes are their bytes read big-endian.
    // A single mapping; the first mapping of a code wins.
    void AddSingle(Int32 len, UInt32 code, const Value& value);
    // A range [lo, hi] stored as a start entry and an end marker, merged with
    // the last range of its length recorded in `last`.
    void AddRange(Int32 len, UInt32 lo, const Value& value, UInt32 hi, RangeRecord& last);
    // The value of `code` at one length: false when it is not mapped there.
    bool FindAt(Int32 len, UInt32 code, Value& out) const;
    bool FindInRanges(Int32 len, UInt32 code, Value& out) const;

    // Installs the parent named by usecmap or /UseCMap (may be empty).
    void SetUseCMap(std::unique_ptr<CMap> parent);
    void SetVertical() noexcept { m_horizontal = false; }
    void SetMultiByte() noexcept { m_one_byte = false; }
    void SetNameIfEmpty(const char* name);
    // Map entries held, over all lengths.
    UInt32 GetEntryCount() const noexcept { return m_entry_count; }

private:
    // Small: most embedded CMaps hold a few dozen mappings.
    static constexpr UInt32 kNodeSlabBytes = 4096;
    // The values live one after the other in m_values: a predefined CMap
    // holds tens of thousands of mappings, most of one element, and a vector
    // each was an allocation each.
    struct Entry {
        // A range-end marker; otherwise a single mapping or a range start.
        bool m_end = false;
        UInt32 m_size = 0;
        std::size_t m_at = 0;
    };
    // The map nodes come from the CMap's slabs and go back with them (an end
    // marker that a longer range replaces stays there until then): freeing
    // them one by one cost as much as making them.
    template <class T>
    struct NodeAllocator {
        using value_type = T;
        explicit NodeAllocator(SlabAllocator& slabs) noexcept : m_slabs(&slabs) {}
        template <class U>
        NodeAllocator(const NodeAllocator<U>& other) noexcept : m_slabs(other.m_slabs) {}
        T* allocate(std::size_t n) { return static_cast<T*>(m_slabs->DoAllocate(n * sizeof(T))); }
        void deallocate(T*, std::size_t) noexcept {}
        template <class U>
        bool operator==(const NodeAllocator<U>& other) const noexcept { return m_slabs == other.m_slabs; }
        template <class U>
        bool operator!=(const NodeAllocator<U>& other) const noexcept { return m_slabs != other.m_slabs; }
        SlabAllocator* m_slabs;
    };
    using Map = std::map<UInt32, Entry, std::less<UInt32>, NodeAllocator<std::pair<const UInt32, Entry>>>;

    Map NewMap() { return Map(Map::allocator_type(m_slabs)); }
    Entry StoreValue(const Value& value);
    void CopyValue(const Entry& entry, Value& out) const {
        out.assign(m_values.begin() + static_cast<std::ptrdiff_t>(entry.m_at),
                   m_values.begin() + static_cast<std::ptrdiff_t>(entry.m_at + entry.m_size));
    }

    void Parse(Filters::Filter& program);
    // Embedded CMaps of a document checked for conformance: a CID above
    // 65535 records issue SDF::kIssueCIDTooLarge once.
    void CheckCIDLimit() const;
    void CountEntry();
    // A code as CodeToCID and CodeToUnicode take it: at lengths 1 to 3 as it
    // is, at length 4 a supplementary code point first as its UTF-16 pair.
    bool Find(UInt32 code, Value& out) const;

    // Before the maps: they are destroyed first.
    SlabAllocator m_slabs{kNodeSlabBytes};
    Map m_single[4] = {NewMap(), NewMap(), NewMap(), NewMap()};
    Map m_ranges[4] = {NewMap(), NewMap(), NewMap(), NewMap()};
    std::vector<Int32> m_values;
    SDF::Obj* mp_stm = nullptr;
    std::string m_name;
    std::unique_ptr<CMap> m_usecmap;
    bool m_one_byte = true;
    UInt32 m_entry_count = 0;
};

}  // namespace kzr::PDF::Fnt
