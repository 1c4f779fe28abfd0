#include "PDF/Font/Base14Widths.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "PDF/Font/Base14WidthsTables.h"

namespace kzr::PDF::Fnt {

// Bucket heads and chain links are indexes into the font's static width
// list (-1 ends a chain), so the static data stays constant.
class Base14WidthTable {
public:
    explicit Base14WidthTable(const Base14FontData& font)
        : m_entries(font.m_widths),
          m_count(font.m_width_count),
          m_heads(new Int32[font.m_width_count]),
          m_next(new Int32[font.m_width_count]) {
        for (UInt32 i = 0; i < m_count; ++i) m_heads[i] = -1;
        for (UInt32 i = 0; i < m_count; ++i) {
            const UInt32 bucket = Base14WidthBucket(m_entries[i].Name(), m_count);
            m_next[i] = m_heads[bucket];
            m_heads[bucket] = static_cast<Int32>(i);
        }
    }

    bool Lookup(const char* name, UInt16& width) const noexcept {
        if (m_count == 0) return false;
        for (Int32 i = m_heads[Base14WidthBucket(name, m_count)]; i >= 0; i = m_next[i]) {
            if (std::strcmp(m_entries[i].Name(), name) == 0) {
                width = m_entries[i].m_width;
                return true;
            }
        }
        return false;
    }

private:
    const Base14Width* m_entries;
    UInt32 m_count;
    std::unique_ptr<Int32[]> m_heads;
    std::unique_ptr<Int32[]> m_next;
};

namespace {

std::atomic<Base14WidthTable*> g_tables[kStandardFontCount];

void FreeTable(Int32 index) noexcept {
    delete g_tables[index].exchange(nullptr, std::memory_order_acq_rel);
}

}  // namespace

UInt32 Base14WidthBucket(const char* name, UInt32 bucket_count) noexcept {
    if (bucket_count == 0) return 0;
    UInt32 h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); p && *p; ++p) {
        h = h * 17u + *p;
    }
    return h % bucket_count;
}

void BuildBase14WidthTables() {
    // The order of the font records of the resource document (by name); the
    // tables are independent, so the order only decides which is made first.
    static constexpr Int32 kBuildOrder[kStandardFontCount] = {8, 9, 11, 10, 4, 5, 7, 6, 12, 1, 3, 2, 0, 13};
    for (Int32 index : kBuildOrder) {
        auto table = std::make_unique<Base14WidthTable>(kBase14FontData[index]);
        delete g_tables[index].exchange(table.release(), std::memory_order_acq_rel);
    }
}

void FreeBase14WidthTables() noexcept {
    for (Int32 i = 0; i < kStandardFontCount; ++i) FreeTable(i);
}

const Base14WidthTable* GetBase14WidthTable(Int32 index) noexcept {
    if (index < 0 || index >= kStandardFontCount) return nullptr;
    return g_tables[index].load(std::memory_order_acquire);
}

bool LookupBuiltInWidth(const Base14WidthTable* table, const char* name, UInt16& width) noexcept {
    if (!table || !name) return false;
    return table->Lookup(name, width);
}

}  // namespace kzr::PDF::Fnt
