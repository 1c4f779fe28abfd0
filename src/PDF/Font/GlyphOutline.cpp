/*
 * Records glyph outlines as a list of operators beside a flat list of coordinates, and caches them
 * per font. The sink receives the contour calls, negates y and keeps the current point; two
 * helpers then derive the bounding box and the closing property from the finished lists.
 * SelectFont picks the cache of a font and drops its glyphs when the units per em differ. GetGlyph
 * fills a cache on demand, evicting by order of arrival, whereas whole fonts are evicted by least
 * recent use.
 */
#include "PDF/Font/GlyphOutline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "PDF/Font/Font.h"
#include "PDF/Font/FontImpl.h"

namespace kzr::PDF {

namespace Fnt {

namespace {

// The double nearest to 1/3, as the conversion of a quadratic segment uses.
constexpr double kThird = 1.0 / 3.0;

}  // namespace

void GlyphOutlineSink::MoveTo(long x, long y) {
    // A new contour closes the one before it.
    if (!m_oprs->empty()) m_oprs->push_back(e_closepath);
    // The last contour gets no close from the sink, because only the next MoveTo adds one.
    m_x = static_cast<double>(x);
    m_y = -static_cast<double>(y);
    m_oprs->push_back(e_moveto);
    m_data->push_back(m_x);
    m_data->push_back(m_y);
}

void GlyphOutlineSink::LineTo(long x, long y) {
    m_x = static_cast<double>(x);
    m_y = -static_cast<double>(y);
    m_oprs->push_back(e_lineto);
    m_data->push_back(m_x);
    m_data->push_back(m_y);
}

void GlyphOutlineSink::ConicTo(long cx, long cy, long x, long y) {
    const double qx = static_cast<double>(cx);
    const double qy = -static_cast<double>(cy);
    const double px = static_cast<double>(x);
    const double py = -static_cast<double>(y);
    if (!m_conic_to_cubic) {
        m_oprs->push_back(e_conicto);
        m_data->insert(m_data->end(), {qx, qy, px, py});
    } else {
        m_oprs->push_back(e_cubicto);
        // The cubic with the same shape has its control points two thirds of the way from each end
        // to the quadratic one: for x, start 0, control 30 and end 60 give 20 and 40.
        m_data->insert(m_data->end(), {(m_x + 2 * qx) * kThird, (m_y + 2 * qy) * kThird,
                                       (2 * qx + px) * kThird, (2 * qy + py) * kThird, px, py});
    }
    // Updated last, since the conversion above still needs the start point of the segment.
    m_x = px;
    m_y = py;
}

void GlyphOutlineSink::CubicTo(long c1x, long c1y, long c2x, long c2y, long x, long y) {
    m_oprs->push_back(e_cubicto);
    m_x = static_cast<double>(x);
    m_y = -static_cast<double>(y);
    m_data->insert(m_data->end(), {static_cast<double>(c1x), -static_cast<double>(c1y),
                                   static_cast<double>(c2x), -static_cast<double>(c2y), m_x, m_y});
}

// Control points count too, so the box encloses the curve but can be larger than it. `box` is
// written only on success.
bool GetPathBBox(const std::vector<UInt8>& oprs, const std::vector<double>& data, double box[4]) {
    (void)oprs;
    if (data.size() < 2) return false;
    double x1 = data[0], y1 = data[1], x2 = data[0], y2 = data[1];
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        const double x = data[i];
        const double y = data[i + 1];
        // One NaN or infinite coordinate rejects the whole path, as std::min and std::max would
        // not reliably carry a NaN through.
        if (!std::isfinite(x) || !std::isfinite(y)) return false;
        x1 = std::min(x1, x);
        x2 = std::max(x2, x);
        y1 = std::min(y1, y);
        y2 = std::max(y2, y);
    }
    box[0] = x1;
    box[1] = y1;
    box[2] = x2;
    box[3] = y2;
    return true;
}

// True when the point before each close, a final close excepted, is the very first point of the
// outline. An unknown operator or too few coordinates gives false.
bool ClosesOnFirstPoint(const std::vector<UInt8>& oprs, const std::vector<double>& data) {
    size_t cursor = 0;
    for (size_t i = 0; i < oprs.size(); ++i) {
        size_t numbers = 0;
        switch (oprs[i]) {
            case e_moveto:
            case e_lineto: numbers = 2; break;
            case e_cubicto: numbers = 6; break;
            case e_conicto: numbers = 4; break;
            case e_closepath: break;
            default: return false;
        }
        // `cursor` never passes the size of the data, so this subtraction cannot wrap.
        if (numbers > data.size() - cursor) return false;
        cursor += numbers;
        if (oprs[i] != e_closepath || cursor < 2 || i + 1 == oprs.size()) continue;
        // A comparison of bits, under which 0.0 and -0.0 differ.
        if (std::memcmp(&data[cursor - 2], &data[0], 2 * sizeof(double)) != 0) return false;
    }
    return true;
}

}  // namespace Fnt

