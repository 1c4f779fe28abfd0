#pragma once
// kzr::FT::FreeTypeFace: the one wrapper of a FreeType face. Every face the
// font support hands out (standard fonts, system fonts, web fonts, fonts of
// flow documents, substitutes) is one of these, shared through
// std::shared_ptr; the library of FontSupport/FreeTypeLibrary.h makes them.
//
// Contract:
// - A face is opened from font data in memory that it shares (FontDataPtr)
//   or borrows (built-in data that outlives every face). The data is
//   untrusted: FreeType validates it while opening and loading; a font that
//   FreeType refuses, a face index or named instance it does not have, and a
//   font without a Unicode or Microsoft symbol map throw FreeTypeException
//   from the constructor, and nothing is kept.
// - A face exists only fully built: opened, its character map chosen, its
//   size set. It keeps the FreeType handle it was opened on alive, so it may
//   outlive the FreeTypeLibrary object that made it.
// - FreeType errors of glyph loading and name reading throw
//   FreeTypeException; errors of setting the size are ignored (FreeType then
//   keeps its previous size).
// - No lock of its own: one face is used by one thread at a time, or under
//   its caller's lock. Opening and releasing take the FreeType handle's face
//   mutex (the process-wide FreeType mutex on the global library).
//
// Symbol fonts: the byte codes of a symbol font are also addressed in a
// 256-code private-use block (`symbol base`): 0xF000 for a font with a
// Microsoft symbol map, or the block of a known symbol family (Wingdings
// 0xEE00 ...). A provider may give byte-code ranges (SymbolMapping) that map
// byte codes onto the font's own codes.
#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "FontSupport/CodepointSet.h"
#include "FontSupport/FaceSource.h"
#include "FontSupport/ShapedGlyph.h"

struct FT_FaceRec_;
struct TT_OS2_;
struct TT_HoriHeader_;

namespace kzr {
class FontRequest;
class TextShaper;
}

namespace kzr::FT {

class FreeTypeLibrary;
class FreeTypeHandle;

// The format FreeType reports for a face.
enum FontFormat : int {
    e_format_other = 0,
    e_format_truetype = 1,
    e_format_type1 = 2,
    e_format_bdf = 3,
    e_format_pcf = 4,
    e_format_type42 = 5,
    e_format_cid_type1 = 6,
    e_format_cff = 7,
    e_format_pfr = 8,
    e_format_windows_fnt = 9,
};

// The caller's pixel rows that a glyph run is drawn into: 4 bytes a pixel,
// the first three blended with the colour, the fourth the coverage.
struct GlyphBitmap {
    UInt32* pixels = nullptr;
    Int32 width = 0;
    Int32 height = 0;
    Int32 stride = 0;  // bytes from one row to the next
};

// Whole pixels, x to the right and y upwards.
struct GlyphRunPixelBox {
    Int32 left = 0;
    Int32 bottom = 0;
    Int32 width = 0;
    Int32 height = 0;
};

// 26.6 units, y pointing down.
struct GlyphRunOutlineBox {
    Int32 left = 0;
    Int32 top = 0;
    Int32 width = 0;
    Int32 height = 0;
};

// The code of a FreeType format name ("TrueType" 1 ... "Windows FNT" 9);
// 0 for any other.
FontFormat FontFormatFromName(StringRef name) noexcept;

class FreeTypeFace {
public:
    // Borrows the data, which must outlive the face.
    FreeTypeFace(FreeTypeLibrary& library, const unsigned char* data, UInt32 length, const FaceSource& source,
                 FaceSizeKey key);
    // Shares the buffer (its capacity is the data's length).
    FreeTypeFace(FreeTypeLibrary& library, FontDataPtr data, const FaceSource& source, FaceSizeKey key);
    // The same with the empty source (built-in data).
    FreeTypeFace(FreeTypeLibrary& library, const unsigned char* data, UInt32 length, FaceSizeKey key);
    FreeTypeFace(FreeTypeLibrary& library, FontDataPtr data, FaceSizeKey key);
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;
    ~FreeTypeFace();

    // The FreeType face, for callers that measure or draw with FreeType.
    FT_FaceRec_* GetFTFace() const noexcept { return mFace; }

    // Size and resolution -------------------------------------------------
    // 26.6 points; unchanged values cost nothing.
    void SetCharSize(UInt32 width, UInt32 height);
    // The width in the low and the height in the high 32 bits.
    void SetCharSize(UInt64 packed) {
        SetCharSize(static_cast<UInt32>(packed), static_cast<UInt32>(packed >> 32));
    }
    UInt64 GetCharSize() const noexcept { return static_cast<UInt64>(m_char_height.load()) << 32 | m_char_width.load(); }
    // Applies the current size again at the new resolution.
    void SetResolution(UInt32 dpi);
    UInt32 GetResolution() const noexcept { return m_resolution.load(); }
    // The key's resolution is this face's, and its size both width and height.
    bool MatchesSizeKey(FaceSizeKey key) const noexcept;

