#pragma once
// CIDCFFGenerator: the CID-keyed CFF font of generated fonts, collected
// glyph by glyph (charstrings scaled to the font's units, optionally
// rounded to a grid) and built with an identity ordering, one Font DICT
// and the CIDs of the glyphs as its charset.
//
// Limits as CFFGenerator.h: at most 65,535 glyphs, data within the 32-bit
// offsets, numbers finite; a refused glyph or font leaves the generator
// as it was.
#include <map>
#include <string>
#include <vector>

#include "Common/Types.h"
#include "Filters/CFFOperands.h"
#include "Filters/MemoryFilter.h"
#include "PDF/Font/TType/CFFGenerator.h"

namespace kzr::CFF {

class CIDCFFGenerator {
public:
    CIDCFFGenerator();
    ~CIDCFFGenerator();
    CIDCFFGenerator(const CIDCFFGenerator&) = delete;
    CIDCFFGenerator& operator=(const CIDCFFGenerator&) = delete;

    // Factor from outline units to charstring units.
    void SetScale(double scale) { m_glyphs.SetScale(scale); }
    double GetScale() const { return m_glyphs.GetScale(); }
    // Not 0: numbers are moved to the nearest multiple of 1/rounding.
    void SetGlyphRounding(Int32 rounding);
    Int32 GetGlyphRounding() const { return m_rounding; }
    // Turns the rounding of the grid above on (not 0) or off for the next
    // glyphs, keeping the grid.
    void SetRoundingFlag(Int64 flag);

    // One glyph (operators 1, 2, 3; others skipped without points); its
    // unscaled points grow the bounding box, y negated.
    void AddGlyph(const std::vector<UInt8>& oprs, const std::vector<double>& points, double width);
    UInt32 GetGlyphCount() const { return m_glyphs.GlyphCount(); }
    // xMin, yMin, xMax, yMax.
    const double* GetBBox() const { return m_bbox; }
    // Replaces the vertical extent the glyphs gave (unscaled units, y up).
    void SetVerticalExtent(double y_min, double y_max) {
        m_bbox[1] = y_min;
        m_bbox[3] = y_max;
    }

    UInt32 AddString(const std::string& text);

    // The font, or null when five passes give no stable length; cids holds
    // the CID of glyphs 1 to n - 1. The bytes belong to the generator until
    // its next build; a successful build empties it.
    const UInt8* BuildFont(UInt32* size, const char* ps_name, const char* family_name,
                           const std::vector<UInt16>& cids);

    void Reset();

private:
    Filters::Type2GlyphWriter m_glyphs;
    Filters::MemoryFilter m_output;
    detail::StringTable m_strings;
    double m_bbox[4];
    Int32 m_rounding = 0;
};

}  // namespace kzr::CFF
