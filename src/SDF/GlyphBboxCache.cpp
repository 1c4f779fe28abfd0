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

void GlyphBboxCache::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tight.clear();
    m_other.clear();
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

void GlyphBboxCache::Insert(Table& table, const Obj* font, UInt32 char_code, const GlyphBox& box) {
    std::lock_guard<std::mutex> lock(m_mutex);
    table[font][char_code] = box;
}

}  // namespace kzr::SDF
