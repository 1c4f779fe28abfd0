/*
 * Opens a font held in memory through FreeType and answers questions about its glyphs, coverage,
 * metrics and names. The constructors all run Build, which opens the face, picks a charmap,
 * derives the symbol base and sets the size, in that order. Code points may be shifted by the
 * symbol base or the symbol ranges before they reach the chosen charmap. Coverage comes from those
 * ranges or from the charmap, is built on first request and is dropped when the ranges change.
 * FreeType reads the font bytes in place, so they must outlive the face.
 */
#include "FontSupport/FreeTypeFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Common/UnicodeUtils.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FontVendorClass.h"
#include "FontSupport/FontSupportLimits.h"
#include "FontSupport/FreeTypeException.h"
#include "FontSupport/FreeTypeHandle.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/SymbolFontCodes.h"

namespace kzr::FT {

namespace {

constexpr FT_Int32 kDefaultLoadFlags = FT_LOAD_NO_HINTING;
constexpr UInt32 kMicrosoftSymbolBase = 0xF000;

// Name strings are the font's bytes: lone surrogates become U+FFFD rather
// than failing the whole name.
std::string Utf16BeToUtf8(const FT_Byte* bytes, FT_UInt length) {
    std::string out;
    out.reserve(length);
    char buffer[8];
    // Stops before a lone last byte, so a name of odd length loses that byte and is not read past
    // its end.
    for (FT_UInt i = 0; i + 1 < length; i += 2) {
        UInt32 cp = static_cast<UInt32>(bytes[i]) << 8 | bytes[i + 1];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < length) {
            const UInt32 low = static_cast<UInt32>(bytes[i + 2]) << 8 | bytes[i + 3];
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600. The extra step of i skips the low half.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
        const StringRef encoded = Uni::CodePointToUTF8Ref(cp, buffer);
        out.append(encoded.data(), encoded.size());
    }
    return out;
}

// Names that are not UTF-16 are returned as their raw bytes, without any conversion to UTF-8.
std::string DecodeName(const FT_SfntName& name, bool utf16) {
    if (utf16) return Utf16BeToUtf8(name.string, name.string_len);
    return std::string(reinterpret_cast<const char*>(name.string), name.string_len);
}

bool IsUtf16Platform(FT_UShort platform) { return platform == TT_PLATFORM_APPLE_UNICODE || platform == TT_PLATFORM_MICROSOFT; }

// A record that cannot be read throws here, whereas DetectBoxFont passes over such a record.
void ReadName(FT_Face face, FT_UInt i, FT_SfntName& name) {
    if (const FT_Error error = FT_Get_Sfnt_Name(face, i, &name))
        ReportFreeTypeError(KZR_SITE("FT_Get_Sfnt_Name(mFace, i, &fn)", ""), error);
}

}  // namespace

FontFormat FontFormatFromName(StringRef name) noexcept {
    static constexpr const char* kNames[] = {"TrueType", "Type 1", "BDF", "PCF", "Type 42",
                                             "CID Type 1", "CFF", "PFR", "Windows FNT"};
    for (int i = 0; i < 9; ++i) {
        // The result is the list index plus one, so the list must keep the order of the FontFormat
        // values: "CFF" at index 6 gives 7.
        if (name == kNames[i]) return static_cast<FontFormat>(i + 1);
    }
    return e_format_other;
}

// The bytes are borrowed: the caller has to keep them alive and unchanged until this face is
// destroyed.
FreeTypeFace::FreeTypeFace(FreeTypeLibrary& library, const unsigned char* data, UInt32 length,
                           const FaceSource& source, FaceSizeKey key)
    : m_data(data), m_length(length) {
    Build(library, &source, key);
}

FreeTypeFace::FreeTypeFace(FreeTypeLibrary& library, FontDataPtr data, const FaceSource& source, FaceSizeKey key)
    : m_data_owner(std::move(data)) {
    if (m_data_owner) {
        // m_data points into the shared buffer, which m_data_owner keeps alive as long as the
        // face.
        m_data = m_data_owner->GetData();
        m_length = m_data_owner->GetCapacity();
    }
    Build(library, &source, key);
}

FreeTypeFace::FreeTypeFace(FreeTypeLibrary& library, const unsigned char* data, UInt32 length, FaceSizeKey key)
    : m_data(data), m_length(length) {
    Build(library, nullptr, key);
}

FreeTypeFace::FreeTypeFace(FreeTypeLibrary& library, FontDataPtr data, FaceSizeKey key)
    : m_data_owner(std::move(data)) {
    if (m_data_owner) {
        m_data = m_data_owner->GetData();
        m_length = m_data_owner->GetCapacity();
    }
    Build(library, nullptr, key);
}

FreeTypeFace::~FreeTypeFace() {
    // The FreeType face goes before the data it reads.
    m_handle->DoneFace(mFace);
    mFace = nullptr;
}

void FreeTypeFace::Build(FreeTypeLibrary& library, const FaceSource* source, FaceSizeKey key) {
    // The handle, source and resolution must be set first: OpenFace uses the handle and the
    // source's face name, and SetCharSize passes the resolution on.
    m_handle = library.GetFreeTypeHandle();
    if (source) m_source = *source;
    m_resolution = key.GetResolution();
    OpenFace();
    try {
        // The load flags are stored as an integer cast to a pointer, so this value must not be
        // dereferenced.
        mFace->generic.data = reinterpret_cast<void*>(static_cast<std::intptr_t>(kDefaultLoadFlags));
        SelectCharmap();
        SetSymbolBaseFromName(GetFamilyName());
        SetCharSize(key.GetCharSize(), key.GetCharSize());
    } catch (...) {
        // The destructor does not run when a constructor throws, so the opened face has to be
        // closed here.
        m_handle->DoneFace(mFace);
        mFace = nullptr;
        throw;
    }
}

void FreeTypeFace::OpenFace() {
    const StringRef face_name = m_source.GetFaceName();
    UInt32 index = 0;
    // A face name that does not parse as a number selects face 0.
    if (!face_name.ToUInt(index)) index = 0;
    const auto [before, style] = face_name.SplitAt(' ');
    (void)before;

    FT_Open_Args args = {};
    args.flags = FT_OPEN_MEMORY;
    args.memory_base = m_data;
    args.memory_size = static_cast<FT_Long>(m_length);
    // The low 16 bits of FreeType's face index select the face, the bits
    // above it the named instance: a larger face index would ask for another
    // instance.
    if (index > 0xFFFF || !m_data) {
        ReportFreeTypeError(KZR_SITE("FT_Open_Face(mLibrary->get(), &args, id, &mFace)", ""),
                            FT_Err_Invalid_Argument);
    }
    // Instance 0 is the default instance, 1 to n the named ones; without a
    // match of the asked style the last one tried is taken.
    UInt32 instances = 0;
    for (UInt32 i = 0;; ++i) {
        FT_Face face = nullptr;
        // Instance 3 of face 2 is asked for as (3 << 16) + 2 = 0x30002.
        const FT_Long id = static_cast<FT_Long>((i << 16) + index);
        if (const int error = m_handle->OpenFace(args, id, &face)) {
            ReportFreeTypeError(KZR_SITE("FT_Open_Face(mLibrary->get(), &args, id, &mFace)", ""), error);
        }
        // FreeType reports the number of named instances in the bits of style_flags above the low
        // 16. It is taken from the default instance and capped, so a font's own claim cannot make
        // the loop long.
        if (i == 0) instances = std::min<UInt32>(static_cast<UInt32>(face->style_flags >> 16) & 0x7FFF,
                                                 kMaxNamedInstancesTried);
        const StringRef family(face->family_name);
        const StringRef style_name(face->style_name);
        // Takes the first face whose family equals the whole asked name or whose style matches. If
        // no style is asked for, or the font has no named instances, the default instance is taken
        // at once.
        if (family == face_name || style.empty() || style_name == style || i >= instances) {
            mFace = face;
            break;
        }
        m_handle->DoneFace(face);
    }
    DetectBoxFont();
}

void FreeTypeFace::DetectBoxFont() {
    const FT_UInt count = FT_Get_Sfnt_Name_Count(mFace);
    // Runs backwards and stops at the first Microsoft description it can read, so the last such
    // record alone decides, whether or not its text matches.
    for (FT_UInt i = count; i-- > 0;) {
        FT_SfntName name;
        if (FT_Get_Sfnt_Name(mFace, i, &name) != 0) continue;
        if (name.platform_id != TT_PLATFORM_MICROSOFT || name.name_id != TT_NAME_ID_DESCRIPTION) continue;
        m_is_box_font = Utf16BeToUtf8(name.string, name.string_len) == "vantrel box font";
        return;
    }
}

void FreeTypeFace::SelectCharmap() {
    // FreeType normally selects a Unicode charmap on opening, and that choice is kept. The search
    // below is for faces where it did not.
    if (mFace->charmap && mFace->charmap->encoding == FT_ENCODING_UNICODE) return;
    int best = -1;
    for (int i = 0; i < mFace->num_charmaps; ++i) {
        const FT_CharMap map = mFace->charmaps[i];
        // A full 32-bit Microsoft map replaces any earlier candidate because it also reaches code
        // points above 0xFFFF. The 16-bit kinds count only while nothing has been found, so the
        // first of them wins.
        if (map->platform_id == TT_PLATFORM_MICROSOFT && map->encoding_id == TT_MS_ID_UCS_4) {
            best = i;
        } else if (best < 0 && ((map->platform_id == TT_PLATFORM_APPLE_UNICODE && map->encoding_id == 3) ||
                                (map->platform_id == TT_PLATFORM_MICROSOFT && map->encoding_id == TT_MS_ID_UNICODE_CS))) {
            best = i;
        }
    }
    if (best >= 0) {
        if (const FT_Error error = FT_Set_Charmap(mFace, mFace->charmaps[best]))
            ReportFreeTypeError(KZR_SITE("FT_Set_Charmap(mFace, mFace->charmaps[best_index])", ""), error);
        return;
    }
    // A symbol map is the last resort, since its codes are not Unicode and lookups through it need
    // MapSymbolCodepoint. A face with neither kind is refused by the exception below.
    for (int i = 0; i < mFace->num_charmaps; ++i) {
        const FT_CharMap map = mFace->charmaps[i];
        if (map->platform_id == TT_PLATFORM_MICROSOFT && map->encoding_id == TT_MS_ID_SYMBOL_CS) {
            if (const FT_Error error = FT_Set_Charmap(mFace, map))
                ReportFreeTypeError(KZR_SITE("FT_Set_Charmap(mFace, mFace->charmaps[i])", ""), error);
            return;
        }
    }
    Common::ReportText<FreeTypeException>(KZR_SITE("Unable to select UC2 or symbol Charmap", ""),
                                          "FreeType error: Unable to select UC2 or symbol Charmap", 0);
}

bool FreeTypeFace::HasMicrosoftSymbolMap() const noexcept {
    if (HasSymbolCharmap()) return true;
    // Looks beyond the active charmap: a font may have a Unicode map selected and still carry a
    // symbol map.
    for (int i = 0; i < mFace->num_charmaps; ++i) {
        const FT_CharMap map = mFace->charmaps[i];
        if (map->platform_id == TT_PLATFORM_MICROSOFT && map->encoding_id == TT_MS_ID_SYMBOL_CS) return true;
    }
    return false;
}

void FreeTypeFace::SetSymbolBaseFromName(StringRef name) {
    // A base of 0 means that the face has no symbol block. A base known for the font's name takes
    // precedence over the general Microsoft block.
    m_symbol_base = GetSymbolFontPUABase(name);
    if (m_symbol_base == 0 && HasMicrosoftSymbolMap()) m_symbol_base = kMicrosoftSymbolBase;
}

void FreeTypeFace::SetCharSize(UInt32 width, UInt32 height) {
    // Setting the size makes FreeType rescale its metrics, so an unchanged size is skipped. Sizes
    // are in 1/64 point: 768 is 12 points.
    if (width == m_char_width && height == m_char_height) return;
    m_char_width = width;
    m_char_height = height;
    FT_Set_Char_Size(mFace, width, height, m_resolution, m_resolution);
}

void FreeTypeFace::SetResolution(UInt32 dpi) {
    if (dpi == m_resolution) return;
    m_resolution = dpi;
    // A face whose size was never set stays unsized.
    if (m_char_width || m_char_height) FT_Set_Char_Size(mFace, m_char_width, m_char_height, dpi, dpi);
}

bool FreeTypeFace::MatchesSizeKey(FaceSizeKey key) const noexcept {
    // A key has one size for both directions, so a face set to different width and height matches
    // no key.
    return key.GetResolution() == m_resolution && key.GetCharSize() == m_char_width &&
           key.GetCharSize() == m_char_height;
}

void FreeTypeFace::LoadGlyph(UInt32 glyph, Int32 extra_flags) {
    // The extra flags are only added to the defaults, so a caller cannot turn hinting back on. The
    // glyph lands in the face's single glyph slot and is overwritten by the next load.
    if (const FT_Error error = FT_Load_Glyph(mFace, glyph, kDefaultLoadFlags | extra_flags))
        ReportFreeTypeError(KZR_SITE("FT_Load_Glyph(mFace, glyph, load_flags)", ""), error);
}

UInt32 FreeTypeFace::FoldSymbolBlock(UInt32 codepoint) const noexcept {
    // Moves a code from the font's own symbol block to the Microsoft block: with base 0xF100,
    // 0xF141 becomes 0xF041. Codes outside the 256 of the block pass unchanged.
    if (m_symbol_base && codepoint >= m_symbol_base && codepoint - m_symbol_base <= 0xFF)
        return kMicrosoftSymbolBase + (codepoint & 0xFF);
    return codepoint;
}

UInt32 FreeTypeFace::GetGlyphIndex(UInt32 codepoint) const {
    return FT_Get_Char_Index(mFace, FoldSymbolBlock(codepoint));
}

UInt32 FreeTypeFace::GetMappedGlyphIndex(UInt32 codepoint) const {
    // Folding gives a code in the Microsoft block, which the mapping then cuts to its low byte and
    // sends through the symbol ranges. GetGlyphIndex stops after the folding.
    return FT_Get_Char_Index(mFace, MapSymbolCodepoint(FoldSymbolBlock(codepoint)));
}

UInt32 FreeTypeFace::MapSymbolCodepoint(UInt32 c) const noexcept {
    // Private-use codes are cut to their low byte, so 0xF041 and 0x41 are mapped alike. Other
    // codes above 0xFF are returned as they are.
    if (c >= 0xE001 && c <= 0xF8FF) c &= 0xFF;
    if (c > 0xFF) return c;
    const std::vector<SymbolRange>& ranges = m_symbol_mapping.ranges;
    if (!ranges.empty()) {
        // Finds the first range that ends after c, which needs ranges sorted and without overlap.
        // With a range of first 0x20 and count 0x60, c = 0x41 lies before the end 0x80 and maps to
        // target + 0x21. A code in a gap between ranges fails the test of first and falls through
        // to the Microsoft block.
        const auto it = std::upper_bound(ranges.begin(), ranges.end(), c, [](UInt32 value, const SymbolRange& r) {
            return value < static_cast<UInt32>(r.first) + r.count;
        });
        if (it != ranges.end() && c >= it->first) return it->target + (c - it->first);
    }
    return kMicrosoftSymbolBase + c;
}

UInt32 FreeTypeFace::MapCodepointForFont(UInt32 c, StringRef font_name) const {
    // An active symbol charmap needs the mapping for every code. Without one, and without ranges,
    // there is nothing to map by.
    if (!HasSymbolRanges() || HasSymbolCharmap()) return HasSymbolCharmap() ? MapSymbolCodepoint(c) : c;
    const UInt32 high = (c >> 8) & 0xFF;
    // A code with a non-zero high byte is mapped only if it lies in this font's block: 0xF041 is
    // mapped with base 0xF000 and kept with base 0xF100.
    if (high != 0) return (high << 8) == m_symbol_base ? MapSymbolCodepoint(c) : c;
    // Plain byte codes could be ordinary text, so they are mapped only when the font has no symbol
    // base and the asked name is the one the ranges were set for.
    if (m_symbol_base == 0 && font_name.EqualsIgnoreCase(m_symbol_mapping.name)) return MapSymbolCodepoint(c);
    return c;
}

void FreeTypeFace::SetSymbolMapping(const std::vector<SymbolRange>& ranges, StringRef name) {
    if (ranges == m_symbol_mapping.ranges) return;
    m_symbol_mapping.ranges = ranges;
    // Coverage is derived from the ranges, so the old set is stale. References obtained from
    // GetCodepointCoverage end here.
    m_coverage.reset();
    m_symbol_mapping.name = name.ToString();
    if (m_symbol_base == 0 && !name.empty()) SetSymbolBaseFromName(name);
}

bool FreeTypeFace::HasSymbolCharmap() const noexcept {
    return mFace->charmap && mFace->charmap->encoding == FT_ENCODING_MS_SYMBOL;
}

bool FreeTypeFace::IsSymbolFont() const noexcept {
    return HasSymbolRanges() || m_symbol_base != 0 || HasSymbolCharmap();
}

void FreeTypeFace::LayoutSingleByteText(StringRef bytes, std::vector<ShapedGlyph>& out) {
    // The pen starts at 0 on each call, so x counts from the start of this text even if out
    // already holds glyphs.
    Int32 pen = 0;
    out.reserve(out.size() + bytes.size());
    for (UInt32 i = 0; i < bytes.size(); ++i) {
        const UInt32 glyph = FT_Get_Char_Index(mFace, MapSymbolCodepoint(bytes[i]));
        LoadGlyph(glyph);
        ShapedGlyph g;
        g.x = pen;
        g.glyph = glyph;
        // The advance is read before the next LoadGlyph replaces the slot's contents.
        g.advance = static_cast<Int32>(mFace->glyph->advance.x);
        g.cluster_length = 1;
        out.push_back(g);
        pen += g.advance;
    }
}

bool FreeTypeFace::NeedsSyntheticItalic(const FontRequest& request) const noexcept {
    return request.IsItalic() && !(mFace->style_flags & FT_STYLE_FLAG_ITALIC);
}

UInt32 FreeTypeFace::GetStyleNameWeight() {
    // 0xFFFF marks a weight not yet worked out, so the style name is parsed once per face.
    if (m_style_name_weight == 0xFFFF) {
        FontRequest parsed;
        parsed.ParseStyleName(GetStyleName());
        m_style_name_weight = parsed.GetWeight();
    }
    return m_style_name_weight;
}

bool FreeTypeFace::NeedsSyntheticBold(const FontRequest& request) {
    UInt32 weight = 400, distance = 0;
    if (const TT_OS2* os2 = GetOS2Table()) {
        weight = os2->usWeightClass;
        // The distance from the regular weight 400 shows how much the font's own data says about
        // its weight.
        distance = weight > 400 ? weight - 400 : 400 - weight;
    } else if (mFace->style_flags & FT_STYLE_FLAG_BOLD) {
        weight = 700;
        distance = 300;
    }
    const UInt32 by_name = GetStyleNameWeight();
    // The style name wins only if it is further from 400 than the table or flag: a table weight of
    // 400 with a name that parses as 700 gives 700.
    if ((by_name > 400 ? by_name - 400 : 400 - by_name) > distance) weight = by_name;
    if (request.IsBoldFromName()) return false;
    const UInt32 index = request.GetWeightIndex();
    if (index < 5) return false;
    // Bold is imitated only if the face is clearly lighter than asked: for index 7 a face of 400
    // is thickened and one of 600 is not. Indexes 8 and 9 accept faces from 900 as heavy enough.
    if (index <= 7) return weight <= 599;
    if (index <= 9) return weight <= 899;
    return false;
}

void FreeTypeFace::DescribeAsRequest(FontRequest& out) {
    // This replaces whatever out held, so the coverage and the pitch style have to be added after
    // it.
    out = FontRequest::FromName(GetFullName());
    out.AddCodepointSet(GetCodepointCoverage());
    if ((mFace->face_flags & FT_FACE_FLAG_FIXED_WIDTH) || GetFamilyName().Contains("Mono"))
        out.AddStyle(StyleBits::kFixedPitch);
}

std::shared_ptr<FreeTypeFace> FreeTypeFace::GetFaceAtResolution(FreeTypeLibrary& library, UInt32 dpi) {
    FontRequest request;
    DescribeAsRequest(request);
    FontDataPtr data = m_data_owner;
    if (!data) {
        // Borrowed data: the library keeps a copy of its own.
        data = std::make_shared<FontData>();
        // The bytes are copied because the new face may outlive the borrowed buffer.
        data->Allocate(m_length);
        std::memcpy(data->GetData(), m_data, m_length);
    }
    FaceSource source = m_source;
    // A dpi of 0 keeps the present resolution. The key carries the character width as the size for
    // both directions.
    const FaceSizeKey key(m_char_width, dpi ? dpi : m_resolution.load());
    // The symbol mapping is passed along so that the new face can map codes as this one does.
    return library.GetFace(source, request, key, data, HasSymbolRanges() ? &m_symbol_mapping : nullptr);
}

void FreeTypeFace::BuildCoverage(CodepointSet& out) const {
    std::vector<UInt32> codes;
    // The glyph count comes from the font, so it is clamped before it decides how much memory to
    // reserve.
    codes.reserve(static_cast<size_t>(std::clamp<FT_Long>(mFace->num_glyphs, 0, 0x10000)) + 32);
    // Control codes, spaces and the byte order mark count as covered whether or not the font maps
    // them, so they do not make a face fail a coverage test.
    for (UInt32 c = 1; c <= 0x20; ++c) codes.push_back(c);
    codes.push_back(0xA0);
    codes.push_back(0xFEFF);
    // Each byte code of a symbol font also at its place in the symbol block,
    // and in the Microsoft block.
    const auto add_block_codes = [&](UInt32 code) {
        const UInt32 low = code & 0xFF;
        // With base 0xF100, code 0x41 also adds 0xF141 and 0xF041. With base 0xF000 both places
        // are the same and only 0xF041 is added.
        if (m_symbol_base + low != code) codes.push_back(m_symbol_base + low);
        if (m_symbol_base != kMicrosoftSymbolBase && kMicrosoftSymbolBase + low != code)
            codes.push_back(kMicrosoftSymbolBase + low);
    };
    // When ranges are set they alone describe the font, and the charmap is not walked.
    if (HasSymbolRanges()) {
        for (const SymbolRange& range : m_symbol_mapping.ranges) {
            for (UInt32 code = range.first; code < UInt32{range.first} + range.count; ++code) {
                codes.push_back(code);
                if (code <= 0xFF && m_symbol_base) add_block_codes(code);
            }
        }
    } else {
        FT_UInt glyph = 0;
        // FreeType returns codes in rising order and reports glyph 0 at the end, so the walk can
        // stop at the first code past the limit.
        for (FT_ULong code = FT_Get_First_Char(mFace, &glyph); glyph != 0 && code <= kMaxCoverageCodepoint;
             code = FT_Get_Next_Char(mFace, code, &glyph)) {
            const UInt32 c = static_cast<UInt32>(code);
            codes.push_back(c);
            if (m_symbol_base && (c < 0x100 || (c >= 0xE001 && c <= 0xF8FF))) add_block_codes(c);
        }
    }
    // The codes are gathered out of order and can repeat, such as 0x20 from both the fixed list
    // and the charmap. AssignSortedCodepoints takes them in sorted order.
    std::sort(codes.begin(), codes.end());
    out.AssignSortedCodepoints(codes.data(), static_cast<UInt32>(codes.size()));
}

const CodepointSet& FreeTypeFace::GetCodepointCoverage() {
    if (!m_coverage) {
        // Built in a local first, so an exception leaves no partly filled set behind as the cached
        // one.
        auto coverage = std::make_unique<CodepointSet>();
        BuildCoverage(*coverage);
        m_coverage = std::move(coverage);
    }
    return *m_coverage;
}

void FreeTypeFace::CopyCodepointCoverage(CodepointSet& out) const {
    if (m_coverage) {
        out = *m_coverage;
    } else {
        // Being const, this builds straight into out and leaves the cache empty, so repeated calls
        // repeat the work.
        BuildCoverage(out);
    }
}

// The given set stands in for the computed one until SetSymbolMapping receives different ranges.
void FreeTypeFace::SetCoverage(const CodepointSet& set) { m_coverage = std::make_unique<CodepointSet>(set); }

bool FreeTypeFace::HasCodepoint(UInt32 codepoint) {
    // The byte order mark is accepted even if a set given to SetCoverage lacks it.
    return codepoint == 0xFEFF || GetCodepointCoverage().Contains(codepoint);
}

bool FreeTypeFace::CoversCodepoints(const CodepointSet& set) { return GetCodepointCoverage().Covers(set); }

Int32 FreeTypeFace::GetAscender() const noexcept { return static_cast<Int32>(mFace->size->metrics.ascender); }

Int32 FreeTypeFace::GetDescender() const noexcept { return static_cast<Int32>(mFace->size->metrics.descender); }

Int32 FreeTypeFace::GetLineGap() const noexcept {
    const FT_Size_Metrics& m = mFace->size->metrics;
    // FreeType's descender is negative below the baseline, so adding it subtracts the depth: 1200
    // - 900 + (-200) leaves a gap of 100.
    return static_cast<Int32>(m.height - m.ascender + m.descender);
}

UInt32 FreeTypeFace::GetUnitsPerEm() const noexcept { return mFace->units_per_EM; }

const TT_OS2_* FreeTypeFace::GetOS2Table() const noexcept {
    // Null for fonts without this table, so callers have to test it. The table belongs to the face
    // and must not be freed or used after it.
    return static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(mFace, FT_SFNT_OS2));
}