    // Glyphs ----------------------------------------------------------------
    // FT_Load_Glyph with no hinting, ORed with extra_flags (FT_LOAD_*).
    void LoadGlyph(UInt32 glyph, Int32 extra_flags = 0);
    // The glyph of a code point, with the symbol block folded onto 0xF000.
    UInt32 GetGlyphIndex(UInt32 codepoint) const;
    // As GetGlyphIndex, after MapSymbolCodepoint.
    UInt32 GetMappedGlyphIndex(UInt32 codepoint) const;
    // One glyph per byte, each byte taken as a symbol code (MapSymbolCodepoint),
    // with the glyph's advance; no shaping. Appends to `out`.
    void LayoutSingleByteText(StringRef bytes, std::vector<ShapedGlyph>& out);

    // Glyph runs (FreeTypeGlyphRun.cpp): outlines drawn or measured by
    // FreeType's anti-aliasing rasteriser straight from its spans, no glyph
    // bitmaps. Positions are 26.6; packed offsets and origins hold x in the
    // low and y in the high 32 bits. FreeType errors throw FreeTypeException;
    // what is already drawn stays.
    //
    // Draws the glyphs, each at its position plus (dx, dy), into the bitmap
    // in the colour word's first three bytes (memory order); a pixel's
    // fourth byte only grows. Raster line y is bitmap row -y; spans outside
    // the bitmap are left out.
    void RenderGlyphs(const ShapedGlyph* glyphs, UInt32 count, const GlyphBitmap& bitmap, Int32 dx, Int32 dy,
                      UInt32 colour);
    // The pixels that RenderGlyphs at the offset would cover; zeros for a
    // run that covers none. The box font's box comes from its size metrics.
    GlyphRunPixelBox MeasureGlyphs(const ShapedGlyph* glyphs, UInt32 count, UInt64 offset);
    // The union of the glyphs' outline control boxes relative to origin.
    GlyphRunOutlineBox GetGlyphRunBox(const ShapedGlyph* glyphs, UInt32 count, UInt64 origin);

    // Metrics and tables (26.6 pixels at the current size) -------------------
    Int32 GetAscender() const noexcept;
    Int32 GetDescender() const noexcept;
    Int32 GetLineGap() const noexcept;
    UInt32 GetUnitsPerEm() const noexcept;
    // Null when the font has no such table.
    const TT_OS2_* GetOS2Table() const noexcept;
    const TT_HoriHeader_* GetHheaTable() const noexcept;
    // The OS/2 weight class; without the table 700 for a bold face, else 400.
    UInt32 GetWeight() const noexcept;
    // The four bytes of the OS/2 vendor id as they stand; empty without OS/2.
    std::string GetVendorID() const;
    FontFormat GetFontFormat() const noexcept;
    const unsigned char* GetFontData() const noexcept { return m_data; }
    UInt32 GetFontDataLength() const noexcept { return m_length; }
    // Empty for borrowed data.
    FontDataPtr GetDataOwner() const { return m_data_owner; }
    const FaceSource& GetFaceSource() const noexcept { return m_source; }

    // Names (UTF-8) ---------------------------------------------------------
    // Name id 6 of the Macintosh, else the Windows platform; else the family
    // name, a hyphen and the style name (the family alone without a style).
    std::string GetPostScriptName() const;
    StringRef GetStyleName() const noexcept;
    // FreeType's family name.
    StringRef GetFamilyName() const noexcept;
    // The family name of the font's vendor class: for the class of the vendor
    // "MONO" a weight mark ("W" and two digits, the last "W" of the name) is
    // dropped, the rest built in `scratch`; else FreeType's family name.
    StringRef GetFamilyName(std::string& scratch) const;
    // GetFamilyName(scratch), one space, the style name.
    std::string GetFullName() const;
    // The name records of ids 0 to 7 in record order; returns the number of
    // name records of the font.
    UInt32 GetSfntNames(std::vector<std::pair<UInt16, std::string>>& names) const;
    // The first string of that id, or empty.
    std::string GetSfntName(UInt16 name_id) const;
    std::string GetNoticeString() const { return GetSfntName(0); }

