#pragma once
// FontRequest: the description of a wanted font face that every user of the
// font layer hands to the providers, caches and substitution sources: a
// family name, a weight and slant, a serif and fixed-pitch class, a script
// code, the code points the face must draw, and lookup options.
//
// A request is a plain value: copied freely, compared for equality, ordered
// (CompareFontEntries is the key order of the face caches), turned into a
// text key and display names, and serialised into a little-endian byte form
// that PDF font dictionaries keep as lower-case hexadecimal (ToText).
//
// Stored requests are untrusted: Deserialize and FromText check every length
// against the bytes present and report bad data by answering false. Growing
// the family or the ranges past the array limits throws
// kzr::StorageCapacityException or kzr::Common::BadAllocException. No locks:
// the caches that keep requests as keys do their own locking.
#include <utility>

#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "Common/StringStream.h"
#include "Common/Types.h"
#include "Common/UString.h"
#include "FontSupport/CodepointSet.h"

namespace kzr {

using SmallString = FlexString;
// A text buffer with 128 bytes of inline storage, for names and keys.
using StackString128 = FlexStringStream<128>;

// The style word of a request.
struct StyleBits {
    enum : UInt16 {
        kWeightMask = 0x000F,  // weight index into the weight table
        kBold = 0x0006,        // weight index 6 (700)
        kItalic = 0x0010,
        kSerif = 0x0040,
        kFixedPitch = 0x0080,
    };
    // Every given bit is set.
    static bool HasAll(UInt16 style, UInt16 bits) noexcept { return (style & bits) == bits; }
};

// The weights of the weight indexes 0 to 9; 500 for any index above 9.
UInt32 WeightOfIndex(UInt32 index) noexcept;
// The weight index for a numeric weight (a LOGFONT or CSS weight): rounded
// to a multiple of 50 (halves to even), then mapped; 0 for zero and negative
// weights, 9 above 1000. 400 gives index 3 (weight 300), not the regular 0.
UInt32 WeightIndexOf(Int32 weight) noexcept;
// The weight table as text, four characters an index (five for index 9):
// "500I100I200I300I550I600I700I800I900I1000I".
extern const char kWeightTableText[];

// The language tag of a script code ("ja" for 24, ...); "" for codes
// without one.
const char* KindLanguage(UInt32 kind) noexcept;
// The script code of a Windows character set (LOGFONT lfCharSet), as the
// character-set guess maps it; 0 for sets without one.
UInt32 KindOfWindowsCharset(Int32 charset) noexcept;

// A Windows logical font, as EMF pictures carry it.
struct LogicalFont {
    Int32 weight = 0;    // lfWeight; 0 means no preference, 400 normal
    UInt8 italic = 0;    // lfItalic
    UInt8 charset = 0;   // lfCharSet
    UString face_name;   // lfFaceName
};

class FontRequest {
public:
    // flags
    enum : UInt32 {
        kOblique = 0x1,  // the slant is oblique rather than italic
    };
    // options
    enum : UInt32 {
        kAllowSubstitute = 0x01,     // a face of another family may answer
        kAllowStyleMismatch = 0x02,  // a face of the family in another style may answer
        kFromLogicalFont = 0x20,     // made from a Windows logical font
        kSkipCatchAll = 0x40,        // the matcher ignores catch-all rules
        kBoldFromName = 0x80,        // bold came from the name: no synthetic emboldening
    };
    // Script codes set by the PDF font layer and the flow layout.
    enum : UInt32 {
        kKindNone = 0,
        kKindEnglish = 1,
        kKindArabic = 3,
        kKindSimplifiedChinese = 13,
        kKindTraditionalChinese = 14,
        kKindEuropean = 16,
        kKindGreek = 19,
        kKindHebrew = 22,
        kKindJapanese = 24,
        kKindKorean = 26,
        kKindThai = 31,
        kKindTurkish = 32,
        kKindVietnamese = 33,
    };
    // The fixed part of the serialised form, before the name length.
    static constexpr UInt32 kHeaderBytes = 24;

