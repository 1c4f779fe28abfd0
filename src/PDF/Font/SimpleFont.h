#pragma once
// The common base of the single-byte fonts: per code a glyph name (the
// font's encoding), an advance width and a Unicode value, and the text
// mapping answered from them and from the font's /ToUnicode CMap.
//
// The subclass constructor fills the glyph names and widths with the
// building blocks below (ReadBaseEncoding, AddEncodingDifferences,
// InitWidths); they are final when it returns. The Unicode table and the
// ToUnicode CMap are made on first use under a mutex of the font, so several
// threads may ask one font. The font dictionary is not owned.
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
#include "PDF/Font/CMap.h"
#include "PDF/Font/FontLimits.h"

namespace kzr::SDF {
class Obj;
}

namespace kzr::PDF::Fnt {

class SimpleFont {
public:
    // `font_dict` may be null or no dictionary: a font without entries.
    explicit SimpleFont(SDF::Obj* font_dict);
    virtual ~SimpleFont();
    SimpleFont(const SimpleFont&) = delete;
    SimpleFont& operator=(const SimpleFont&) = delete;

    SDF::Obj* GetSDFObj() const noexcept { return mp_dict; }
    bool IsSimple() const noexcept { return true; }
    bool IsHorizontalMode() const noexcept { return true; }
    // The advance of a code in thousandths of the em; 0 above 255.
    double GetWidth(UInt32 code) const noexcept { return code < 256 ? m_widths[code] : 0.0; }
    // The largest of 0 and the 256 widths.
    double GetMaxWidth() const noexcept;
    // 256 glyph names, null where a code has none.
    const char* const* GetEncoding() const noexcept { return m_glyph_names; }
    const char* GetGlyphName(UInt32 code) const noexcept { return code < 256 ? m_glyph_names[code] : nullptr; }
    // 0-13 for the standard fonts, 14 otherwise.
    Int32 GetStandardType1FontType() const noexcept { return m_base14_type; }
    // 1 StandardEncoding, 2 WinAnsiEncoding or the built-in encoding of
    // Symbol and ZapfDingbats, 3 MacRomanEncoding, 4 MacExpertEncoding, 0
    // none.
    Int32 GetEncodingKind() const noexcept { return m_encoding_kind; }
    // Symbolic bit set and Nonsymbolic bit clear in the descriptor's /Flags.
    bool IsSymbolic() const noexcept { return (m_flags & 4) && !(m_flags & 32); }
    virtual bool IsTrueType() const noexcept { return false; }

    // The UTF-16 text of a code: writes up to `cap` units and sets `*count`.
    // True when the text is known: from the ToUnicode CMap (when
    // `use_to_unicode`) or the glyph name. A code without either gives
    // 0xE000 + code, above 255 U+FFFD; both answer false. `cap` below 1
    // answers false and writes nothing.
    // `unicode` (may be null) receives the first unit.
    virtual bool MapToUnicode(UInt32 code, UInt32* unicode, UInt16* units, Int32 cap, Int32* count,
                              bool use_to_unicode = true);
    // The lowest code whose glyph name gives `unicode` (low 16 bits).
    bool MapToCharcode(UInt32 unicode, UInt32* code);
    // Whether every unit of `text` has a code in this font; with
    // `newlines_as_spaces`, line feeds and carriage returns after the first
    // unit count as spaces.
    bool CanMapToByteEncoding(const UString& text, bool newlines_as_spaces);
    // Puts `value` under /ToUnicode and reads it; whether the font now has a
    // ToUnicode CMap.
    bool SetToUnicode(SDF::Obj* value);
    // The Unicode table of the glyph names (built on first use): 0 none,
    // kComposite (GlyphNames.h) for a name of several components.
    const UInt16* GetUnicodeTable();

protected:
    // Glyph names of the /Encoding base encoding; false (all names null)
    // when there is none this font knows.
    bool ReadBaseEncoding();
    // Applies /Differences; codes left without a name get their
    // StandardEncoding name. False when there are no differences.
    bool AddEncodingDifferences();
    // Widths from /FirstChar, /LastChar and /Widths, or the built-in widths
    // of a standard font.
    void InitWidths();
    // The glyph name of each code from a table of 256 (null entries allowed).
    void SetGlyphNames(const char* const* names) noexcept;
    // Under m_unicode_mutex.
    bool LoadToUnicode();
    bool MapLigatureToUnicode(UInt32 code, UInt16* units, Int32 cap, Int32* count);
    bool MapToUnits(UInt32 code, UInt16* units, Int32 cap, Int32* count, bool use_to_unicode);
    void BuildUnicodeMap();

    SDF::Obj* mp_dict = nullptr;
    Int32 m_base14_type = 14;
    Int32 m_encoding_kind = 0;
    Int32 m_flags = 0;
    double m_missing_width = 0;
    const char* m_glyph_names[256] = {};
    // Every glyph name that no built-in table holds, never removed.
    std::vector<std::unique_ptr<char[]>> m_name_store;
    // The /Differences names in array order (point into m_name_store).
    std::vector<const char*> m_difference_names;
    double m_widths[256] = {};

private:
    void EnsureUnicode();
    void EnsureToUnicode();

    UInt16 m_unicode[256] = {};
    bool m_unicode_built = false;
    bool m_to_unicode_loaded = false;
    std::unique_ptr<CMap> mp_to_unicode;
    std::mutex m_unicode_mutex;
};

}  // namespace kzr::PDF::Fnt
