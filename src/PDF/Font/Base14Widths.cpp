#include "PDF/Font/Base14Widths.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "Common/Exception.h"
#include "PDF/Font/Base14WidthsTables.h"

namespace kzr::PDF::Fnt {

// Bucket heads and chain links are indexes into the font's static width
// list (-1 ends a chain), so the static data stays constant.
class Base14WidthTable {
public:
    // Room for the largest font (the Latin fonts' 315 glyphs).
    static constexpr UInt32 kCapacity = 315;

    void Fill(const Base14FontData& font) noexcept {
        m_entries = font.m_widths;
        m_count = font.m_width_count;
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
    // Every member initialised in place, so the 14 static tables are
    // constant-initialised: a run maps in only the pages of the tables it
    // fills, instead of a start-up constructor touching all of them.
    const Base14Width* m_entries = nullptr;
    UInt32 m_count = 0;
    Int32 m_heads[kCapacity] = {};
    Int32 m_next[kCapacity] = {};
};

namespace {

constexpr bool MadeAtCompileTime() {
    const Base14WidthTable table;
    static_cast<void>(table);
    return true;
}
static_assert(MadeAtCompileTime(), "the static tables must need no start-up constructor");

// A table is filled on its first look-up after Build, not by Build: a
// document uses few of the 14 fonts. Filled once per process into static
// room (its contents never change) and only handed out between Build and
// Free; the mutex orders filling, handing out and Free.
Base14WidthTable g_storage[kStandardFontCount];
bool g_filled[kStandardFontCount];
std::atomic<const Base14WidthTable*> g_tables[kStandardFontCount];
std::atomic<bool> g_built{false};

std::mutex& TablesMutex() noexcept {
    static std::mutex m;
    return m;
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
    for (const Base14FontData& font : kBase14FontData)
        KZR_VERIFY(font.m_width_count <= Base14WidthTable::kCapacity, "A standard font has more glyphs than its table");
    std::lock_guard<std::mutex> lock(TablesMutex());
    g_built.store(true, std::memory_order_release);
}

void FreeBase14WidthTables() noexcept {
    std::lock_guard<std::mutex> lock(TablesMutex());
    g_built.store(false, std::memory_order_release);
    for (auto& table : g_tables) table.store(nullptr, std::memory_order_release);
}

const Base14WidthTable* GetBase14WidthTable(Int32 index) noexcept {
    if (index < 0 || index >= kStandardFontCount) return nullptr;
    if (const Base14WidthTable* table = g_tables[index].load(std::memory_order_acquire)) return table;
    if (!g_built.load(std::memory_order_acquire)) return nullptr;
    std::lock_guard<std::mutex> lock(TablesMutex());
    if (!g_built.load(std::memory_order_relaxed)) return nullptr;
    if (!g_filled[index]) {
        g_storage[index].Fill(kBase14FontData[index]);
        g_filled[index] = true;
    }
    g_tables[index].store(&g_storage[index], std::memory_order_release);
    return &g_storage[index];
}

bool LookupBuiltInWidth(const Base14WidthTable* table, const char* name, UInt16& width) noexcept {
    if (!table || !name) return false;
    return table->Lookup(name, width);
}

}  // namespace kzr::PDF::Fnt
