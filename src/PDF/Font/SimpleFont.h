#pragma once
// The common base of the single-byte fonts (Type1, MMType1, TrueType,
// Type3): per code a glyph name (the font's encoding), an advance width and
// a Unicode value, and the text mapping answered from them and from the
// font's /ToUnicode CMap.
//
// The subclass constructor fills the glyph names and widths with the
// building blocks below (ReadBaseEncoding, AddEncodingDifferences,
// InitWidths); they are final when it returns. The Unicode table and the
// ToUnicode CMap are made on first use under m_unicode_mutex, so several
// threads may ask one font.
//
// Trust: the dictionary is untrusted. /FirstChar and /LastChar outside 0-255
// throw "Font has invalid advance widths."; a /Differences element that is
// neither a number nor a name throws "Font has invalid encoding
// differences."; codes outside 0-255 and glyph names longer than
// kGlyphNameMaxBytes are left out, widths that are not finite numbers keep
// the missing width, and a ToUnicode CMap that cannot be read is ignored.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Common/Types.h"
#include "Common/UnicodeFwd.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontLimits.h"

namespace kzr::PDF::Fnt {

class SimpleFont : public FontImpl {
public:
    ~SimpleFont() override;

    bool IsSimple() const override { return true; }
    bool IsHorizontalMode() const override { return true; }
    // The advance of a code in thousandths of the em; 0 above 255.
    double GetWidth(UInt32 code) override { return code < 256 ? m_widths[code] : 0.0; }
    // The largest of 0 and the 256 widths.
    double GetMaxWidth() override;
    // 256 glyph names, null where a code has none.
    const char* const* GetEncoding() override { return m_glyph_names; }
    // 0-13 for the standard fonts, 14 otherwise.
    int GetStandardType1FontType() override { return m_base14_type; }

    // The UTF-16 text of a code: writes up to `cap` units and sets `*count`.
    // True when the text is known: from the ToUnicode CMap (when
    // `use_to_unicode`) or the glyph name. A code without either gives
    // 0xE000 + code, above 255 U+FFFD; both answer false. `cap` below 1
    // answers false and writes nothing. `unicode` (may be null) receives the
    // first unit.
    bool MapToUnicode(UInt32 code, UInt32* unicode, Unicode* units, Int32 cap, Int32* count,
                      bool use_to_unicode) override;
    // The lowest code whose glyph name gives `unicode` (low 16 bits).
    bool MapToCharcode(UInt32 unicode, UInt32* code) override;
    // Whether every unit of `text` has a code in this font; with
    // `newlines_as_spaces`, line feeds and carriage returns after the first
    // unit count as spaces.
    bool CanMapToByteEncoding(const UString& text, bool newlines_as_spaces) override;
    // Puts `value` under /ToUnicode and reads it; whether the font now has a
    // ToUnicode CMap.
    bool SetToUnicode(SDF::Obj* value) override;

    const char* GetGlyphName(UInt32 code) const noexcept { return code < 256 ? m_glyph_names[code] : nullptr; }
    // 1 StandardEncoding, 2 WinAnsiEncoding or the built-in encoding of
    // Symbol and ZapfDingbats, 3 MacRomanEncoding, 4 MacExpertEncoding, 0
    // none.
    Int32 GetEncodingKind() const noexcept { return m_encoding_kind; }
    // The Unicode table of the glyph names (built on first use): 0 none,
    // kComposite (GlyphNames.h) for a name of several components.
    const UInt32* GetUnicodeTable();

protected:
    // The common parts; `font_dict` may be null (a font without entries).
    explicit SimpleFont(SDF::Obj* font_dict);

    // Glyph names of the /Encoding base encoding; false (all names null)
    // when there is none this font knows.
    bool ReadBaseEncoding();
    // Applies /Differences; codes left without a name get their
    // StandardEncoding name. False when there are no differences.
    bool AddEncodingDifferences();
    // Widths from /FirstChar, /LastChar and /Widths, the built-in widths of
    // a standard font, or the program's own advances.
    void InitWidths();
    // The glyph name of each code from a table of 256 (null entries allowed).
    void SetGlyphNames(const char* const* names) noexcept;
    // Gives code a name of its own (kept in m_name_store).
    void SetOwnGlyphName(UInt32 code, const char* name, std::size_t length);
    // Under m_unicode_mutex.
    bool LoadToUnicode();
    bool MapLigatureToUnicode(UInt32 code, Unicode* units, Int32 cap, Int32* count);
    // Fills m_unicode from the glyph names; the caller holds m_unicode_mutex.
    void BuildUnicodeMap();
    // Builds m_unicode once.
    void EnsureUnicode();

    Int32 m_base14_type = 14;
    Int32 m_encoding_kind = 0;
    const char* m_glyph_names[256] = {};
    // Every glyph name that no built-in table holds, never removed.
    std::vector<std::unique_ptr<char[]>> m_name_store;
    // The /Differences names in array order (point into m_name_store).
    std::vector<const char*> m_difference_names;
    double m_widths[256] = {};
    UInt32 m_unicode[256] = {};  // code points, not UTF-16 units
    bool m_unicode_built = false;
    std::mutex m_unicode_mutex;

private:
    bool MapToUnits(UInt32 code, Unicode* units, Int32 cap, Int32* count, bool use_to_unicode);
    void EnsureToUnicode();
    void InitWidthsFromProgram();
};

}  // namespace kzr::PDF::Fnt
