// Where the glyphs of a font without a usable program come from.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cctype>
#include <cstring>
#include <string>

#include "Common/GlobalMutex.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/FreeTypeLock.h"
#include "PDF/Font/ConfiguredSubstitutes.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/StandardFonts.h"

namespace kzr::PDF {

namespace {

// The collection slot of a composite font's ordering; 0 (identity) for
// simple fonts and other orderings.
int SlotOfOrdering(FontImpl& font) {
    if (font.IsSimple()) return e_collection_identity;
    std::string ordering = font.GetOrdering();
    for (char& c : ordering) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ordering.rfind("japan2", 0) == 0) return e_collection_japan2;
    if (ordering.rfind("japan", 0) == 0) return e_collection_japan1;
    if (ordering.rfind("korea", 0) == 0) return e_collection_korea1;
    if (ordering.rfind("cns1", 0) == 0) return e_collection_cns1;
    if (ordering.rfind("gb1", 0) == 0) return e_collection_gb1;
    return e_collection_identity;
}

// A face of a font file on the process-wide library, or null.
FT_Face OpenFileFace(const UString& path, Int32 index, std::shared_ptr<FT::FreeTypeLibrary>& library) {
    if (path.Empty() || index < 0) return nullptr;
    library = FT::GetFreeTypeLibrary();
    if (!library) return nullptr;
    const std::string file = path.ConvertToUtf8();
    FT::FreeTypeLock ft_lock;
    FT_Face face = nullptr;
    if (FT_New_Face(static_cast<FT_Library>(library->GetHandle()), file.c_str(), index, &face) != 0) return nullptr;
    return face;
}

// The standard font of the flags, for a font nothing else serves.
Int32 FallbackStandardFont(const FontImpl& font) {
    if (font.IsFixedWidth()) return font.IsItalic() ? Font::e_courier_oblique : Font::e_courier;
    if (font.IsSerif()) return font.IsItalic() ? Font::e_times_italic : Font::e_times_roman;
    return font.IsItalic() ? Font::e_helvetica_oblique : Font::e_helvetica;
}

}  // namespace

bool FontImpl::ResolveSubstitute(const std::vector<UInt32>& codepoints) {
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    if (m_subst_kind != 0) return true;

    // A configured file for the name, else a collection font for its
    // character collection.
    const ConfiguredSubstitute configured = LookupConfiguredSubstitute(GetName());
    UString path = configured.found ? configured.path : GetConfiguredCollectionFile(SlotOfOrdering(*this));
    const Int32 face_index = configured.found ? configured.index : 0;
    if (!path.Empty()) {
        if (FT_Face face = OpenFileFace(path, face_index, m_ft_library)) {
            m_subst_face = face;
            m_subst_face_path = path.ConvertToUtf8();
            m_subst_kind = 1;
            return true;
        }
    } else if (const int index = GetStandardType1FontType(); index < Fnt::kNotStandardFont) {
        // The font's own standard program, when it has every glyph the
        // encoding names.
        bool usable = index == Font::e_symbol || index == Font::e_zapf_dingbats;
        if (!usable) {
            std::lock_guard<std::recursive_mutex> global(GetGlobalRecursiveMutex());
            usable = GetStandardFontImpl(index) != nullptr;
            const char* const* names = GetEncoding();
            for (int c = 0; usable && names && c < 256; ++c) {
                if (names[c] && std::strcmp(names[c], ".notdef") != 0) usable = StandardFontHasGlyph(index, names[c]);
            }
        }
        if (usable) {
            m_subst_kind = 3;
            return true;
        }
    }
    m_subst_kind = 2;
    if (!RunSubstitutionChain(codepoints)) m_subst_base14 = FallbackStandardFont(*this);
    return true;
}

}  // namespace kzr::PDF
