/*
 * Builds a Type0 font and its CIDFontType2 descendant in a document from an open FreeType face,
 * and embeds the font program on request. The buffer entry point opens the face and hands it to
 * CreateCIDTrueTypeFontHelper, which selects a charmap, looks for an already created font, and
 * otherwise fills in the dictionaries, widths and ToUnicode CMap. The mode picks one of two width
 * passes, and both rely on the charmap selected earlier. FreeType calls made directly here run
 * under FreeTypeLock, held in short scopes. The face is given up before embedding, which works
 * from the path or the buffer alone.
 */
#include "PDF/Font/CIDTrueTypeFontCreate.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <memory>
#include <vector>

#include "Common/Exception.h"
#include "Common/PresentationForms.h"
#include "Common/UString.h"
#include "Common/UnicodeUtils.h"
#include "Filters/FilterReader.h"
#include "Filters/Flate.h"
#include "Filters/StdFile.h"
#include "FontSupport/FontCommon.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/FreeTypeLock.h"
#include "PDF/Font/CMapWriter.h"
#include "PDF/Font/CreatedFonts.h"
#include "PDF/Font/WArrayBuilder.h"
#include "PDF/Font/FontDataMetrics.h"
#include "PDF/Font/FontLimits.h"
#include "SDF/Array.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF::Fnt {

// One bfrange maps each two-byte code to the UTF-16 unit of the same value, so <0041> reads as
// U+0041. That is right only where CIDs are code points; with glyph indices as CIDs it would give
// wrong text.
const char kIdentityUCSCMap[] =
    "/CIDInit /ProcSet findresource\nbegin\n12 dict\nbegin\nbegincmap\n/CIDSystemInfo 3 dict dup\nbegin\n"
    "/Registry (Adobe) def\n/Ordering (Identity) def\n/Supplement 0 def\nend def\n"
    "/CMapName /Adobe-Identity-UCS def\n/CMapVersion 1.000 def\n/CMapType 2 def\n/WMode 0 def\n"
    "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n1 beginbfrange\n<0000> <FFFF> <0000>\n"
    "endbfrange\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

namespace {

constexpr const char* kModule = "PDF/Font/Type0Font";
// The number of two-byte codes, 0x0000 to 0xFFFF. It bounds CIDs and glyph indices alike and sizes
// the tables indexed by them.
constexpr UInt32 kCIDCount = 0x10000;


SDF::Obj* StoreFlate(SDF::SDFDoc& doc, StringRef bytes) {
    return SDF::CreateIndirectStream(doc, bytes, std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096));
}

