#include "PDF/Layout/FlowToPDFFontFactory.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <vector>

#include "Common/Exception.h"
#include "FontSupport/FontCommon.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeFace.h"
#include "PDF/Font/CIDTrueTypeFontCreate.h"
#include "PDF/Font/FontForRequest.h"

namespace kzr::PDF {

namespace {

// Only TrueType outlines belong under a CIDFontType2.
bool FactoryCanEmbedFaceData(const FT::FreeTypeFace& face) {
    FT_Face ft = face.GetFTFace();
    if (!ft || !face.GetFontData() || face.GetFontDataLength() == 0) return false;
    return Fnt::HasTrueTypeOutlines(ft);
}

bool FactoryIsCollection(const FT::FreeTypeFace& face) {
    return face.GetFontDataLength() >= 4 && std::memcmp(face.GetFontData(), "ttcf", 4) == 0;
}

}  // namespace

SDF::SDFDoc& FlowToPDFFontFactory::Doc() const {
    KZR_VERIFY(mp_doc, "The flow output has no document for its fonts");
    return *mp_doc;
}

std::string FlowToPDFFontFactory::FaceKey(const FT::FreeTypeFace& face) {
    return face.GetPostScriptName() + " [" + std::to_string(face.GetFontDataLength()) + "]";
}

Font FlowToPDFFontFactory::GetFaceFont(const FT::FreeTypeFace& face) {
    const std::string key = FaceKey(face);
    Font& entry = m_font_cache[key];
    if (!entry.IsEmpty()) return entry;
    if (FactoryCanEmbedFaceData(face)) {
        // A member of a collection is embedded on its own: the program of a
        // CIDFontType2 is one TrueType font, and the face may be any member.
        std::vector<unsigned char> member;
        if (FactoryIsCollection(face)) {
            FT::ExtractTtfFromTtc(face.GetFontData(), face.GetFontDataLength(), member, nullptr,
                                  static_cast<Int32>(face.GetFTFace()->face_index));
        }
        const UInt8* data = member.empty() ? face.GetFontData() : member.data();
        const UInt64 size = member.empty() ? face.GetFontDataLength() : member.size();
        // The whole program goes in: the document's font rebuilding would
        // turn a font marked for subsetting into a CFF font, and the glyph
        // indices written must stay those of this TrueType program.
        entry = Fnt::CreateCIDTrueTypeFont(Doc(), data, size, true, false, Fnt::kCIDModeGlyphIndex);
    } else {
        FontRequest request;
        request.SetFamilyName(face.GetPostScriptName());
        Font made;
        entry = Fnt::CreateFontForRequest(made, Doc(), request, StringRef(), 0);
    }
    return entry;
}

Font FlowToPDFFontFactory::GetNamedFont(const FontRequest& request, StringRef suffix) {
    const auto cache_key = request.GetCacheKey();
    std::string key(cache_key.GetStringRef().data(), cache_key.GetStringRef().size());
    key.append(suffix.data(), suffix.size());
    Font& entry = m_font_cache[key];
    if (entry.IsEmpty()) {
        FontRequest copy(request);
        copy.SetOption();
        Font made;
        entry = Fnt::CreateFontForRequest(made, Doc(), copy, StringRef(), 0);
    }
    return entry;
}

UInt32 FlowToPDFFontFactory::GetFontCount() const noexcept {
    UInt32 count = 0;
    for (const auto& entry : m_font_cache) count += entry.second.IsEmpty() ? 0 : 1;
    return count;
}

}  // namespace kzr::PDF
