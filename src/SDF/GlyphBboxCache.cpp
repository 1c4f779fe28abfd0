/*
 * Remembers boxes by font address and character code in two tables, with one growing box and one
 * units-per-em value kept per font. The public lookups and writes choose a table and hand it to
 * Find, Insert or Store, which lock the shared mutex themselves, so a method already holding it
 * must not call them. Hits are copied out under the lock; a miss returns false and leaves the
 * output box as it was.
 */
#include "SDF/GlyphBboxCache.h"

namespace kzr::SDF {

bool GlyphBboxCache::FindGlyph(GlyphBox& box, const Obj* font, UInt32 char_code) const {
    return Find(m_tight, box, font, char_code);
}

bool GlyphBboxCache::FindText(GlyphBox& box, const Obj* font, UInt32 char_code) const {
    return Find(m_other, box, font, char_code);
}

void GlyphBboxCache::InsertGlyph(const Obj* font, UInt32 char_code, const GlyphBox& box) {
    Insert(m_tight, font, char_code, box);
}

void GlyphBboxCache::InsertText(const Obj* font, UInt32 char_code, const GlyphBox& box) {
    Insert(m_other, font, char_code, box);
}

void GlyphBboxCache::StoreGlyph(const Obj* font, UInt32 char_code, const GlyphBox& box) {
    Store(m_tight, font, char_code, box);
}

void GlyphBboxCache::StoreGlyphWithoutBox(const Obj* font, UInt32 char_code, const GlyphBox& box) {
    // Lands in the table FindText reads, so it does not make FindGlyph succeed.
    Store(m_other, font, char_code, box);
}

void GlyphBboxCache::SetUnitsPerEm(const Obj* font, Int32 units_per_em) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Int32& stored = m_units_per_em[font];
    if (stored == units_per_em) return;
    // A new font's entry starts at 0, so its first value is recorded without rescaling.
    if (stored != 0) {
        const auto glyphs = m_tight.find(font);
        if (glyphs != m_tight.end()) glyphs->second.clear();
        Rect& box = m_font_boxes[font].m_rect;
        // The cast keeps the fraction: going from 1000 to 2048 units gives 2.048, and a y2 of 500
        // becomes 1024.
        const double scale = static_cast<double>(units_per_em) / stored;
        box.y1 *= scale;
        box.y2 *= scale;
    }
    stored = units_per_em;
}

bool GlyphBboxCache::FindFontBox(Rect& box, const Obj* font) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto entry = m_font_boxes.find(font);
    if (entry == m_font_boxes.end()) return false;
    box = entry->second.m_rect;
    return true;
}

void GlyphBboxCache::Extend(const Obj* font, const Rect& rect) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_font_boxes[font].m_rect.Union(rect);
}

bool GlyphBboxCache::UniteFontBoxWithin(const Obj* font, const Rect& rect, double max_growth) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto entry = m_font_boxes.find(font);
    Rect united = entry == m_font_boxes.end() ? Rect() : entry->second.m_rect;
    const double height = united.Height();
    united.Union(rect);
    // Only height is limited: with height 10 and max_growth 1.5, a union 15 high is kept and one
    // 16 high is refused, leaving the stored box unchanged. The negated test also refuses NaN.
    if (!(united.Height() <= max_growth * height)) return false;
    m_font_boxes[font].m_rect = united;
    return true;
}

void GlyphBboxCache::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tight.clear();
    m_other.clear();
    m_font_boxes.clear();
    m_units_per_em.clear();
}

bool GlyphBboxCache::Find(const Table& table, GlyphBox& box, const Obj* font, UInt32 char_code) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto font_entry = table.find(font);
    if (font_entry == table.end()) return false;
    const auto code_entry = font_entry->second.find(char_code);
    if (code_entry == font_entry->second.end()) return false;
    box = code_entry->second;
    return true;
}

void GlyphBboxCache::Store(Table& table, const Obj* font, UInt32 char_code, const GlyphBox& box) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // An existing entry wins here, whereas Insert overwrites it.
    table[font].emplace(char_code, box);
}

void GlyphBboxCache::Insert(Table& table, const Obj* font, UInt32 char_code, const GlyphBox& box) {
    std::lock_guard<std::mutex> lock(m_mutex);
    table[font][char_code] = box;
}

}  // namespace kzr::SDF
