#pragma once
// Type 3 fonts: glyphs are content streams of the document (/CharProcs)
// drawn in the glyph space of /FontMatrix. There is no program and no face:
// the operations that need one are refused, and the font answers its glyph
// procedures, its matrix and its own bounding box instead.
//
// Widths are in glyph space, as /Widths gives them; the caller maps them
// through the font matrix.
#include <mutex>

#include "PDF/Font/Font.h"
#include "PDF/Font/SimpleFont.h"

namespace kzr::PDF::Fnt {

class Type3Font : public SimpleFont {
public:
    // /CharProcs is required (the dictionary's missing-key error).
    explicit Type3Font(SDF::Obj* font_dict);
    ~Type3Font() override;

    int GetType() const override { return Font::e_Type3; }
    // /Name, "" when absent.
    const char* GetName() override;
    const char* GetDescriptorFontName() const override;
    bool IsEmbedded() const override { return true; }
    const Rect& GetFontBBoxRect() override { return m_own_bbox; }
    // /FontMatrix (required) as a matrix.
    Common::Matrix2D GetType3FontMatrix() override;
    // The glyph procedure of a code, null when its name has none; a code
    // above 255 throws "Invalid charcode".
    SDF::Obj* GetType3GlyphStream(UInt32 char_code) override;
    // Read through the installed glyph reader (Type3GlyphReader.h); false
    // without one.
    bool GetType3GlyphMetricsFromDOp(UInt32 char_code, double& wx, double& wy, Rect& box, bool& is_d0) override;
    // True when the font box is all zero and no glyph procedure yields an
    // element; computed once. False without a glyph reader (then not kept).
    bool HasOnlyEmptyGlyphs() override;
    // As the simple font, but a code without text still writes a unit for
    // display: U+E000 + code where the simple mapping wrote U+FFFD, else the
    // code itself from 32 to 65532. The answer stays false then.
    bool MapToUnicode(UInt32 code, UInt32* unicode, Unicode* units, Int32 cap, Int32* count,
                      bool use_to_unicode) override;

    // No program: these throw "<Operation>() can't be applied to Type3 font.".
    UInt16 GetUnitsPerEm() override;
    bool GetGlyphPath(UInt32 char_code, std::vector<UInt8>& oprs, std::vector<double>& data, bool conics2cubics,
                      const Common::Matrix2D* transform, bool char_code_is_gid, UInt32* glyph_index) override;
    bool ValidateGlyphOutlines(UInt32 char_code) override;
    SDF::Obj* GetEmbeddedFont() const override;
    Int32 GetEmbeddedFontBufSize() const override;

    // Whether the font box is all zero.
    bool HasEmptyBBox() const noexcept { return m_empty_bbox; }

private:
    std::mutex m_type3_mutex;
    bool m_procedures_built = false;
    SDF::Obj* m_procedures[256] = {};
    SDF::Obj* mp_char_procs = nullptr;
    Rect m_own_bbox;
    bool m_empty_bbox = false;
    // Guards the emptiness answer; apart from m_type3_mutex, which the
    // procedures' lookup takes.
    std::mutex m_empty_mutex;
    bool m_empty_tested = false;
    bool m_all_empty = false;
};

}  // namespace kzr::PDF::Fnt