    // The defaults: options kAllowSubstitute, cacheable, all else 0 or empty.
    FontRequest() = default;
    FontRequest(const FontRequest&) = default;
    FontRequest(FontRequest&&) noexcept = default;
    FontRequest& operator=(const FontRequest&) = default;
    FontRequest& operator=(FontRequest&&) noexcept = default;
    ~FontRequest() = default;

    // Every field back to its default.
    FontRequest& InitDefaults();
    // A request from a Windows logical font: family from the face name,
    // weight (400 left regular), italic, and the script of the character
    // set (Symbol with no face name gives the family "Symbol").
    static FontRequest FromLogfont(const LogicalFont& font);

    // Names (FontName.cpp) --------------------------------------------------
    // InitDefaults and SetName.
    static FontRequest FromName(StringRef name);
    // Parses a full font name ("Arial Bold Italic", "TimesNewRoman",
    // "Arial,Bold") into family, style words, tag and serif class; the
    // other fields stay. Never fails: words it does not know become part of
    // the family.
    FontRequest& SetName(StringRef name);
    // Parses a PDF base-font name: family and style parts separated by "-"
    // or "," ("ABCDEF+TimesNewRomanPS-BoldItalicMT").
    FontRequest& SetPostScriptName(StringRef name);
    // Applies the style words of a text such as "SemiBold Italic"; words it
    // does not know are appended to the family.
    FontRequest& ParseStyleName(StringRef style);
    // Empties the family and the tag, drops a subset prefix ("ABCDEF+") from
    // the name and sets the tag "MS" for names beginning "MS-".
    void ResetName(StringRef& name);
    // Sets or clears the serif bit from words of the family name.
    FontRequest& ClassifySerif();
    // The text without a trailing run of upper-case letters, which becomes
    // the tag (its first 3 letters): only while the request has no tag, for
    // texts of 3 bytes or more, after a lower-case letter or a space, and
    // never for "UI". Otherwise the text unchanged.
    StringRef ExtractTagSuffix(StringRef text);

    // Family --------------------------------------------------------------
    // A copy of the bytes (nothing when they are the present name).
    FontRequest& SetFamilyName(StringRef name);
    StringRef GetFamilyName() const noexcept { return m_family.AsStringRef(); }

    // Style ---------------------------------------------------------------
    // Bits with a weight index, or no bits at all, clear the old index
    // first; then the bits are OR-ed in.
    FontRequest& AddStyle(UInt16 bits) noexcept;
    FontRequest& RemoveStyle(UInt16 bits) noexcept {
        m_style = static_cast<UInt16>(m_style & ~bits);
        return *this;
    }
    FontRequest& ClearStyle() noexcept {
        m_style = 0;
        return *this;
    }
    bool HasStyle(UInt16 bits) const noexcept { return StyleBits::HasAll(m_style, bits); }
    UInt16 GetStyle() const noexcept { return m_style; }
    // Weight index at most 9 and its weight above 699.
    bool IsBold() const noexcept;
    bool IsItalic() const noexcept { return (m_style & StyleBits::kItalic) != 0; }
    UInt32 GetWeightIndex() const noexcept { return m_style & StyleBits::kWeightMask; }
    UInt32 GetWeight() const noexcept { return WeightOfIndex(GetWeightIndex()); }

    // Flags, tag and the stored-only fields -----------------------------
    UInt32 GetFlags() const noexcept { return m_flags; }
    FontRequest& SetFlags(UInt32 flags) noexcept {
        m_flags = flags;
        return *this;
    }
    bool IsOblique() const noexcept { return (m_flags & kOblique) != 0; }
    FontRequest& SetOblique(bool on) noexcept {
        m_flags = on ? m_flags | kOblique : m_flags & ~kOblique;
        return *this;
    }
    // The tag text: up to 3 letters set by the name parser (up to 4 bytes
    // from stored data).
    StringRef GetTag() const noexcept;
    // Keeps the first 3 bytes at most.
    FontRequest& SetTag(StringRef tag) noexcept;
    bool IsCacheable() const noexcept { return m_cacheable != 0; }
    FontRequest& SetCacheable(bool on) noexcept {
        m_cacheable = on ? 1 : 0;
        return *this;
    }
    bool ReusesCached() const noexcept { return m_reuse_cached != 0; }
    FontRequest& SetReuseCached(bool on) noexcept {
        m_reuse_cached = on ? 1 : 0;
        return *this;
    }
    UInt32 GetReserved() const noexcept { return m_reserved; }
    FontRequest& SetReserved(UInt32 value) noexcept {
        m_reserved = value;
        return *this;
    }

