#pragma once
// Composite (Type0) fonts: an /Encoding CMap that cuts strings into codes
// and maps them to CIDs, a ToUnicode CMap (or the Unicode CMap of the
// character collection) for the text, and one descendant CIDFont that
// answers almost everything else.
//
// For a font without an embedded program the descendant's substitute is
// addressed by Unicode value where the code has one, else by CID; the choice
// is handed to the descendant through its GID map (Font::SetGIDMap), under
// the descendant's font mutex.
//
// Locks: the descendant's font mutex first, then m_unicode_mutex. The
// encoding CMap and the descendant never change after construction; the
// Unicode CMaps are made on the first MapToUnicode.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Common/Types.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontImpl.h"

namespace kzr::PDF::Fnt {

class CIDFont;

class Type0Font : public FontImpl {
public:
    // /Encoding and /DescendantFonts are required; a descendant that is no
    // CIDFont throws "Wrong type of the descendant font". An /Encoding that
    // names a CMap the resources lack leaves the font without encoding CMap.
    explicit Type0Font(SDF::Obj* font_dict);
    ~Type0Font() override;

    int GetType() const override { return Font::e_Type0; }
    bool IsSimple() const override;
    bool IsHorizontalMode() const override;
    double GetWidth(UInt32 char_code) override { return GetWidth(char_code, nullptr); }
    // The width of a code, the Unicode value given to the substitute of a
    // font without program as a hint.
    double GetWidth(UInt32 char_code, const UInt32* unicode);
    bool GetGlyphPath(UInt32 char_code, std::vector<UInt8>& oprs, std::vector<double>& data, bool conics2cubics,
                      const Common::Matrix2D* transform, bool char_code_is_gid, UInt32* glyph_index) override;
    // From the collection's Unicode CMap, the ToUnicode CMap, then
    // /__toUnicodeSup; otherwise false with U+E000 + code (U+FFFD above
    // U+F8FE). unicode receives the first unit that is no surrogate.
    bool MapToUnicode(UInt32 char_code, UInt32* unicode, Unicode* out, Int32 out_cap, Int32* out_count,
                      bool use_to_unicode) override;
    // Refused: a Type0 font has no glyph names.
    const char* const* GetEncoding() override;
    Font GetDescendant() override { return m_descendant; }
    UInt32 MapToCID(UInt32 char_code) override;
    int MapToCID(const UInt8* bytes, int count, UInt32* char_code, UInt32* cid) override;
    bool SetToUnicode(SDF::Obj* value) override;

    // Answered by the descendant (a CID where a code is taken).
    SDF::Obj* GetDescriptor() const override { return m_descendant.GetDescriptor(); }
    const char* GetFamilyName() override { return m_descendant.GetFamilyName(); }
    UInt16 GetUnitsPerEm() override { return m_descendant.GetUnitsPerEm(); }
    bool IsFixedWidth() const override { return m_descendant.IsFixedWidth(); }
    bool IsSerif() const override { return m_descendant.IsSerif(); }
    bool IsSymbolic() const override { return m_descendant.IsSymbolic(); }
    bool IsItalic() const override { return m_descendant.IsItalic(); }
    bool IsAllCap() const override { return m_descendant.IsAllCap(); }
    bool IsForceBold() const override { return m_descendant.IsForceBold(); }
    double GetMaxWidth() override { return m_descendant.GetMaxWidth(); }
    double GetMissingWidth() const override { return m_descendant.GetMissingWidth(); }
    double GetVerticalAdvance(UInt32 char_code, double* pos_x, double* pos_y) override;
    bool IsEmbedded() const override { return m_descendant.IsEmbedded(); }
    double GetAscent() override { return m_descendant.GetAscent(); }
    double GetDescent() override { return m_descendant.GetDescent(); }
    const Rect& GetBBox() override { return m_descendant.GetBBox(); }
    Rect GetBBoxForSelection() override { return m_descendant.GetBBoxForSelection(); }
    bool IsCFF() override { return m_descendant.IsCFF(); }
    // cid is taken as a CID, not as a code.
    bool GetGlyphIndex(UInt32 cid, UInt32* glyph_index) override { return m_descendant.GetGlyphIndex(cid, glyph_index); }
    double GetBuiltInWidth(UInt32 char_code) override;
    double GetGIDHorzAdvance(UInt32 glyph_index) override { return m_descendant.GetGIDHorzAdvance(glyph_index); }
    double GetGIDVertAdvance(UInt32 glyph_index) override { return m_descendant.GetGIDVertAdvance(glyph_index); }
    double GetGIDDescender(UInt32 glyph_index) override { return m_descendant.GetGIDDescender(glyph_index); }
    void ReadFontDescriptor() override { m_descendant.ReadFontDescriptor(); }
    // The descendant's, or the base answer while the handle is empty.
    bool HasIdentityCIDToGIDMap() override;
    std::string GetOrdering() override;
    Int32 GetSubstIDNumber() override;
    // Erases the cached substitute keys here and in the descendant.
    void ClearSubstCache() override;
    // The width the descendant's substitute gives a code.
    virtual Int32 GetSubstGlyphWidth(UInt32 char_code);
    // The codes of the descendant's program.
    CharCodeIterator CharCodeBegin() override;
    CharCodeIterator CharCodeEnd() override;
    // The descendant's; 400 while the handle is empty.
    int GetWeight() override;
    // The descendant's; the base answer while the handle is empty.
    std::unique_ptr<Filters::Filter> GetSubstFontData() override;
    // The descendant's substitute prepared, this font giving the codes'
    // Unicode text.
    void PrepareToRenderText(const UInt32* codes, size_t count, FontImpl* unicode_source) override;
    void PrepareToRenderText(const UString& text) override;

    // The descendant's /CIDSystemInfo as "Registry-Ordering", or empty.
    const std::string& GetRegistryOrdering() const noexcept { return m_registry_ordering; }
    // The /Encoding CMap, or null.
    const CMap* GetEncodingCMap() const noexcept { return mp_encoding_cmap.get(); }

private:
    // The descendant's implementation; "Bad font" naming function when the
    // handle is empty.
    CIDFont& Descendant(const char* function) const;
    // Under m_unicode_mutex.
    void LoadUnicodeCMapsNoLock();
    bool MapFromCMapNoLock(const CMap& cmap, UInt32 key, UInt32 char_code, UInt32* unicode, Unicode* out,
                           Int32 out_cap, Int32& count, bool empty_is_replacement);
    bool MapFromSupplement(UInt32 char_code, UInt32* unicode, Unicode* out, Int32 out_cap, Int32& count);
    // Whether a font without program draws this code by CID: a known face
    // family whose substitute is that family.
    bool DrawsByCID();

    std::mutex m_unicode_mutex;
    std::unique_ptr<CMap> mp_encoding_cmap;
    std::unique_ptr<CMap> mp_ucs2_cmap;
    std::string m_registry_ordering;
    Font m_descendant;
};

}  // namespace kzr::PDF::Fnt
