/*
 * Keeps one lazily made font object per standard font and answers glyph questions from it.
 * GetStandardFontImpl creates the font and, in the same step, enters its glyph names in a shared
 * mask table, which StandardFontHasGlyph then reads. GetStandardGlyphOutline goes to the font
 * program itself. Where locks nest, the order is global, then font, then FreeType, and new code
 * must keep it to avoid a deadlock.
 */
#include "PDF/Font/StandardFonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Common/GlobalMutex.h"
#include "FontSupport/FreeTypeLock.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/NorvanceResources.h"
#include "PDF/Font/Type1Font.h"

namespace kzr::PDF {

namespace {

// Glyph names of the standard programs are read through a buffer this long.
constexpr unsigned kStandardGlyphNameBytes = 64;

struct StandardFontTables {
    std::array<std::unique_ptr<Fnt::Type1Font>, 14> fonts;
    // Glyph name -> bit i set when standard font i has a glyph of it.
    StandardGlyphNameTable masks;
    // Set once the names of font i are in masks. It stays set when the fonts are freed, so a font
    // made again is not scanned twice.
    std::array<bool, 14> named = {};
};

// Guarded by the global recursive mutex.
StandardFontTables& Tables() {
    // Allocated once and never deleted, so no destructor runs over the fonts at process exit;
    // FreeStandardFontImpls is what releases them.
    static StandardFontTables* const tables = new StandardFontTables();
    return *tables;
}

void AddGlyphNames(Int32 index, Fnt::Type1Font& font) {
    StandardFontTables& t = Tables();
    if (t.named[index] || !font.LoadFont()) return;
    std::lock_guard<std::recursive_mutex> font_lock(font.GetFontMutex());
    FT_Face face = font.GetProgramFace();
    FT::FreeTypeLock ft_lock;
    RegisterFaceGlyphNames(face, t.masks, static_cast<UInt16>(1u << index));
    t.named[index] = true;
}

}  // namespace

void RegisterFaceGlyphNames(FT_FaceRec_* face, StandardGlyphNameTable& table, UInt16 bit) {
    char name[kStandardGlyphNameBytes];
    // Most names are new to the table: no rehash on the way.
    if (face->num_glyphs > 0) table.reserve(table.size() + static_cast<std::size_t>(face->num_glyphs));
    for (FT_Long g = 0; g < face->num_glyphs; ++g) {
        if (FT_Get_Glyph_Name(face, static_cast<FT_UInt>(g), name, sizeof name) != 0 || !name[0]) continue;
        // A new name starts with mask 0. If fonts 0 and 3 both have the glyph, the mask goes from
        // 0x0001 to 0x0009.
        UInt16& mask = table[name];
        mask = static_cast<UInt16>(mask | bit);
    }
}

// The table keeps ownership: callers must not delete the result, and it is valid only until
// FreeStandardFontImpls runs.
Fnt::Type1Font* GetStandardFontImpl(Int32 index) {
    std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
    if (!IsToolkitInitialised() || index < 0 || index >= Fnt::kNotStandardFont) return nullptr;
    StandardFontTables& t = Tables();
    if (!t.fonts[index]) {
        t.fonts[index] = GetBase14Font(Fnt::FontUtil::GetBase14Font(index).m_name);
        AddGlyphNames(index, *t.fonts[index]);
    }
    return t.fonts[index].get();
}

bool StandardFontHasGlyph(Int32 index, const char* name) {
    std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
    // Asking for the font first fills the masks; without it, a font nobody has used yet would seem
    // to have no glyphs.
    if (!name || !GetStandardFontImpl(index)) return false;
    const StandardFontTables& t = Tables();
    auto it = t.masks.find(name);
    return it != t.masks.end() && (it->second & (1u << index)) != 0;
}

bool GetStandardGlyphOutline(Int32 index, const char* name, std::vector<UInt8>& oprs, std::vector<double>& points,
                             bool conics2cubics, double width) {
    Fnt::Type1Font* font = GetStandardFontImpl(index);
    if (!font) return false;
    if (!name || std::strcmp(name, "space") == 0) return true;
    if (!font->LoadFont()) return false;
    std::lock_guard<std::recursive_mutex> font_lock(font->GetFontMutex());
    FT_Face face = font->GetProgramFace();
    FT_UInt glyph = 0;
    {
        FT::FreeTypeLock ft_lock;
        glyph = FT_Get_Name_Index(face, const_cast<char*>(name));
    }
    // FreeType gives index 0 for an unknown name. That is also the index of .notdef, so asking for
    // .notdef by name answers false too.
    if (glyph == 0) return false;
    // The vectors may already hold earlier outlines. Only points from here on belong to this
    // glyph, and only they are narrowed.
    const std::size_t first = points.size();
    // Not narrowed here: the natural width is the program's own advance.
    if (!Fnt::LoadGlyphOutline(face, glyph, true, oprs, points, std::numeric_limits<double>::infinity(), conics2cubics,
                               false) ||
        points.size() == first) {
        return false;
    }
    double advance = 0;
    {
        // The glyph slot still holds the glyph just loaded (unscaled,
        // unhinted): the font's lock keeps other loads out of this face.
        FT::FreeTypeLock ft_lock;
        advance = static_cast<double>(face->glyph->metrics.horiAdvance);
    }
    const double units = face->units_per_EM ? face->units_per_EM : 1000;
    const double natural = advance * 1000 / units;
    // With 2048 units per em, an advance of 1024 is a natural width of 500; a requested width of
    // 250 gives factor 0.5. A zero or negative advance gives 1, which avoids the division and
    // leaves the outline alone.
    const double factor = natural > 0 ? width / natural : 1;
    if (factor < 1 && width > 0) {
        // Coordinates alternate x and y, so steps of 2 touch x only. The minimum must be known
        // before any point moves: with xmin 100 and factor 0.5, x 300 becomes 200 while x 100
        // stays.
        double xmin = points[first];
        for (std::size_t i = first; i < points.size(); i += 2) xmin = std::min(xmin, points[i]);
        for (std::size_t i = first; i < points.size(); i += 2) points[i] = (points[i] - xmin) * factor + xmin;
    }
    return true;
}

void FreeStandardFontImpls() noexcept {
    std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
    // Emptied slots are filled again by the next GetStandardFontImpl call, provided the toolkit is
    // initialised then.
    for (auto& font : Tables().fonts) font.reset();
}

}  // namespace kzr::PDF