const TT_HoriHeader_* FreeTypeFace::GetHheaTable() const noexcept {
    return static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(mFace, FT_SFNT_HHEA));
}

UInt32 FreeTypeFace::GetWeight() const noexcept {
    if (const TT_OS2* os2 = GetOS2Table()) return os2->usWeightClass;
    return (mFace->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
}

std::string FreeTypeFace::GetVendorID() const {
    const TT_OS2* os2 = GetOS2Table();
    if (!os2) return std::string();
    // The field is four bytes without a terminator, so the length is given and any padding spaces
    // stay in the result.
    return std::string(reinterpret_cast<const char*>(os2->achVendID), 4);
}

FontFormat FreeTypeFace::GetFontFormat() const noexcept {
    const char* name = FT_Get_Font_Format(mFace);
    return name ? FontFormatFromName(name) : e_format_other;
}

StringRef FreeTypeFace::GetStyleName() const noexcept { return StringRef(mFace->style_name); }

StringRef FreeTypeFace::GetFamilyName() const noexcept { return StringRef(mFace->family_name); }

StringRef FreeTypeFace::GetFamilyName(std::string& scratch) const {
    const StringRef family = GetFamilyName();
    const UInt32 w = family.RFind('W');
    // Needs two characters after the last W, which keeps the digit tests inside the name.
    if (w == StringRef::npos || w + 2 >= family.size()) return family;
    const auto digit = [&](UInt32 i) { return family[i] >= '0' && family[i] <= '9'; };
    // The digits are tested first because finding the vendor class may mean reading the font's
    // tables and notice.
    if (!digit(w + 1) || !digit(w + 2) || GetFontVendorClass(*this) != kVendorClassMONO) return family;
    // Drops the W and its two digits: "NameW05Bold" becomes "NameBold". The result then views
    // scratch, otherwise the face's own string, so both must outlive it.
    scratch.assign(family.data(), w);
    scratch.append(family.data() + w + 3, family.size() - w - 3);
    return StringRef(scratch);
}

std::string FreeTypeFace::GetFullName() const {
    std::string scratch;
    std::string name = GetFamilyName(scratch).ToString();
    name += ' ';
    const StringRef style = GetStyleName();
    name.append(style.data() ? style.data() : "", style.size());
    return name;
}

std::string FreeTypeFace::GetPostScriptName() const {
    const FT_UInt count = FT_Get_Sfnt_Name_Count(mFace);
    // Macintosh records are searched through before Microsoft ones, whatever their order in the
    // font.
    for (const FT_UShort platform : {TT_PLATFORM_MACINTOSH, TT_PLATFORM_MICROSOFT}) {
        for (FT_UInt i = 0; i < count; ++i) {
            FT_SfntName name;
            ReadName(mFace, i, name);
            if (name.platform_id == platform && name.name_id == TT_NAME_ID_PS_NAME)
                return DecodeName(name, platform == TT_PLATFORM_MICROSOFT);
        }
    }
    // Without a stored name one is made from family and style, such as "Name-Bold".
    std::string name = GetFamilyName().ToString();
    const StringRef style = GetStyleName();
    if (!style.empty()) {
        name += '-';
        name.append(style.data(), style.size());
    }
    return name;
}

UInt32 FreeTypeFace::GetSfntNames(std::vector<std::pair<UInt16, std::string>>& names) const {
    const FT_UInt count = FT_Get_Sfnt_Name_Count(mFace);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName name;
        ReadName(mFace, i, name);
        // Only ids 0 to 7 are collected, yet the returned count covers all records and can exceed
        // the number of names appended.
        if (name.name_id > 7) continue;
        names.emplace_back(name.name_id, DecodeName(name, IsUtf16Platform(name.platform_id)));
    }
    return count;
}

std::string FreeTypeFace::GetSfntName(UInt16 name_id) const {
    const FT_UInt count = FT_Get_Sfnt_Name_Count(mFace);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName name;
        ReadName(mFace, i, name);
        // The first record with this id wins, whatever its platform or language. An id that is not
        // present gives an empty string.
        if (name.name_id == name_id) return DecodeName(name, IsUtf16Platform(name.platform_id));
    }
    return std::string();
}

}  // namespace kzr::FT
