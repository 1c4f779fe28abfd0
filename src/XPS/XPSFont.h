#pragma once
// kzr::xps::XPSFont: glyph metrics of a font part of an XPS package, in the
// units of the Indices attribute (hundredths of the em), and the glyphs of
// character codes.
//
// The part is untrusted. An obfuscated font part (content type
// "application/vnd.ms-package.obfuscated-opentype") must be named by a GUID
// of 32 hexadecimal digits (dashes between digit pairs allowed): any other
// name fails at construction, as no key can be taken from it. The part is
// read whole, up to kMaxFontPartBytes, and de-obfuscated only when it holds
// more than 32 bytes. FreeType validates the font; a font it refuses gives
// -1 from every metric, a glyph index the font lacks throws.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/Types.h"
#include "Filters/Filter.h"

struct FT_FaceRec_;

namespace kzr::FT {
class FreeTypeHandle;
}  // namespace kzr::FT

namespace kzr::xps {

class Package;
class URI;

// Bytes of one font part read into memory; the largest real fonts (CJK
// families) stay well below it.
constexpr UInt64 kMaxFontPartBytes = UInt64(64) << 20;

class XPSFont {
public:
    // Opens the part (Package::OpenPart) and loads the font.
    XPSFont(const URI& part_name, const Package& package);
    XPSFont(const XPSFont&) = delete;
    XPSFont& operator=(const XPSFont&) = delete;
    ~XPSFont();

    // The glyph of a character code from 0 to 0xFFFF.
    bool GetGlyphIndex(UInt32 code, UInt32& glyph) const;
    double GetGIDHorzAdvance(UInt32 glyph);
    double GetGIDVertAdvance(UInt32 glyph);
    double GetGIDDescender(UInt32 glyph);
    bool IsLoaded() const noexcept { return mp_face != nullptr; }

    // The key of an obfuscated part: the GUID between the last "/" and the
    // last "." read as 16 bytes, the first pair becoming key byte 15. Fails
    // unless the GUID holds exactly 32 hexadecimal digits.
    static void ObfuscationKey(const std::string& part_name, UInt8 (&key)[16]);
    // Bytes 0 to 31 combined with the key by exclusive or, when there are
    // more than 32 bytes; shorter data stays as it is.
    static void Deobfuscate(std::vector<unsigned char>& data, const UInt8 (&key)[16]) noexcept;

private:
    void Load();
    void ReadPart();
    // Loads the glyph without scaling; fails for a glyph the font lacks.
    void LoadGlyph(UInt32 glyph, const char* function);

    Filters::FilterPtr m_part;
    std::map<UInt32, UInt32> m_glyphs;
    std::vector<unsigned char> m_data;
    FT_FaceRec_* mp_face = nullptr;
    std::shared_ptr<FT::FreeTypeHandle> m_handle;
    bool m_obfuscated = false;
    bool m_read = false;
    UInt8 m_key[16] = {};
};

}  // namespace kzr::xps
