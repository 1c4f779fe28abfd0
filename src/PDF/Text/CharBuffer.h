#pragma once
// The page character buffer of the text extractor: per UTF-16 unit of the
// page's text, parallel arrays of the unit, two values the extractor gives
// with it and the quad of its glyph (eight doubles), beside the glyph
// coordinates, the offsets (always starting with 0), the attribute records
// given with glyphs and the work records of the word and line stages.
//
// A reset empties everything for a new page but keeps the arrays' capacity,
// so a document's pages reuse one set of allocations; it frees only the
// extra blocks, the records and the attribute records.
#include <array>
#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "Common/Types.h"

namespace kzr::PDF {

// One attribute record: a value and three bytes given with a glyph.
struct CharAttributes {
    double m_value = 0.0;
    UInt8 m_bytes[3] = {0, 0, 0};
};

// The characters from m_first_char on carry the record (not owned).
struct AttributeRun {
    std::size_t m_first_char = 0;
    CharAttributes* mp_attributes = nullptr;
};

class PageCharBuffer {
public:
    // Size of one block of the block chain.
    static constexpr std::size_t kBlockBytes = 512;
    // Entries the block map starts with.
    static constexpr std::size_t kBlockMapEntries = 8;
    // Characters a page is expected to hold when the extractor begins.
    static constexpr std::size_t kExpectedPageChars = 20000;

    // A work item of the line stage (56 bytes).
    struct LineItem {
        double m_values[7] = {0, 0, 0, 0, 0, 0, 0};
    };
    struct LineRecord {
        std::vector<UInt8> m_first;
        std::vector<UInt8> m_second;
        std::vector<LineItem> m_items;
    };
    struct WordItem {
        std::vector<UInt8> m_buffer;
    };
    using Block = std::array<UInt8, kBlockBytes>;

    // An empty buffer with a chain of one block and a block map of
    // kBlockMapEntries entries.
    PageCharBuffer();
    PageCharBuffer(const PageCharBuffer&) = delete;
    PageCharBuffer& operator=(const PageCharBuffer&) = delete;
    ~PageCharBuffer();

    // Appends one unit with its values and quad (eight doubles: four corner
    // points, x and y each). Without a quad the previous unit's quad is
    // repeated, so the units of one glyph share it; the first unit of a page
    // without a quad gets eight zeros.
    void AddChar(UInt16 unit, const double* quad, Int32 value_a, Int32 value_b);
    // Prepares the buffer for a new page with the given flags, reserving
    // room for expected units (and eight times as many quad numbers).
    void Reset(UInt32 flags, std::size_t expected);
    // Deletes every attribute record and empties both attribute lists.
    void ReleaseAttributes() noexcept;

    std::size_t CharCount() const noexcept { return m_units.size(); }

    UInt32 m_flags = 0;
    std::vector<UInt16> m_units;
    std::vector<Int32> m_values_a;
    std::vector<Int32> m_values_b;
    std::vector<double> m_quads;
    std::vector<double> m_glyph_coords;
    std::vector<double> m_offsets;
    std::list<std::unique_ptr<CharAttributes>> m_attributes;
    std::list<AttributeRun> m_attribute_runs;

    std::list<LineRecord> m_lines;
    std::list<WordItem> m_words;
    std::vector<std::unique_ptr<Block>> m_blocks;
    std::size_t m_block_used = 0;  // bytes used of the last block
    std::vector<Block*> m_block_map;
    std::map<UInt32, UInt32> m_index;
    std::vector<std::array<UInt8, 20>> m_records20;
    std::vector<std::array<UInt8, 16>> m_records16;
    std::vector<UInt32> m_extra;
    UInt32 m_first_counter = 0;
    UInt64 m_counter_a = 0;
    UInt64 m_counter_b = 0;
    Int32 m_counter_c = 0;
    Int32 m_counter_d = 0;
    bool m_first_flag = true;
    bool m_flag_b = false;
    bool m_flag_c = false;
};

}  // namespace kzr::PDF