// The reference stays good while other glyphs are added, since each entry has its own allocation,
// but ends when the entry is evicted or the cache is cleared.
const CachedGlyphOutline& GlyphOutlineCache::GetGlyph(const Font& font, UInt32 char_code) {
    if (char_code < kDirectCodes && m_direct[char_code]) return *m_direct[char_code];
    auto found = m_glyphs.find(char_code);
    if (found != m_glyphs.end()) return *found->second;
    if (m_glyphs.size() > kMaxCachedGlyphs) {
        // Codes of entries dropped when the units per em changed may still
        // stand in the arrival order: they drop nothing.
        const UInt32 oldest = m_arrival.front();
        m_arrival.pop_front();
        m_glyphs.erase(oldest);
        // The direct table only borrows the entries, so its pointer must go together with the
        // entry.
        if (oldest < kDirectCodes) m_direct[oldest] = nullptr;
    }
    auto entry = std::make_unique<CachedGlyphOutline>();
    entry->m_builtin_width = font.GetBuiltInWidth(char_code);
    // A Type 3 font contributes just its width; the outline fields stay as constructed.
    if (font.GetType() != Font::e_Type3) {
        entry->m_valid = font.GetGlyphPath(char_code, entry->m_oprs, entry->m_data, true, nullptr, false, nullptr);
        // An outline without coordinates is no failure: it keeps the validity GetGlyphPath
        // reported and gets no box.
        if (!entry->m_data.empty() && !Fnt::GetPathBBox(entry->m_oprs, entry->m_data, entry->m_bbox)) {
            entry->m_valid = false;
        }
        entry->m_closes_on_first_point = Fnt::ClosesOnFirstPoint(entry->m_oprs, entry->m_data);
    }
    CachedGlyphOutline& result = *entry;
    m_glyphs.emplace(char_code, std::move(entry));
    if (char_code < kDirectCodes) m_direct[char_code] = &result;
    m_arrival.push_back(char_code);
    return result;
}

void GlyphOutlineCache::Clear() noexcept {
    m_glyphs.clear();
    m_direct.fill(nullptr);
}

UInt64 FontOutlineCache::KeyOf(const Font& font) noexcept {
    const FontImpl* impl = font.GetImpl();
    // All fonts without an implementation share key 0 and therefore one cache.
    return impl ? impl->GetSerial() : 0;
}

void FontOutlineCache::SelectFont(const Font& font, Int32 units_per_em) {
    const UInt64 key = KeyOf(font);
    // The font selected last is current and already the most recently used:
    // consecutive runs of one font skip the look-up.
    if (mp_current && key == m_current_key) {
        if (mp_current->m_units_per_em != units_per_em) {
            mp_current->m_units_per_em = units_per_em;
            mp_current->Clear();
        }
        return;
    }
    auto found = m_fonts.find(key);
    if (found != m_fonts.end()) {
        GlyphOutlineCache& cache = *found->second.m_cache;
        mp_current = &cache;
        m_current_key = key;
        if (cache.m_units_per_em != units_per_em) {
            cache.m_units_per_em = units_per_em;
            cache.Clear();
        }
        // Splicing moves the list node itself, so the iterator kept in the slot remains valid.
        m_use_order.splice(m_use_order.end(), m_use_order, found->second.m_use);
        return;
    }
    if (m_fonts.size() > kMaxCachedFonts) {
        const UInt64 victim = m_use_order.front();
        m_use_order.pop_front();
        m_fonts.erase(victim);
    }
    // A font without implementation has no substitute to ask about.
    const Int32 subst_id = key != 0 ? font.GetSubstIDNumber() : 0;
    auto cache = std::make_unique<GlyphOutlineCache>(subst_id, units_per_em);
    // Taken before the cache moves into its slot; the move hands over ownership and leaves the
    // object where it is.
    mp_current = cache.get();
    m_current_key = key;
    m_use_order.push_back(key);
    Slot slot;
    slot.m_cache = std::move(cache);
    slot.m_use = std::prev(m_use_order.end());
    m_fonts.emplace(key, std::move(slot));
}

}  // namespace kzr::PDF