std::vector<UInt8> ReadWholeFile(const UString& path) {
    Filters::StdFile file(path, Filters::StdFile::e_read_mode, 65536);
    Filters::FilterReader reader(&file);
    std::vector<UInt8> bytes;
    UInt8 chunk[65536];
    while (UInt64 n = reader.Read(chunk, sizeof chunk)) {
        // Tested before the chunk is appended, so the vector never grows past the limit; a file of
        // exactly kMaxFontProgramBytes is accepted.
        if (bytes.size() + n > kMaxFontProgramBytes) {
            Common::ReportText({"size <= kMaxFontProgramBytes", __LINE__, kModule, "CreateCIDTrueTypeFontHelper"},
                               "The font file is too large to embed");
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

// Glyph-index mode: widths of every glyph but 0, and the glyph -> code table
// of the ToUnicode CMap from the selected charmap.
double PutGlyphWidthsAndToUnicode(SDF::SDFDoc& doc, FT_Face face, UInt32 upem, SDF::Obj& type0, SDF::Obj& cid_font,
                                  WArrayBuilder& w) {
    FT_Long glyphs = 0;
    UInt64 data_bytes = 0;
    {
        FT::FreeTypeLock lock;
        glyphs = face->num_glyphs;
        // A face without a stream counts as zero bytes, so the check below then rejects any glyph
        // count above 0.
        data_bytes = face->stream ? face->stream->size : 0;
    }
    // Every glyph takes at least a byte of the font's tables, so a count
    // beyond the data is damage; the glyph tables are sized by it.
    if (glyphs < 0 || static_cast<UInt64>(glyphs) > data_bytes || glyphs > static_cast<FT_Long>(kCIDCount)) {
        Common::Report({"num_glyphs <= data size", __LINE__, kModule, "CreateCIDTrueTypeFontHelper"},
                       "The font claims %ld glyphs, more than its data holds", static_cast<long>(glyphs));
    }
    const auto count = static_cast<UInt32>(glyphs);
    std::vector<FT_Fixed> advances(count, 0);
    // Sized for every two-byte index rather than for count, because the glyph indices come from
    // the charmap and need not stay below the claimed glyph count.
    std::vector<UInt32> codes(kCIDCount, 0);
    {
        FT::FreeTypeLock lock;
        // FT_LOAD_NO_SCALE gives advances in font units, independent of any size set on the face.
        // If the call fails, every glyph gets width 0 and the font is still made.
        if (count && FT_Get_Advances(face, 0, count, FT_LOAD_NO_SCALE, advances.data()) != 0)
            std::fill(advances.begin(), advances.end(), 0);
        FT_UInt glyph = 0;
        FT_ULong code = FT_Get_First_Char(face, &glyph);
        // A charmap lists each code once, in ascending order; the walk also
        // stops should a damaged one not advance.
        while (glyph != 0) {
            // The first code to reach a glyph wins: if U+0020 and U+00A0 share glyph 3, codes[3]
            // stays 0x20. Surrogates and values above 0x10FFFF are passed over since they are not
            // characters. As 0 marks an empty slot, code 0 is never recorded.
            if (glyph < kCIDCount && codes[glyph] == 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF))
                codes[glyph] = static_cast<UInt32>(code);
            const FT_ULong next = FT_Get_Next_Char(face, code, &glyph);
            if (next <= code) break;
            code = next;
        }
    }
    double max_width = 0;
    // Glyph 0 is left out because the caller has already written its advance as /DW.
    for (UInt32 g = 1; g < count; ++g) {
        const double width = ScaleToThousandths(static_cast<double>(advances[g]), upem);
        w.Add(g, width);
        max_width = std::max(max_width, width);
    }
    const char* name = "DefaultName";
    // Read back from the dictionary, so the caller must put BaseFont there before this call.
    if (SDF::Obj* base = cid_font.FindObj(SDF::Name("BaseFont")); base && base->IsName()) name = base->GetName();
    const std::string text = BuildGlyphToUnicodeCMapText(name, codes.data(), kCIDCount);
    type0.Put(SDF::Name("ToUnicode"), StoreFlate(doc, text));
    return max_width;
}

// Unicode mode: the glyph of every code point of the basic plane, and its
// width.
double PutCIDToGIDMap(SDF::SDFDoc& doc, FT_Face face, UInt32 upem, bool symbol, SDF::Obj& cid_font,
                      WArrayBuilder& w) {
    // 65536 CIDs at two bytes each make 131072 bytes. The high byte comes first: glyph 0x0124 for
    // CID 0x41 is stored as 0x01 at offset 130 and 0x24 at offset 131.
    std::string map(2 * kCIDCount, '\0');
    double max_width = 0;
    {
        FT::FreeTypeLock lock;
        for (UInt32 cid = 0; cid < kCIDCount; ++cid) {
            FT_UInt glyph = FT_Get_Char_Index(face, cid);
            if (glyph == 0 && symbol) {
                // Symbol charmaps often place their characters in the private use area. When CID
                // 0x41 has no glyph of its own, 0xF041, 0xF141 and 0xF241 are tried in that order
                // and the first hit is taken.
                for (UInt32 base : {0xF000u, 0xF100u, 0xF200u}) {
                    glyph = FT_Get_Char_Index(face, base + cid);
                    if (glyph) break;
                }
            }
            // A larger index does not fit a two-byte entry; cutting it down would name a different
            // glyph, so the CID counts as unmapped.
            if (glyph > 0xFFFF) glyph = 0;
            map[2 * cid] = static_cast<char>(glyph >> 8);
            map[2 * cid + 1] = static_cast<char>(glyph & 0xFF);
            // Unmapped CIDs keep entry 0 and get no /W entry, so they show glyph 0 with the /DW
            // width, which is that glyph's own advance.
            if (!glyph) continue;
            FT_Fixed advance = 0;
            // A failed lookup records width 0 for the CID; it does not fall back to /DW.
            if (FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance) != 0) advance = 0;
            const double width = ScaleToThousandths(static_cast<double>(advance), upem);
            w.Add(cid, width);
            max_width = std::max(max_width, width);
        }
    }
    cid_font.Put(SDF::Name("CIDToGIDMap"), StoreFlate(doc, map));
    return max_width;
}

}  // namespace

