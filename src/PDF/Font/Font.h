#pragma once
// kzr::PDF::Font: the handle through which the toolkit uses a PDF font.
//
// A handle made from an indirect font dictionary shares the one
// implementation (FontImpl.h) that the dictionary's document has registered
// for it (SDF/SharedResource.h), building and registering it on first use:
// every handle on that dictionary sees the same loaded program, width tables
// and caches. A direct dictionary, or one outside any document, gives an
// implementation private to the handle and its copies.
//
// Every operation forwards unchanged to the implementation; on an empty
// handle it throws "Bad font" (condition "mp_impl") naming the operation.
// Building fails with the implementation's errors and leaves nothing
// registered.
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/RefCounted.h"
#include "Common/Types.h"
#include "Common/UnicodeFwd.h"
#include "PDF/Font/CharCodeIterator.h"
#include "PDF/Rect.h"
#include "SDF/SDFFwd.h"
#include "SDF/SharedResource.h"

namespace kzr {
class UString;
}

namespace kzr::Filters {
class Filter;
}

namespace kzr::PDF {

class FontImpl;
class iShapedText;

class Font {
public:
    // Font type codes (GetType).
    enum Type : int {
        e_Type1 = 0,
        e_TrueType = 1,
        e_MMType1 = 2,
        e_Type3 = 3,
        e_Type0 = 4,
        e_CIDType0 = 5,
        e_CIDType2 = 6
    };

    // Standard-14 indexes (GetStandardType1FontType); e_null is none.
    enum StandardType1Font : int {
        e_times_roman = 0,
        e_times_bold = 1,
        e_times_italic = 2,
        e_times_bold_italic = 3,
        e_helvetica = 4,
        e_helvetica_bold = 5,
        e_helvetica_oblique = 6,
        e_helvetica_bold_oblique = 7,
        e_courier = 8,
        e_courier_bold = 9,
        e_courier_oblique = 10,
        e_courier_bold_oblique = 11,
        e_symbol = 12,
        e_zapf_dingbats = 13,
        e_null = 14
    };

    // The font of a font dictionary; a null dictionary gives an empty
    // handle. A resource registered for the dictionary that is not a font
    // fails with "Bad font".
    explicit Font(SDF::Obj* font_dict = nullptr);
    Font(const Font&) = default;
    Font& operator=(const Font&) = default;
    // Not virtual: derived handles add no state.
    ~Font() = default;

    // A handle on a newly made implementation (taken): registered with the
    // document of its dictionary when the dictionary is indirect, else owned
    // by this handle and its copies. When another implementation was
    // registered for the dictionary first, the handle shares that one and
    // impl is deleted.
    static Font Adopt(FontImpl* impl);
    // A standard font (Font::StandardType1Font 0-13) made in doc, embedded
    // or not (FontImpl::Create), registered as Adopt does.
    static Font Create(SDF::SDFDoc& doc, int type, bool embed = false);

    bool IsEmpty() const noexcept { return m_handle.IsEmpty(); }
    explicit operator bool() const noexcept { return !IsEmpty(); }
    // The implementation, or null for an empty handle.
    FontImpl* GetImpl() const noexcept;
    const SDF::ResourceHandle& GetHandle() const noexcept { return m_handle; }

