/*
 * Fills and recycles the character arrays of a page. Reset starts a page and AddChar then appends
 * to four arrays in step, so the quad of unit i starts at 8 * i. The constructor and Reset both
 * leave one block, with entry 0 of the block map pointing at it, and Reset and the destructor
 * share ReleaseAttributes.
 */
#include "PDF/Text/CharBuffer.h"

#include <algorithm>

namespace kzr::PDF {

namespace {

constexpr std::size_t kQuadNumbers = 8;
// Glyph coordinates reserved at each reset; they grow with the page.
constexpr std::size_t kGlyphCoordReserve = 256;

}  // namespace

PageCharBuffer::PageCharBuffer() : m_block_map(kBlockMapEntries, nullptr) {
    m_blocks.push_back(std::make_unique<Block>());
    m_block_map[0] = m_blocks.front().get();
    m_offsets.push_back(0);
    m_records20.emplace_back();
    m_records16.emplace_back();
}

PageCharBuffer::~PageCharBuffer() { ReleaseAttributes(); }

void PageCharBuffer::AddChar(UInt16 unit, const double* quad, Int32 value_a, Int32 value_b) {
    m_units.push_back(unit);
    m_values_a.push_back(value_a);
    m_values_b.push_back(value_b);
    if (quad) {
        // quad must not point into m_quads, because the insertion may move that array while
        // reading from it.
        m_quads.insert(m_quads.end(), quad, quad + kQuadNumbers);
    } else if (m_quads.size() >= kQuadNumbers) {
        // Copied through an index: the insertion may move the array.
        const std::size_t from = m_quads.size() - kQuadNumbers;
        // With 16 numbers stored, from is 8, and entries 8 to 15 are repeated at 16 to 23.
        for (std::size_t i = 0; i < kQuadNumbers; ++i) m_quads.push_back(m_quads[from + i]);
    } else {
        m_quads.resize(m_quads.size() + kQuadNumbers, 0.0);
    }
}

void PageCharBuffer::Reset(UInt32 flags, std::size_t expected) {
    m_flags = flags;
    m_first_counter = 0;
    m_units.clear();
    m_units.reserve(expected);
    m_values_a.clear();
    m_values_a.reserve(expected);
    m_values_b.clear();
    m_values_b.reserve(expected);
    m_quads.clear();
    m_quads.reserve(kQuadNumbers * expected);
    m_offsets.reserve(kQuadNumbers * expected);
    m_offsets.assign(1, 0.0);
    m_glyph_coords.clear();
    m_glyph_coords.reserve(kGlyphCoordReserve);
    m_counter_a = 0;
    m_counter_b = 0;
    m_first_flag = true;
    m_flag_b = false;
    m_flag_c = false;
    m_counter_c = 0;
    m_counter_d = 0;
    m_extra.clear();
    m_records20.resize(1);
    m_records16.resize(1);
    while (!m_lines.empty()) m_lines.pop_back();
    m_words.clear();
    // On an empty chain resize(1) would add a null pointer, so a real block goes in first.
    if (m_blocks.empty()) m_blocks.push_back(std::make_unique<Block>());
    m_blocks.resize(1);
    m_block_used = 0;
    // The map holds bare pointers, so none may outlive the blocks freed above; its length stays.
    std::fill(m_block_map.begin(), m_block_map.end(), nullptr);
    if (!m_block_map.empty()) m_block_map[0] = m_blocks.front().get();
    m_index.clear();
    ReleaseAttributes();
}

void PageCharBuffer::ReleaseAttributes() noexcept {
    // The runs borrow the records, so they go before the records are freed.
    m_attribute_runs.clear();
    m_attributes.clear();
}

}  // namespace kzr::PDF
