#pragma once
// Glyph outlines in the path form of content elements: a byte vector of
// operators (1 move, 2 line, 3 cubic, 4 quadratic, 5 rectangle, 6 close)
// and a vector of doubles holding their points, x then y.
//
// GlyphOutlineSink collects the outline that FreeType's decomposition walks
// (GlyphOutlineCapture.cpp holds the callbacks): y is negated on the way, a
// new contour first closes the previous one, and quadratic segments are
// kept or turned into cubic ones. Coordinates stay in font units.
//
// FontOutlineCache keeps the outlines of the glyphs of the fonts that text
// rendering selected last: at most kMaxCachedFonts + 1 fonts, evicted least
// recently used, and kMaxCachedGlyphs + 1 glyphs per font, evicted first in,
// first out. Fonts are told apart by the serial of their implementation
// (FontImpl::GetSerial), never by an address: a font dictionary freed and
// another made in its place must not be served the first one's outlines.
// It has no lock: one rendering context owns it.
#include <array>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "Common/Types.h"

namespace kzr::PDF {

class Font;

namespace Fnt {

enum GlyphPathOp : UInt8 {
    e_moveto = 1,
    e_lineto = 2,
    e_cubicto = 3,
    e_conicto = 4,
    e_rect = 5,
    e_closepath = 6
};

struct GlyphOutlineSink {
    std::vector<UInt8>* m_oprs = nullptr;
    std::vector<double>* m_data = nullptr;
    bool m_conic_to_cubic = false;
    double m_x = 0;
    double m_y = 0;

    // The four decomposition steps, with FreeType's integer positions.
    void MoveTo(long x, long y);
    void LineTo(long x, long y);
    void ConicTo(long cx, long cy, long x, long y);
    void CubicTo(long c1x, long c1y, long c2x, long c2y, long x, long y);
};

// The bounding box of a path in the form above (curves by their control
// points); false for a path without points.
bool GetPathBBox(const std::vector<UInt8>& oprs, const std::vector<double>& data, double box[4]);

// Whether every close-path of a path in the form above, one that ends the
// path or comes before its second number excepted, follows a point equal bit
// for bit to the path's first point. False for operators other than the
// sink's and for data short of their numbers.
bool ClosesOnFirstPoint(const std::vector<UInt8>& oprs, const std::vector<double>& data);

}  // namespace Fnt

// The points are those of Font::GetGlyphPath: in the units per em of the
// cache, y pointing down.
struct CachedGlyphOutline {
    std::vector<double> m_data;
    std::vector<UInt8> m_oprs;
    bool m_valid = false;
    double m_bbox[4] = {0, 0, 0, 0};
    double m_builtin_width = 0;
    // Fnt::ClosesOnFirstPoint of the outline. Points equal bit for bit stay
    // so through one matrix: a fill of the outline placed anywhere (its first
    // point not NaN) has no closed shape to be drawn apart.
    bool m_closes_on_first_point = false;
};

class GlyphOutlineCache {
public:
    // Glyph entries kept before the oldest is dropped.
    static constexpr UInt32 kMaxCachedGlyphs = 256;

    GlyphOutlineCache(Int32 subst_id, Int32 units_per_em) noexcept
        : m_subst_id(subst_id), m_units_per_em(units_per_em) {}

    // The outline of a code, made on first use from font.
    const CachedGlyphOutline& GetGlyph(const Font& font, UInt32 char_code);

    Int32 GetSubstID() const noexcept { return m_subst_id; }
    Int32 GetUnitsPerEm() const noexcept { return m_units_per_em; }
    size_t Size() const noexcept { return m_glyphs.size(); }
    bool Contains(UInt32 char_code) const { return m_glyphs.count(char_code) != 0; }

private:
    friend class FontOutlineCache;

    // Codes below this many are also found by index: a text run asks for
    // each of its glyphs.
    static constexpr UInt32 kDirectCodes = 256;

    void Clear() noexcept;

    std::map<UInt32, std::unique_ptr<CachedGlyphOutline>> m_glyphs;
    // The entries of m_glyphs for the codes below kDirectCodes, else null.
    std::array<CachedGlyphOutline*, kDirectCodes> m_direct{};
    Int32 m_subst_id;
    Int32 m_units_per_em;
    std::deque<UInt32> m_arrival;
};

class FontOutlineCache {
public:
    // Fonts kept before the least recently used is dropped.
    static constexpr UInt32 kMaxCachedFonts = 30;

    // Makes the font's cache current: made when new, emptied when the
    // units per em changed.
    void SelectFont(const Font& font, Int32 units_per_em);
    // The cache of the font selected last, or null.
    GlyphOutlineCache* GetCurrent() const noexcept { return mp_current; }
    size_t Size() const noexcept { return m_fonts.size(); }
    bool Contains(const Font& font) const { return m_fonts.count(KeyOf(font)) != 0; }

private:
    struct Slot {
        std::unique_ptr<GlyphOutlineCache> m_cache;
        std::list<UInt64>::iterator m_use;
    };

    // The implementation's serial; 0 for a handle without implementation.
    static UInt64 KeyOf(const Font& font) noexcept;

    std::list<UInt64> m_use_order;  // least recently used first
    std::map<UInt64, Slot> m_fonts;
    GlyphOutlineCache* mp_current = nullptr;
    // The key of mp_current's font.
    UInt64 m_current_key = 0;
};

}  // namespace kzr::PDF