    // Kind ------------------------------------------------------------------
    FontRequest& SetKind(UInt32 kind) noexcept {
        m_kind = kind;
        return *this;
    }
    UInt32 GetKind() const noexcept { return m_kind; }
    const char* GetLanguageTag() const noexcept { return KindLanguage(m_kind); }
    // A script code guessed from the code points through the Windows
    // character set their Unicode blocks suggest; 0 when none stands out.
    UInt32 GuessKind() const;
    UInt32 DeriveKindFromCodepoints() const { return GuessKind(); }

    // Options ---------------------------------------------------------------
    UInt32 GetOptions() const noexcept { return m_options; }
    FontRequest& SetOptions(UInt32 options) noexcept {
        m_options = options;
        return *this;
    }
    FontRequest& SetOption() noexcept { return SetOptionBit(kAllowSubstitute, true); }
    FontRequest& ClearOption() noexcept { return SetOptionBit(kAllowSubstitute, false); }
    bool HasOption() const noexcept { return (m_options & kAllowSubstitute) != 0; }
    FontRequest& AllowStyleMismatch() noexcept { return SetOptionBit(kAllowStyleMismatch, true); }
    bool IsStyleMismatchAllowed() const noexcept { return (m_options & kAllowStyleMismatch) != 0; }
    FontRequest& SetFromLogicalFont(bool on) noexcept { return SetOptionBit(kFromLogicalFont, on); }
    bool IsFromLogicalFont() const noexcept { return (m_options & kFromLogicalFont) != 0; }
    FontRequest& SetSkipCatchAll(bool on) noexcept { return SetOptionBit(kSkipCatchAll, on); }
    bool SkipsCatchAll() const noexcept { return (m_options & kSkipCatchAll) != 0; }
    FontRequest& SetBoldFromName(bool on) noexcept { return SetOptionBit(kBoldFromName, on); }
    bool IsBoldFromName() const noexcept { return (m_options & kBoldFromName) != 0; }

    // Code points -----------------------------------------------------------
    CodepointSet& GetCodepoints() noexcept { return m_codepoints; }
    const CodepointSet& GetCodepoints() const noexcept { return m_codepoints; }
    FontRequest& ClearCodepoints() noexcept {
        m_codepoints.Clear();
        return *this;
    }
    // A copy of the ranges when the request holds no code point, else a union.
    FontRequest& AddCodepointSet(const CodepointSet& set);
    FontRequest& AddCodepoints(const UInt32* cps, UInt32 count);
    // Every code point of a symbol font's private-use block becomes the
    // Unicode character the font draws there (MapSymbolPUAToUnicode); the
    // set is rebuilt sorted and merged, without the ignorable code points.
    FontRequest& RemapSymbolCodepoints();
    // 0 without ranges; else the first range's start in the low 32 bits and
    // the last code point of the last range in the high 32 bits.
    UInt64 GetCodepointBounds() const noexcept;
    // The last code point of the last range; 0 without ranges.
    UInt32 GetHighestCodepoint() const noexcept { return static_cast<UInt32>(GetCodepointBounds() >> 32); }

