#pragma once
// CIDFonts, the descendants of Type0 fonts: the questions asked with a CID.
// Horizontal widths come from /W and /DW, vertical metrics from /W2 and
// /DW2, the glyph index from /CIDToGIDMap; program loading, outlines and
// metrics by glyph index are the base class's.
//
// CIDType0Font (/CIDFontType0, CFF outlines) and CIDType2Font
// (/CIDFontType2, TrueType outlines) differ only in their type code and in
// the glyph set GetUsableGlyphs answers.
//
// Everything is read in the constructor. Afterwards only the writing mode
// (SetHMode, set by the parent Type0 font) and the width map (widths asked of
// the substitute of a created font, see GetWidth) change.
//
// Trust: /W and /W2 become range maps whose size follows the number of
// entries, never the width of the CID ranges; a reversed range or a value of
// the wrong kind ends the construction. /CIDToGIDMap is read for at most
// kMaxCIDToGIDEntries CIDs.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Common/NonOverlappingRangedMap.h"
#include "Common/Types.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontImpl.h"

namespace kzr::PDF::Fnt {

class CIDFont : public FontImpl {
public:
    ~CIDFont() override;

    int GetType() const override = 0;
    bool IsHorizontalMode() const override { return m_horizontal; }
    void SetHMode(bool horizontal) override { m_horizontal = horizontal; }
    // The /W width of a CID, else /DW. A font made for a font request
    // (/_CharSet) asks its substitute instead, for *unicode when given, and
    // records the answer in the map and at the end of /W.
    double GetWidth(UInt32 cid) override { return GetWidth(cid, nullptr); }
    double GetWidth(UInt32 cid, const UInt32* unicode);
    // The largest /W width, 0 when there is none (/DW is not considered).
    double GetMaxWidth() override;
    double GetMissingWidth() const override { return m_dw; }
    // The vertical advance w1y of a CID; pos_x and pos_y receive its
    // position vector. Without a /W2 entry: /DW2, and half the width for x.
    double GetVerticalAdvance(UInt32 cid, double* pos_x, double* pos_y) override;
    // Refused: a CIDFont has no Unicode of its own.
    bool MapToUnicode(UInt32 code, UInt32* unicode, Unicode* out, Int32 out_cap, Int32* out_count,
                      bool use_to_unicode) override;
    bool HasIdentityCIDToGIDMap() override;
    // /CIDSystemInfo /Ordering; empty when either is missing.
    std::string GetOrdering() override;
    // Refused: a CIDFont has no encoding.
    const char* const* GetEncoding() override;
    // A FontFile3 of subtype CIDFontType0C.
    bool IsCFF() override;
    // The glyph of a CID: its /CIDToGIDMap entry for an embedded program
    // with a map (0 and false past the map's end), else the CID itself.
    // False with glyph 0 while there is no usable program.
    bool GetGlyphIndex(UInt32 cid, UInt32* glyph_index) override;

    // The glyphs of the loaded program that draw something, glyph 0 and
    // blank glyphs too unless ink_only (the Unicode of glyph g is asked of
    // font as code g). Empty before LoadFont has opened the program.
    virtual std::set<UInt16> GetUsableGlyphs(const Font& font, bool ink_only);

    // The glyph indices of /CIDToGIDMap by CID (empty for /Identity).
    const std::vector<UInt16>& GetCIDToGIDMap() const noexcept { return m_cid_to_gid; }

protected:
    explicit CIDFont(SDF::Obj* font_dict);

private:
    void ReadWidths();
    void ReadVerticalMetrics();
    void ReadCIDToGIDMap();

    Int32 m_dw = 1000;
    Int32 m_dw2_w1y = -1000;
    Int32 m_dw2_vy = 880;
    NonOverlappingRangedMap<double> m_widths;
    NonOverlappingRangedMap<VerticalMetrics> m_vmetrics;
    std::vector<UInt16> m_cid_to_gid;
    bool m_horizontal = true;
};

class CIDType0Font final : public CIDFont {
public:
    explicit CIDType0Font(SDF::Obj* font_dict) : CIDFont(font_dict) {}
    int GetType() const override { return Font::e_CIDType0; }
    bool LoadFont() override;
    // A CID-keyed CFF program inside an OpenType wrapper is addressed by
    // glyph index, not by CID: the CID is looked up in its charset. Any
    // other program takes the CID as it is.
    bool GetGlyphIndex(UInt32 cid, UInt32* glyph_index) override;

private:
    bool m_charset_read = false;
    // CID to glyph index of a wrapped CID-keyed program; empty otherwise.
    std::map<UInt32, UInt32> m_charset;
    bool m_wrapped_cid_keyed = false;
};

class CIDType2Font final : public CIDFont {
public:
    explicit CIDType2Font(SDF::Obj* font_dict) : CIDFont(font_dict) {}
    int GetType() const override { return Font::e_CIDType2; }
    bool LoadFont() override;
    // Only glyphs that /CIDToGIDMap names, when it names any.
    std::set<UInt16> GetUsableGlyphs(const Font& font, bool ink_only) override;
};

}  // namespace kzr::PDF::Fnt