    // Shaping -----------------------------------------------------------------
    // The face's text shaper, made on first use at the present size and
    // dropped whenever the size or the resolution changes. Throws when it
    // cannot be made (none is then held).
    TextShaper& GetTextShaper();

    // Style -------------------------------------------------------------------
    // The request is italic and the face is not.
    bool NeedsSyntheticItalic(const FontRequest& request) const noexcept;
    // The request asks for a heavier weight than the face has: its weight is
    // the OS/2 class (or 700/400 by FreeType's bold flag), or the weight its
    // style name reads as when that is further from 400. Never for a request
    // whose bold came from its name.
    bool NeedsSyntheticBold(const FontRequest& request);
    // The weight FreeType's style name reads as (font-name parsing); once.
    UInt32 GetStyleNameWeight();
    // A request this face satisfies: its full name parsed, its coverage as
    // the code points, fixed pitch for a fixed-width or "Mono" family.
    void DescribeAsRequest(FontRequest& out);
    // A face of the same font at this face's size and `dpi` (0: this face's
    // resolution), through the library's face records; empty when none.
    std::shared_ptr<FreeTypeFace> GetFaceAtResolution(FreeTypeLibrary& library, UInt32 dpi);

    // Code points -------------------------------------------------------------
    // The code points the face draws: those of its character map (or of its
    // byte-code ranges), U+0001-U+0020, U+00A0 and U+FEFF, and each byte
    // code's place in the symbol block. Built on first use, then held; codes
    // beyond U+10FFFF are never listed.
    const CodepointSet& GetCodepointCoverage();
    // A copy of the held set, or a fresh one (not held) when none is held.
    void CopyCodepointCoverage(CodepointSet& out) const;
    // Replaces the held set (the library's record of this font's coverage).
    void SetCoverage(const CodepointSet& set);
    // U+FEFF always.
    bool HasCodepoint(UInt32 codepoint);
    bool CoversCodepoints(const CodepointSet& set);

    // Symbol fonts ----------------------------------------------------------
    bool IsSymbolFont() const noexcept;
    // The selected character map is the Microsoft symbol map.
    bool HasSymbolCharmap() const noexcept;
    bool HasSymbolRanges() const noexcept { return !m_symbol_mapping.ranges.empty(); }
    // Null when there are no ranges.
    const SymbolMapping* GetSymbolMapping() const noexcept {
        return HasSymbolRanges() ? &m_symbol_mapping : nullptr;
    }
    UInt32 GetSymbolBase() const noexcept { return m_symbol_base; }
    // The built-in box font, whose runs are measured from the size metrics.
    bool IsBoxFont() const noexcept { return m_is_box_font; }
    // Replaces the byte-code ranges (nothing when they are equal to the
    // present ones) and drops the coverage, which is built again with them.
    void SetSymbolMapping(const std::vector<SymbolRange>& ranges, StringRef name);
    // A private-use code (U+E001-U+F8FF) becomes its low byte; a byte code
    // goes through the ranges, else to 0xF000 plus the byte; anything else
    // is returned as it is.
    UInt32 MapSymbolCodepoint(UInt32 codepoint) const noexcept;
    // The code to look up for `codepoint` of a font called `font_name`.
    UInt32 MapCodepointForFont(UInt32 codepoint, StringRef font_name) const;

private:
    void Build(FreeTypeLibrary& library, const FaceSource* source, FaceSizeKey key);
    void OpenFace();
    void SelectCharmap();
    void DetectBoxFont();
    void SetSymbolBaseFromName(StringRef name);
    UInt32 FoldSymbolBlock(UInt32 codepoint) const noexcept;
    bool HasMicrosoftSymbolMap() const noexcept;
    void BuildCoverage(CodepointSet& out) const;

    FT_FaceRec_* mFace = nullptr;
    std::shared_ptr<FreeTypeHandle> m_handle;
    FontDataPtr m_data_owner;
    const unsigned char* m_data = nullptr;
    UInt32 m_length = 0;
    FaceSource m_source;
    // Atomic: the library matches sizes of faces that their users may be
    // resizing on another thread.
    std::atomic<UInt32> m_char_width{0};
    std::atomic<UInt32> m_char_height{0};
    std::atomic<UInt32> m_resolution{0};
    std::unique_ptr<CodepointSet> m_coverage;
    std::unique_ptr<TextShaper> m_shaper;  // reads mFace: goes before it
    SymbolMapping m_symbol_mapping;
    UInt32 m_symbol_base = 0;
    UInt32 m_style_name_weight = 0xFFFF;
    bool m_is_box_font = false;
};

using FreeTypeFacePtr = std::shared_ptr<FreeTypeFace>;

}  // namespace kzr::FT
