#pragma once
// Simple TrueType fonts (/Subtype /TrueType and /OpenType): one-byte codes
// joined to the program's glyphs through one table of 256 glyph indices,
// built when the program loads from the cmap subtable that the font's
// encoding and flags choose (Unicode, Macintosh or direct codes), the post
// table's glyph names filling what the cmap leaves open.
//
// The table and the glyph names it adds are filled once, in the LoadFont
// call that opens the face (in the constructor for an embedded font without
// a named base encoding, else on first use), under the font mutex.
#include "PDF/Font/Font.h"
#include "PDF/Font/SimpleFont.h"

namespace kzr::PDF::Fnt {

class TrueTypeFont : public SimpleFont {
public:
    explicit TrueTypeFont(SDF::Obj* font_dict);
    ~TrueTypeFont() override;

    int GetType() const override { return Font::e_TrueType; }
    // Opens the program and builds the glyph index table.
    bool LoadFont() override;
    // The table's glyph of a code (0 included) once the program loaded;
    // false with index 0 without a program or above code 255.
    bool GetGlyphIndex(UInt32 char_code, UInt32* glyph_index) override;

private:
    enum class Mode { e_unicode, e_mac, e_direct };
    void BuildGlyphIndexTable();

    // The dictionary names a base encoding or has /Differences.
    bool m_encoding_given = false;
    bool m_named_base_encoding = false;
    bool m_table_built = false;
    UInt32 m_glyph_index[256] = {};
};

}  // namespace kzr::PDF::Fnt
