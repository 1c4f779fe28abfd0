#pragma once
// Text laid out with a font's own program (Font::GetShapedText).
//
// iShapedText is the counted result: the glyph indices the shaper chose and
// their positions, in units of GetUnitsPerEm, plus whether the font could be
// shaped fully (0), only without glyph substitution (1) or not at all (2),
// and why not. ShapedTextImpl keeps every record the shaper produced; the
// glyph accessors count only the listed ones (a record with a glyph, or the
// first of a cluster), so the further characters a ligature stands for stay
// out of the index space. Immutable after construction: readers on several
// threads need no lock. An index past GetNumGlyphs throws "Index out of
// range".
#include <vector>

#include "Common/RefCounted.h"
#include "Common/Types.h"
#include "Common/UString.h"
#include "FontSupport/ShapedGlyph.h"
#include "PDF/Font/Font.h"

namespace kzr::PDF {

class iShapedText : public RefCountedObject {
public:
    enum ShapingStatus : Int32 { e_shaped = 0, e_shaped_without_substitution = 1, e_not_shaped = 2 };
    enum FailureReason : Int32 {
        e_no_failure = 0,
        e_not_type0 = 1,
        e_cids_not_glyph_indices = 2,
        e_no_font_program = 3
    };

    virtual double GetUnitsPerEm() const = 0;
    virtual Int32 GetShapingStatus() const = 0;
    virtual Int32 GetFailureReason() const = 0;
    virtual UString GetText() const = 0;
    virtual UInt32 GetNumGlyphs() const = 0;
    virtual UInt32 GetGlyph(UInt32 index) const = 0;
    virtual double GetGlyphXPos(UInt32 index) const = 0;
    virtual double GetGlyphYPos(UInt32 index) const = 0;
};

class ShapedTextImpl final : public iShapedText {
public:
    ShapedTextImpl(const Font& font, const FT::ShapedGlyph* records, UInt32 count, const UString& text, Int32 status,
                   Int32 reason, double units_per_em);

    const char* RefCountedClassName() const override { return "ShapedTextImpl"; }

    double GetUnitsPerEm() const override { return m_units_per_em; }
    Int32 GetShapingStatus() const override { return m_status; }
    Int32 GetFailureReason() const override { return m_reason; }
    UString GetText() const override { return m_text; }
    UInt32 GetNumGlyphs() const override { return static_cast<UInt32>(m_glyphs.size()); }
    UInt32 GetGlyph(UInt32 index) const override;
    double GetGlyphXPos(UInt32 index) const override;
    double GetGlyphYPos(UInt32 index) const override;

    // Every record as the shaper gave it, placeholders included.
    const std::vector<FT::ShapedGlyph>& GetRecords() const noexcept { return m_records; }

private:
    const FT::ShapedGlyph& Listed(UInt32 index, const char* function) const;

    std::vector<FT::ShapedGlyph> m_records;
    std::vector<UInt32> m_glyphs;  // indices into m_records
    UString m_text;
    Font m_font;  // keeps the shaped font alive
    double m_units_per_em;
    Int32 m_status;
    Int32 m_reason;
};

}  // namespace kzr::PDF
