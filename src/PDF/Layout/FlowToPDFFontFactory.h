#pragma once
// kzr::PDF::FlowToPDFFontFactory: the PDF fonts of one flow output handler,
// made once per layout face or font request and kept for the handler's
// life. A face that carries its TrueType program becomes an embedded Type0
// font over a CIDFontType2 whose CIDs are glyph indices
// (PDF/Font/CIDTrueTypeFontCreate.h), its program cut down to the glyphs
// used when the document ends (PDF/Layout/FlowFontSubset.h); any other
// face, and a request without a face, a font made for the request
// (PDF/Font/FontForRequest.h), whose program the font generation step
// writes at save time.
//
// A font that could not be made leaves its entry empty and the failure
// goes to the caller; the next request tries again.
#include <map>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "PDF/Font/Font.h"
#include "SDF/SDFFwd.h"

namespace kzr {
class FontRequest;
}
namespace kzr::FT {
class FreeTypeFace;
}

namespace kzr::PDF {

class FlowToPDFFontFactory {
public:
    explicit FlowToPDFFontFactory(SDF::SDFDoc* doc = nullptr) noexcept : mp_doc(doc) {}
    FlowToPDFFontFactory(const FlowToPDFFontFactory&) = delete;
    FlowToPDFFontFactory& operator=(const FlowToPDFFontFactory&) = delete;

    void SetDocument(SDF::SDFDoc* doc) noexcept { mp_doc = doc; }
    SDF::SDFDoc* GetDocument() const noexcept { return mp_doc; }

    // The key of a face: PostScript name, " [", data length, "]".
    static std::string FaceKey(const FT::FreeTypeFace& face);
    // The font of a scalable face (cached under FaceKey).
    Font GetFaceFont(const FT::FreeTypeFace& face);
    // The font of the request with option bit 0 set, cached under the
    // request's cache key and the suffix ("no_face", "box_font").
    Font GetNamedFont(const FontRequest& request, StringRef suffix);

    // Non-empty fonts held.
    UInt32 GetFontCount() const noexcept;

    // Cuts the program of every face font made here (not one another
    // handler of the document made first) down to the glyphs used, by font
    // dictionary; once per font.
    void SubsetEmbeddedFonts(const std::map<SDF::Obj*, std::vector<bool>>& used);

private:
    SDF::SDFDoc& Doc() const;

    SDF::SDFDoc* mp_doc = nullptr;
    std::map<std::string, Font, std::less<>> m_font_cache;
    // The whole programs of the face fonts made here, by font dictionary.
    std::map<SDF::Obj*, std::vector<UInt8>> m_programs;
};

}  // namespace kzr::PDF