    int GetType() const;
    bool IsSimple() const;
    SDF::Obj* GetDescriptor() const;
    // /BaseFont text; never null.
    const char* GetName() const;
    int GetStandardType1FontType() const;
    double GetMissingWidth() const;
    bool IsFixedWidth() const;
    bool IsSerif() const;
    bool IsSymbolic() const;
    bool IsItalic() const;
    bool IsAllCap() const;
    bool IsForceBold() const;
    bool IsHorizontalMode() const;
    void SetHMode(bool horizontal);
    // Advance of a code in glyph space (thousandths of text space).
    double GetWidth(UInt32 char_code) const;
    double GetMaxWidth() const;
    const Rect& GetBBox() const;
    Rect GetBBoxForSelection() const;
    double GetAscent() const;
    double GetDescent() const;
    bool IsEmbedded() const;
    SDF::Obj* GetEmbeddedFont() const;
    bool IsCFF() const;
    // The character codes of the program's charmap (FontImpl.h).
    CharCodeIterator CharCodeBegin() const;
    CharCodeIterator CharCodeEnd() const;
    // The outline of a code: operators (path codes 1-4 and 6) and points in
    // the units of GetUnitsPerEm, y pointing down, then mapped through
    // transform (may be null); glyph_index receives the glyph used.
    bool GetGlyphPath(UInt32 char_code, std::vector<UInt8>& oprs, std::vector<double>& data,
                      bool conics2cubics, const Common::Matrix2D* transform, bool char_code_is_gid,
                      UInt32* glyph_index) const;
    // The same with conics turned into cubics and no glyph index.
    bool GetGlyphPath(UInt32 char_code, std::vector<UInt8>& oprs, std::vector<double>& data,
                      const Common::Matrix2D* transform, bool char_code_is_gid) const;
    // The Unicode text of a code into out (capacity out_cap units);
    // out_count receives the units written. A unit U+FFFF (a non-character)
    // that the font gives comes out as U+FFFD, and when it is the whole
    // text the answer is false, as for a code without a mapping.
    bool MapToUnicode(UInt32 char_code, Unicode* out, Int32 out_cap, Int32* out_count,
                      bool use_to_unicode) const;
    bool MapToCharcode(UInt32 unicode, UInt32* char_code) const;
    bool CanMapToByteEncoding(const UString& text, bool newlines_as_spaces) const;
    // True when every unit of text maps to a code with a glyph; true for
    // the empty text, even on an empty handle.
    bool CanEncodeAll(const UString& text) const;
    // Family name; never null.
    const char* GetFamilyName() const;
    UInt16 GetUnitsPerEm() const;
    SDF::Obj* GetType3GlyphStream(UInt32 char_code) const;
    Common::Matrix2D GetType3FontMatrix() const;
    bool GetType3GlyphMetricsFromDOp(UInt32 char_code, double& wx, double& wy, Rect& box, bool& is_d0) const;
    bool HasOnlyEmptyGlyphs() const;
    double GetVerticalAdvance(UInt32 cid, double* pos_x, double* pos_y) const;
    Font GetDescendant() const;
    UInt32 MapToCID(UInt32 char_code) const;
    // The code that starts at bytes (count of them): its length in bytes,
    // with the code and the CID.
    int MapToCID(const UInt8* bytes, int count, UInt32* char_code, UInt32* cid) const;
    double GetBuiltInWidth(UInt32 char_code) const;
    bool IsVisible(UInt32 char_code) const;
    void GetCmapInfo(UInt32* count, Int32* flags) const;
    // Stores the pair without a lock (see FontImpl::m_gid_map_flag).
    void SetGIDMap(bool flag, Int32 value);
    void ReadFontDescriptor();
    bool GetGlyphIndex(UInt32 char_code, UInt32* glyph_index) const;
    double GetGIDHorzAdvance(UInt32 glyph_index) const;
    double GetGIDVertAdvance(UInt32 glyph_index) const;
    double GetGIDDescender(UInt32 glyph_index) const;
    bool IsSubsetted() const;
    // Prepares the substitute of a font without program for a run of count
    // character codes, whose Unicode text unicode_source (null: this font)
    // gives; the codes are those a text element's character iterator visits.
    void PrepareToRenderText(const UInt32* codes, size_t count, const Font* unicode_source = nullptr);
    void PrepareToRenderText(const UString& text);
    Int32 GetSubstIDNumber() const;
    // The substitute's width of a code (a Type0 font asks its descendant).
    Int32 GetSubstGlyphWidth(UInt32 char_code) const;
    // A new filter over the substitute's font program, or null.
    std::unique_ptr<Filters::Filter> GetSubstFontData() const;
    // The text laid out by the font's own program (PDF/Font/ShapedText.h),
    // positions at 4000 units to the em. Only a Type0 font shapes, its
    // glyph indices standing for CIDs; any other font, or one with no
    // program to read, gives a result with status 2 and no glyphs. A program
    // of no bytes throws "Unable to read font data"; FreeType and the
    // shaper's errors pass through. A private FreeType library and face are
    // made for the call: nothing is cached or shared between calls.
    Common::CountedRef<iShapedText> GetShapedText(const UString& text) const;
    // The font mutex, for callers that need several calls to be atomic.
    std::recursive_mutex& GetFontMutex() const;

private:
    FontImpl& Impl(const char* function) const;

    SDF::ResourceHandle m_handle;
};

}  // namespace kzr::PDF
