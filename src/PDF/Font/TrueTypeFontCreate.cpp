/*
 * Turns the bytes of a TrueType file into a PDF font dictionary. StreamCreate checks the input,
 * cuts a font out of a collection and opens a FreeType face; CreateTrueTypeHelper then looks for
 * an existing dictionary and otherwise fills a new one from that face. The character map is
 * selected first and the size set next, because the width loop depends on both. FreeType reads the
 * font bytes in place, so they have to outlive the face, and the direct calls on the face are made
 * under FreeTypeLock.
 */
#include "PDF/Font/TrueTypeFontCreate.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Common/Exception.h"
#include "FontSupport/FontCommon.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/FreeTypeLock.h"
#include "PDF/Font/CreatedFonts.h"
#include "PDF/Font/FontDataMetrics.h"
#include "SDF/Array.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF::Fnt {

namespace {

constexpr const char* kModule = "PDF/Font/TrueTypeFont";

[[noreturn]] void FailToOpen(const char* condition, int line) {
    Common::ReportText({condition, line, kModule, "StreamCreate"}, "The font file could not be opened or read");
}

// The charmap of a simple TrueType font and the Encoding it stands for
// (null for none). The last map of each kind counts.
struct CharmapChoice {
    FT_CharMap charmap = nullptr;
    const char* encoding = nullptr;
    // Tells LoadCode to try the shifted code ranges as well; set just for the Windows Symbol map.
    bool symbol = false;
};

CharmapChoice ChooseCharmap(FT_Face face) {
    FT_CharMap unicode = nullptr, mac_roman = nullptr, symbol = nullptr;
    for (FT_Int i = 0; i < face->num_charmaps; ++i) {
        FT_CharMap map = face->charmaps[i];
        if (map->platform_id == 3 && map->encoding_id == 1) unicode = map;
        if (map->platform_id == 1 && map->encoding_id == 0) mac_roman = map;
        if (map->platform_id == 3 && map->encoding_id == 0) symbol = map;
    }
    // A Unicode map wins over Mac Roman and that over Symbol, whatever their order in the file. A
    // Symbol map or an unknown first map names no Encoding, since its codes need not follow a
    // standard Latin table.
    if (unicode) return {unicode, "WinAnsiEncoding", false};
    if (mac_roman) return {mac_roman, "MacRomanEncoding", false};
    if (symbol) return {symbol, nullptr, true};
    return {face->num_charmaps > 0 ? face->charmaps[0] : nullptr, nullptr, false};
}

// Loads the glyph of a one-byte code. A Windows Symbol map keeps its
// glyphs at U+F000 and up (as readers look them up for a symbolic font);
// without that every code would measure as .notdef.
bool LoadCode(FT_Face face, UInt32 code, bool symbol) {
    if (symbol && FT_Get_Char_Index(face, code) == 0) {
        // Code 0x41 without a direct glyph is tried as 0xF041, 0xF141 and 0xF241, and the first
        // hit is loaded.
        for (UInt32 base : {0xF000u, 0xF100u, 0xF200u}) {
            if (FT_Get_Char_Index(face, base + code) != 0) return FT_Load_Char(face, base + code, FT_LOAD_DEFAULT) == 0;
        }
    }
    // FreeType loads glyph 0 for an unmapped code and reports success, so such a code counts as
    // loaded and gets the width of .notdef.
    return FT_Load_Char(face, code, FT_LOAD_DEFAULT) == 0;
}

}  // namespace

Font StreamCreate(SDF::SDFDoc& doc, const UInt8* data, Int64 size, bool embed, bool subset) {
    if (size <= 0 || !data) FailToOpen("font_sz>0", __LINE__);
    const auto bytes = static_cast<UInt64>(size);
    std::vector<unsigned char> extracted;
    if (bytes >= 4 && std::memcmp(data, "ttcf", 4) == 0) {
        try {
            FT::ExtractTtfFromTtc(data, bytes, extracted, nullptr, 0);
        } catch (const Common::Exception& e) {
            // A resource failure passes through unchanged; another extraction error is treated
            // like an empty result, so both end in the same report below.
            if (Common::IsResourceFailure(e)) throw;
            extracted.clear();
        }
        if (extracted.empty()) {
            Common::ReportText({"out_font.size() > 0", __LINE__, kModule, "StreamCreate"},
                               "Failed to extract ttf from ttc");
        }
    }
    // The face reads this memory without a copy, so extracted has to stay alive in this function
    // until the helper has returned.
    const UInt8* face_data = extracted.empty() ? data : extracted.data();
    const UInt64 face_size = extracted.empty() ? bytes : extracted.size();
    const std::shared_ptr<FT::FreeTypeLibrary> library = FT::GetFreeTypeLibrary();
    if (!library) FailToOpen("FT::gl_ft_lib", __LINE__);
    FT_Face face = nullptr;
    {
        FT::FreeTypeLock lock;
        const FT_Error error = FT_New_Memory_Face(static_cast<FT_Library>(library->GetHandle()), face_data,
                                                  static_cast<FT_Long>(face_size), 0, &face);
        if (error) FailToOpen("!error", __LINE__);
    }
    return CreateTrueTypeHelper(doc, face, data, bytes, extracted.empty() ? nullptr : extracted.data(),
                                extracted.size(), embed, subset);
}

