#pragma once
// Substitution by the standard 14 fonts, whose programs the built-in
// resource document carries:
// - the rules that pick a standard font for a request (exact, similar, and
//   the Helvetica member by style);
// - GetBuiltinStandardFont, the programs read once and kept;
// - FontSubstBase14, the first source of every substitution chain: it serves
//   families that are, or resemble, Times, Helvetica or Courier while the text
//   stays within the Latin repertoire every standard text font has;
// - Fnt::Base14FontProvider, the standard faces by exact name.
//
// Bold for these rules means both bits of 6 in the request's style word
// (weight indexes 6 and 7), italic the bit 0x10. Standard indexes are those
// of Font::GetStandardType1FontType (0 Times-Roman ... 13 ZapfDingbats, 14
// none).
#include <memory>

#include "Common/Types.h"
#include "FontSupport/CodepointSet.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/iFontProvider.h"
#include "PDF/Font/FontSubstPlugins.h"

namespace kzr::FT {
class FreeTypeLibrary;
}

namespace kzr::PDF {

// The exact rule: the family, compared without case, is "Times" or "Times
// Roman" (0), "helvetica" (4), "courier" or "courier new" (8), plus 1 for
// bold, 2 for italic and 3 for both; 14 for any other family.
Int32 GetStandardFontIndex(const FontRequest& request);
// The similar rule on the lower-cased family: Times-like, else
// Helvetica-like, else Courier, by the words of the name; 14 for none.
Int32 GetSimilarStandardFontIndex(const FontRequest& request);
// Helvetica, Helvetica-Bold, -Oblique or -BoldOblique by style: 4 to 7.
Int32 GetHelveticaIndex(const FontRequest& request);

// The code points every standard text font has a glyph for.
extern const char kStandardFontCoverageText[];

// The program of a standard font in the built-in resource document.
struct BuiltinStandardFont {
    // Empty when the document has no usable program for the font.
    FT::FontDataPtr data;
    UInt32 units_per_em = 1000;
};

// The program of standard font `index`, copied on first use from the
// process-wide standard font object (StandardFonts.h) and kept for the
// process, so that faces made on it outlive that object. Null for an index
// outside 0-13 and while the toolkit is not initialised (or has no
// process-wide FreeType library). A program that cannot be read or that
// FreeType refuses gives a record without data. Takes the global mutex.
std::shared_ptr<const BuiltinStandardFont> GetBuiltinStandardFont(Int32 index);

class FontSubstBase14 : public FontSubstFreetypeAdaptor {
public:
    FontSubstBase14(const FontRequest& request, FontImpl* font);
    ~FontSubstBase14() override;

    // The names the font layer knows the rules by.
    static Int32 ChooseBase14Index(const FontRequest& request) { return GetStandardFontIndex(request); }
    static Int32 ChooseHelveticaByStyle(const FontRequest& request) { return GetHelveticaIndex(request); }

    // Counts the face loads.
    UInt32 GetSubstIDNumber() override { return m_change_count; }
    // Every answering operation loads the face of the wanted index first
    // (the Helvetica member by style when the request names no standard font).
    bool InitFontDescriptor(SDF::Obj* descriptor) override;
    SDF::Obj* GetFontDescriptor() override;
    bool GetGlyphWidth(UInt32 code, bool is_glyph_id, Int32& width) override;
    bool GetGlyphPath(UInt32 unicode, UInt32 glyph_id, std::vector<UInt8>& operators, std::vector<double>& points,
                      bool conic_to_cubic, double pdf_width) override;
    UInt32 GetUnitsPerEm() override;
    Filters::FilterPtr GetFontData() override;
    // Never for an exact look-up: this source is never the requested font
    // itself. Without code points only a standard family is served; with
    // them, a similar family whose text lies within the standard coverage.
    bool FindSubstitute(const UInt32* cps, UInt32 count, bool exact) override;
    // Whether the text lies within the standard coverage.
    bool PrepareToRenderText(const UInt32* cps, UInt32 count) override;
    bool IsAvailable() override { return true; }
    void Reset() override;
    // The standard name of the wanted index ("Helvetica-Bold").
    StackString128 GetSubstFontName() override;
    const char* GetName() const override { return "FontSubstBase14"; }

    // Loads the face of standard font `index` unless it is loaded already
    // (then only whether it is a standard font). False without a program:
    // an index outside 0-13 or no toolkit drops the face held, an empty
    // program keeps it.
    bool LoadFace(Int32 index);
    // LoadFace of the wanted index (the Helvetica member by style for none);
    // true at once when that face is loaded.
    bool LoadFaceForStyle();
    // Offers the face other holds: a later load of the same index takes it
    // instead of opening the same program again (the standard programs are
    // kept for the process, so the face would be the same). The load still
    // counts as one.
    void OfferFaceOf(const FontSubstBase14& other);

    Int32 GetStandardIndex() const noexcept { return m_std_index; }
    Int32 GetLoadedIndex() const noexcept { return m_loaded_index; }

private:
    // The wanted index, or the Helvetica member by style for none.
    Int32 WantedIndex() const;

    Int32 m_std_index;
    Int32 m_loaded_index = 14;
    UInt32 m_change_count = 0;
    CodepointSet m_coverage;
    // From OfferFaceOf: a face of standard font m_offered_index.
    FT::FreeTypeFacePtr m_offered_face;
    Int32 m_offered_index = 14;
};

namespace Fnt {

// The standard faces by their exact names, for the font-provider list of a
// document. Faces are made at 1000 points and 72 dpi whatever size is asked,
// once per standard font, and kept while the provider lives. No lock: one
// provider serves one thread at a time.
class Base14FontProvider : public FontSupport::iFontProvider {
public:
    // The library is not owned and must outlive the provider.
    explicit Base14FontProvider(FT::FreeTypeLibrary* library) noexcept : m_library(library) {}
    Base14FontProvider(const Base14FontProvider&) = delete;
    Base14FontProvider& operator=(const Base14FontProvider&) = delete;
    ~Base14FontProvider() override;

    // The family compared byte for byte: "Times" or "Times-Roman", "Helv" or
    // "Helvetica", "Courier", "Symbol"; bold and italic by the request's own
    // tests. Empty for other names, a styled Symbol, and a face that lacks
    // some of the request's code points.
    FT::FreeTypeFacePtr FindFont(const FontRequest& request, UInt32 char_size, UInt32 resolution) override;
    StringRef GetName() const override { return "Base14FontProvider"; }

private:
    FT::FreeTypeLibrary* m_library;
    FT::FreeTypeFacePtr m_faces[13];
};

}  // namespace Fnt
}  // namespace kzr::PDF