    // Names and keys ----------------------------------------------------------
    // " Thin" ... " UltraBlack"; empty for the regular weight, an index above
    // 9, and weight 900 when the family already ends with " Black".
    StringRef GetWeightWord() const noexcept;
    // " Italic", " Oblique" (flag kOblique), or empty when not italic.
    StringRef GetSlantWord() const noexcept;
    // " Regular" when the slant word is empty.
    StringRef GetRegularWord() const noexcept;
    // Family, weight word and slant word ("Arial Bold Italic").
    StackString128 GetFullName() const;
    // Family, weight and slant words, language tag, code-point notation and
    // "~fn~" with kAllowSubstitute; "empty request" when all are empty.
    StackString128 GetCacheKey() const;
    // The family's words joined without spaces, and "-Bold", "-Italic" or
    // "-BoldItalic" ("TimesNewRoman-Bold"); an index above 9 allows only
    // "-Italic". UTF-8.
    StackString128 BuildFontName() const;
    // The same decoded as a PDF name (UTF-8 with escapes).
    UString GetPostScriptStyleName() const;

    // Comparison ----------------------------------------------------------------
    // Style, family, kind, flags, tag, ranges and options; the cache flags
    // and the reserved word take no part.
    friend bool operator==(const FontRequest& a, const FontRequest& b) noexcept;
    friend bool operator!=(const FontRequest& a, const FontRequest& b) noexcept { return !(a == b); }
    // (lower, upper): lower without code points, upper with options + 1, so
    // lower <= r < upper for every request r equal to this one but for its
    // code points. Options of 0x7FFFFFFF (stored data only) cannot be
    // bracketed: upper then orders before lower, and callers check.
    std::pair<FontRequest, FontRequest> GetKeyRange() const;

    // Serialisation ---------------------------------------------------------------
    // Appends the serialised form.
    void Serialize(iStringStream& sink) const;
    // Reads the serialised form from the front of bytes, which is advanced
    // (the ranges take all the rest). False for too few bytes or a name
    // longer than what follows: before 24 bytes nothing changes; after that
    // the header fields are replaced and the rest is not to be relied on.
    bool Deserialize(StringRef& bytes);
    // The serialised form as lower-case hexadecimal.
    StackString128 ToHex() const;
    // Decodes hexadecimal pairs (an odd last character ignored; a character
    // is its low 4 bits, plus 9 with bit 0x40 set) and deserialises them.
    bool FromHex(StringRef text);
    // The text form kept in font dictionaries: ToHex and FromHex.
    StackString128 ToText() const { return ToHex(); }
    bool FromText(StringRef text) { return FromHex(text); }

private:
    friend bool CompareFontEntries(const FontRequest& a, const FontRequest& b) noexcept;

    // The name parsers' steps (FontName.cpp).
    void ParseDashedName(StringRef name);
    void ParseStyleWords(const StringRef* words, UInt32 count);

    FontRequest& SetOptionBit(UInt32 bit, bool on) noexcept {
        m_options = on ? m_options | bit : m_options & ~bit;
        return *this;
    }

    UInt32 m_flags = 0;
    UInt16 m_style = 0;
    UInt8 m_cacheable = 1;
    UInt8 m_reuse_cached = 0;
    UInt32 m_kind = 0;
    char m_tag[4] = {0, 0, 0, 0};
    UInt32 m_reserved = 0;
    UInt32 m_options = kAllowSubstitute;
    FlexString m_family;
    CodepointSet m_codepoints;
};

// The text split at every case change (StringRef::SplitAtCaseChange),
// the pieces trimmed of spaces and joined with single spaces:
// "TimesNewRoman" gives "Times New Roman".
FlexString JoinCamelCaseWords(StringRef text);
inline FlexString SplitCamelCase(StringRef text) { return JoinCamelCaseWords(text); }
// No space and at most one "-" (an empty name is compact): a name that may
// be a PostScript name of run-together words.
bool IsCompactFontName(StringRef name) noexcept;
inline bool HasNoSpaceAndOneHyphenAtMost(StringRef name) noexcept { return IsCompactFontName(name); }

// True when a orders before b: family bytes, kind (signed), style, flags
// (signed), tag, options (signed), code points; the first difference decides.
bool CompareFontEntries(const FontRequest& a, const FontRequest& b) noexcept;

inline bool operator<(const FontRequest& a, const FontRequest& b) noexcept { return CompareFontEntries(a, b); }

struct FontRequestLess {
    bool operator()(const FontRequest& a, const FontRequest& b) const noexcept { return CompareFontEntries(a, b); }
};

}  // namespace kzr