Font CreateTrueTypeHelper(SDF::SDFDoc& doc, FT_FaceRec_* face_rec, const UInt8* data, UInt64 size,
                          const UInt8* key_data, UInt64 key_size, bool embed, bool subset) {
    FaceOwner owner(face_rec);
    const FT_Face face = owner.Get();
    const ReportOrigin origin{kModule, "CreateTrueTypeHelper"};
    const std::string name = FontNameOfFace(face);
    SDF::Obj* dict = nullptr;
    // A single font file is its own key data: the name alone would give two
    // fonts of one name one dictionary.
    if (!key_data || key_size == 0) {
        key_data = data;
        key_size = size;
    }
    if (FindOrCreateFontDict(doc, face, name, dict, nullptr, key_data, key_size, -1)) {
        owner.Release();
        return Font(dict);
    }
    SDF::PutName(*dict, "Type", "Font");
    SDF::PutName(*dict, "Subtype", "TrueType");
    SDF::PutName(*dict, "BaseFont", name);
    SDF::Indirect* descriptor = SDF::SDFDoc::CreateIndirectDict(doc);
    dict->Put(SDF::Name("FontDescriptor"), descriptor);
    const double ascent = PutFaceDescriptor(*descriptor, face, name, origin);

    CharmapChoice choice;
    {
        FT::FreeTypeLock lock;
        choice = ChooseCharmap(face);
        // A face without charmaps takes the value 1 here, so it ends in the same report as a
        // failed selection.
        const FT_Error error = choice.charmap ? FT_Set_Charmap(face, choice.charmap) : 1;
        if (error) {
            Common::ReportText({"!error && face->num_charmaps>0", __LINE__, kModule, "CreateTrueTypeHelper"},
                               "Failed to select the charmap.");
        }
    }
    if (choice.encoding) SDF::PutName(*dict, "Encoding", choice.encoding);

    // Glyph measures below are read in the scale set here, so this precedes the cap height, the
    // stem and the widths.
    SetThousandthsSize(face, origin);
    PutCapHeightAndStemV(*descriptor, face, ascent);

    SDF::PutNumberByName(*dict, "FirstChar", 0);
    SDF::PutNumberByName(*dict, "LastChar", 255);
    // Both arrays take one entry per code from 0 to 255, matching FirstChar and LastChar. A code
    // that fails to load still pushes an entry, else the later widths would shift to wrong codes.
    SDF::Array* widths = SDF::PutArray(*dict, "Widths");
    SDF::Array* glyph_widths = SDF::PutArray(*dict, "__kzrGlyphWidths");
    double sum = 0, max_width = 0;
    float outline_width = 1000;
    UInt32 loaded = 0;
    for (UInt32 code = 0; code < 256; ++code) {
        float advance = 0;
        {
            FT::FreeTypeLock lock;
            if (LoadCode(face, code, choice.symbol)) {
                // FreeType gives 26.6 fixed point: an advance.x of 35584 is 35584 / 64 = 556. The
                // slot is read before the next load overwrites it.
                advance = static_cast<float>(face->glyph->advance.x) / 64.0f;
                outline_width = static_cast<float>(face->glyph->metrics.width) / 64.0f;
                sum += advance;
                ++loaded;
            }
        }
        SDF::PushBackNumber(*widths, advance);
        SDF::PushBackNumber(*glyph_widths, outline_width);
        max_width = std::max<double>(max_width, advance);
    }
    // No code loads: no mean to give.
    SDF::PutNumberByName(*descriptor, "AvgWidth", loaded ? sum / loaded : 0);
    SDF::PutNumberByName(*descriptor, "MaxWidth", max_width);
    owner.Release();

    if (embed) {
        if (subset) SDF::PutArray(*dict, "_Subst");
        PutFontFile2(doc, *descriptor, data, size, subset);
    }
    return Font(dict);
}

}  // namespace kzr::PDF::Fnt
