#pragma once
// Type 1 fonts (/Subtype /Type1, unknown subtypes, and /MMType1 through
// MMType1Font), the standard 14 fonts among them.
//
// Added to the simple font: recognition of a standard font by its name or
// an alias (Arial, Times New Roman ...), the built-in metrics of a standard
// font without descriptor (Helvetica's for any other font without one), the
// Type 1 default encoding (the embedded program's own, else
// StandardEncoding; the built-in encodings of Symbol and ZapfDingbats), the
// glyph index of each code by its glyph name, and the CFF test.
//
// Everything but the glyph-index table is read in the constructor; the
// table is filled once, on first use, under its own mutex.
#include <mutex>

#include "Common/RefCounted.h"
#include "Common/Types.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/SimpleFont.h"

namespace kzr::SDF {
class SDFDoc;
}

namespace kzr::PDF::Fnt {

class Type1Font : public SimpleFont {
public:
    // `font_dict` may be null: a font without dictionary, which borrows the
    // Helvetica metrics and StandardEncoding.
    explicit Type1Font(SDF::Obj* font_dict);
    // The same, and the font keeps `owner` (the dictionary's document) alive
    // with a counted reference for its own life: for a document the caller
    // does not hold, such as the built-in resource document, which a later
    // SetResourceDoc or terminate releases.
    Type1Font(SDF::Obj* font_dict, SDF::SDFDoc* owner);
    // The same, with the program known ahead (see
    // FontImpl::UseKnownProgram); null for none.
    Type1Font(SDF::Obj* font_dict, SDF::SDFDoc* owner, const UInt8* known_program, UInt64 known_size);
    ~Type1Font() override;

    int GetType() const override { return Font::e_Type1; }
    // The glyph of the code's glyph name in the program; false (index 0)
    // without a program. A code above 255 throws "Invalid charcode" once the
    // program has loaded.
    bool GetGlyphIndex(UInt32 char_code, UInt32* glyph_index) override;
    // A FontFile3 of subtype Type1C or CIDFontType0C.
    bool IsCFF() override;

private:
    void UseBuiltInMetrics(Int32 index);
    // The glyph names of the program's own encoding; false when it gave
    // none (the program did not load).
    bool ReadProgramEncoding();

    // The document held alive for the font, or null.
    Common::CountedRef<SDF::SDFDoc> mp_owner;
    bool m_glyph_index_built = false;
    UInt32 m_glyph_index[256] = {};
    std::mutex m_glyph_index_mutex;
};

// Multiple-master Type 1: a Type 1 font of its own type code.
class MMType1Font : public Type1Font {
public:
    using Type1Font::Type1Font;
    int GetType() const override { return Font::e_MMType1; }
};

}  // namespace kzr::PDF::Fnt