// Entries are gathered first because their number has to precede them in the bfchar block. A glyph
// 5 with code 0x1F600 becomes the line <0005> <D83DDE00>, its surrogate pair.
std::string BuildGlyphToUnicodeCMapText(const std::string& font_name, const UInt32* codes, UInt32 count) {
    std::string entries;
    UInt32 entry_count = 0;
    for (UInt32 g = 0; g < count && g < kCIDCount; ++g) {
        if (codes[g] == 0) continue;
        Unicode units[2];
        const size_t n = Uni::CodePoint_to_UTF16Nat(codes[g], units, 2);
        const Unicode* text = units;
        Int32 text_count = static_cast<Int32>(n);
        // Only single-unit text is decomposed. For a surrogate pair, text still points at units
        // and text_count stays 2.
        if (n == 1) text_count = DecomposePresentationForm(units, &text, kDecomposeLigatures | kDecomposePositionalForms);
        const Unicode glyph = static_cast<Unicode>(g);
        entries += '<';
        AppendHexUnits(entries, &glyph, 1);
        entries += "> <";
        AppendHexUnits(entries, text, static_cast<std::size_t>(text_count));
        entries += ">\n";
        ++entry_count;
    }
    std::string out =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo 3 dict dup begin\n"
        "/Registry (Vantrel) def\n/Ordering (Identity) def\n/Supplement 0 def\nend def\n/CMapName /";
    out += EscapeCMapName(font_name);
    out += " def\n/CMapType 2 def\n";
    // The codes are the two bytes of Identity-H.
    out += "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    out += std::to_string(entry_count) + " beginbfchar\n" + entries;
    out += "endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n%%EndResource\n%%EOF\n";
    return out;
}

bool HasTrueTypeOutlines(FT_FaceRec_* face) {
    if (!face) return false;
    FT::FreeTypeLock lock;
    if (!FT_IS_SFNT(face)) return false;
    FT_ULong length = 0;
    // With a null buffer and length 0, FreeType only reports the table's length and loads nothing.
    // An absent or empty table gives false.
    return FT_Load_Sfnt_Table(face, TTAG_glyf, 0, nullptr, &length) == 0 && length > 0;
}

Font CreateCIDTrueTypeFont(SDF::SDFDoc& doc, const UInt8* data, UInt64 size, bool embed, bool subset, Int32 mode) {
    const std::shared_ptr<FT::FreeTypeLibrary> library = FT::GetFreeTypeLibrary();
    FT_Face face = nullptr;
    {
        FT::FreeTypeLock lock;
        // A missing library, null data or size 0 becomes error 1 without calling FreeType.
        // FT_New_Memory_Face does not copy the buffer, so data must stay valid as long as the face
        // is in use.
        const FT_Error error = library && data && size
                                   ? FT_New_Memory_Face(static_cast<FT_Library>(library->GetHandle()), data,
                                                        static_cast<FT_Long>(size), 0, &face)
                                   : 1;
        if (error) {
            Common::ReportText({"!error", __LINE__, kModule, "CreateCIDTrueTypeFont"},
                               "The font file could not be opened or read");
        }
    }
    return CreateCIDTrueTypeFontHelper(doc, face, nullptr, data, size, embed, subset, mode);
}

