#pragma once
// kzr::PDF::iPlatformFontSubst: a source of substitute glyphs for one PDF
// font that has no usable program of its own. The standard-font source, the
// system-font source, the web-font source, the plain FreeType sources and the
// chain that cascades over all of them implement it.
//
// Contract:
// - A source serves one font: it keeps a copy of the font's FontRequest and
//   a pointer to the font (not owned; the font owns its source).
// - The font layer calls a source only with the font's mutex held; sources
//   keep no lock of their own. FreeType calls run under the process-wide
//   FreeType lock.
// - A source that cannot serve answers false, null or an empty face, never
//   an exception; the caller moves on to the next source or to the standard
//   metrics. Exceptions are left for damage of the caller's objects ("Invalid
//   parent font") and for resource failures.
// - Widths and outlines are in thousandths of an em, whatever the face's
//   design grid; outline points are appended (x, y pairs, y negated as the
//   glyph-outline capture gives them).
#include <vector>

#include "Common/Types.h"
#include "Filters/Filter.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeFace.h"
#include "SDF/SDFFwd.h"

namespace kzr::SDF {
class Obj;
}

namespace kzr::PDF {

class FontImpl;

class iPlatformFontSubst {
public:
    virtual ~iPlatformFontSubst() = default;

    // Changes whenever the face behind the source changes; the font hands it
    // on as its substitution number (caches of glyphs key on it).
    virtual UInt32 GetSubstIDNumber() = 0;
    // Writes the metrics of the substitute face into a FontDescriptor
    // dictionary.
    virtual bool InitFontDescriptor(SDF::Obj* descriptor) = 0;
    // The FontDescriptor of the substituted font, filled by
    // InitFontDescriptor; null when it cannot be filled.
    virtual SDF::Obj* GetFontDescriptor() = 0;
    // The advance of a code point, or of a glyph id of the font's own program.
    virtual bool GetGlyphWidth(UInt32 code, bool is_glyph_id, Int32& width) = 0;
    // The outline of a code point; unicode 0 asks for glyph_id instead. x is
    // narrowed where the glyph is wider than pdf_width.
    virtual bool GetGlyphPath(UInt32 unicode, UInt32 glyph_id, std::vector<UInt8>& operators,
                              std::vector<double>& points, bool conic_to_cubic, double pdf_width) = 0;
    // The units per em of the widths and outlines answered: 1000.
    virtual UInt32 GetUnitsPerEm() = 0;
    // A new input filter over the substitute's font program (the caller owns
    // it); null when there is none.
    virtual Filters::FilterPtr GetFontData() = 0;
    // Makes the source serve the request and these code points (count of
    // them at cps); `exact` demands the requested family itself.
    virtual bool FindSubstitute(const UInt32* cps, UInt32 count, bool exact) = 0;
    // The text about to be drawn; false when the source cannot show it.
    virtual bool PrepareToRenderText(const UInt32* cps, UInt32 count);
    // Whether the source can work at all on this system.
    virtual bool IsAvailable();
    // Forgets the code points gathered so far.
    virtual void Reset() = 0;
    // The name of the substitute font.
    virtual StackString128 GetSubstFontName() = 0;
    // The source's class name.
    virtual const char* GetName() const = 0;
    // The current substitute face; empty when there is none.
    virtual FT::FreeTypeFacePtr GetActiveFace() = 0;

    // The names the font layer knows these operations by.
    bool SelectForCodepoints(const UInt32* cps, UInt32 count, bool exact) { return FindSubstitute(cps, count, exact); }
    bool AddCodepoints(const UInt32* cps, UInt32 count) { return PrepareToRenderText(cps, count); }
    FT::FreeTypeFacePtr GetFace() { return GetActiveFace(); }
};

inline bool iPlatformFontSubst::PrepareToRenderText(const UInt32*, UInt32) { return false; }
inline bool iPlatformFontSubst::IsAvailable() { return true; }

}  // namespace kzr::PDF