Font CreateCIDTrueTypeFontHelper(SDF::SDFDoc& doc, FT_FaceRec_* face_rec, const UString* path, const UInt8* data,
                                 UInt64 size, bool embed, bool subset, Int32 mode) {
    // Ownership is taken before the argument check below, which can already throw.
    FaceOwner owner(face_rec);
    const FT_Face face = owner.Get();
    const ReportOrigin origin{kModule, "CreateCIDTrueTypeFontHelper"};
    if (!path && (!data || size == 0)) {
        Common::ReportText({"font_path != NULL || (buf != NULL && buf_sz != 0)", __LINE__, kModule,
                            "CreateCIDTrueTypeFontHelper"},
                           "Need to provide font path or buffer of data");
    }
    bool symbol = false;
    {
        FT::FreeTypeLock lock;
        FT::CharmapKind kind = FT::e_charmap_none;
        const Int32 index = FT::SelectPreferredCharmap(face, kind);
        // The index is checked before it is used on charmaps. A failed FT_Set_Charmap is ignored,
        // and later lookups then use whichever charmap the face already had.
        if (face->num_charmaps > 0 && index >= 0 && index < face->num_charmaps)
            (void)FT_Set_Charmap(face, face->charmaps[index]);
        symbol = kind == FT::e_charmap_symbol;
    }
    const std::string name = FontNameOfFace(face);
    SDF::Obj* type0 = nullptr;
    // A true result means type0 is a font made earlier; it is returned as it stands, without
    // refilling or embedding again. When a path is given, it alone identifies the font and the
    // buffer is left out.
    if (FindOrCreateFontDict(doc, face, name, type0, path, path ? nullptr : data, path ? 0 : size, mode)) {
        owner.Release();
        return Font(type0);
    }
    SDF::PutName(*type0, "Type", "Font");
    SDF::PutName(*type0, "Subtype", "Type0");
    SDF::PutName(*type0, "Encoding", "Identity-H");
    SDF::PutName(*type0, "BaseFont", name);
    SDF::Indirect* cid_font = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::PutArray(*type0, "DescendantFonts")->PushBack(cid_font);
    SDF::PutName(*cid_font, "Type", "Font");
    SDF::PutName(*cid_font, "Subtype", "CIDFontType2");
    SDF::PutName(*cid_font, "BaseFont", name);
    SDF::Indirect* system_info = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::PutString(*system_info, "Registry", "Adobe");
    SDF::PutString(*system_info, "Ordering", "Identity");
    SDF::PutNumberByName(*system_info, "Supplement", 0);
    cid_font->Put(SDF::Name("CIDSystemInfo"), system_info);
    SDF::Indirect* descriptor = SDF::SDFDoc::CreateIndirectDict(doc);
    cid_font->Put(SDF::Name("FontDescriptor"), descriptor);
    const double ascent = PutFaceDescriptor(*descriptor, face, name, origin);

    SetThousandthsSize(face, origin);
    PutCapHeightAndStemV(*descriptor, face, ascent);

    const UInt32 upem = UnitsPerEm(face, origin);
    // 1000 remains only when the advance of glyph 0 cannot be read.
    double dw = 1000;
    {
        FT::FreeTypeLock lock;
        FT_Fixed advance = 0;
        if (FT_Get_Advance(face, 0, FT_LOAD_NO_SCALE, &advance) == 0) dw = ScaleToThousandths(advance, upem);
    }
    SDF::PutNumberByName(*cid_font, "DW", dw);
    WArrayBuilder w(*SDF::PutArray(*cid_font, "W"));
    double max_width = 0;
    if (mode == kCIDModeGlyphIndex) {
        SDF::PutName(*cid_font, "CIDToGIDMap", "Identity");
        max_width = PutGlyphWidthsAndToUnicode(doc, face, upem, *type0, *cid_font, w);
    } else {
        max_width = PutCIDToGIDMap(doc, face, upem, symbol, *cid_font, w);
    }
    owner.Release();
    // The largest width passed to /W, or 0 when there was none; the /DW width is not counted.
    SDF::PutNumberByName(*descriptor, "MaxWidth", max_width);

    if (embed) {
        if (subset) SDF::PutArray(*type0, "_Subst");
        if (path) {
            const std::vector<UInt8> file = ReadWholeFile(*path);
            PutFontFile2(doc, *descriptor, file.data(), file.size(), subset);
        } else {
            PutFontFile2(doc, *descriptor, data, size, subset);
        }
    }
    // Glyph-index mode already stored its own ToUnicode during the width pass, and writing this
    // one there would replace it.
    if (mode != kCIDModeGlyphIndex) type0->Put(SDF::Name("ToUnicode"), StoreFlate(doc, kIdentityUCSCMap));
    return Font(type0);
}

}  // namespace kzr::PDF::Fnt
