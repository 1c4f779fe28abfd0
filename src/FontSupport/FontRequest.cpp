#include "FontSupport/FontRequest.h"

#include <cmath>
#include <cstring>

#include "Common/CharsetGuess.h"
#include "Common/Exception.h"
#include "FontSupport/SymbolFontCodes.h"

namespace kzr {

namespace {

constexpr UInt32 kWeights[10] = {500, 100, 200, 300, 550, 600, 700, 800, 900, 1000};

// Bytes compared over the shorter length, then the shorter first. (Byte
// comparison, not a C-string one: names from stored data may hold zeros, and
// the order must agree with equality.)
int CompareBytes(StringRef a, StringRef b) noexcept {
    const UInt32 n = a.size() < b.size() ? a.size() : b.size();
    if (n) {
        const int c = std::memcmp(a.data(), b.data(), n);
        if (c) return c;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

void PutLE32(char* to, UInt32 v) noexcept {
    to[0] = static_cast<char>(v & 0xFF);
    to[1] = static_cast<char>(v >> 8 & 0xFF);
    to[2] = static_cast<char>(v >> 16 & 0xFF);
    to[3] = static_cast<char>(v >> 24 & 0xFF);
}

UInt32 GetLE32(const char* from) noexcept {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(from);
    return UInt32{p[0]} | UInt32{p[1]} << 8 | UInt32{p[2]} << 16 | UInt32{p[3]} << 24;
}

// The value of a hexadecimal digit as stored texts are read: its low four
// bits, plus 9 for letters (bit 0x40). Other characters are not refused.
unsigned HexDigitValue(char c) noexcept {
    const unsigned u = static_cast<unsigned char>(c);
    return (u & 0x0F) + ((u & 0x40) ? 9u : 0u);
}

}  // namespace

const char kWeightTableText[] = "500I100I200I300I550I600I700I800I900I1000I";

UInt32 WeightOfIndex(UInt32 index) noexcept { return index <= 9 ? kWeights[index] : 500; }

UInt32 WeightIndexOf(Int32 weight) noexcept {
    // nearbyint rounds halves to the even neighbour in the default mode.
    const double r = std::nearbyint(static_cast<double>(weight) / 50.0) * 50.0;
    if (r > 1000) return 9;
    switch (static_cast<Int32>(r)) {
        case 50:
        case 100: return 1;
        case 150:
        case 200: return 2;
        case 250:
        case 300:
        case 350:
        case 400: return 3;
        case 550: return 4;
        case 600: return 5;
        case 650:
        case 700: return 6;
        case 750:
        case 800: return 7;
        case 850:
        case 900: return 8;
        case 950:
        case 1000: return 9;
        default: return 0;  // 450, 500, zero and negative weights
    }
}

const char* KindLanguage(UInt32 kind) noexcept {
    switch (kind) {
        case FontRequest::kKindEnglish: return "en";
        case FontRequest::kKindArabic: return "ar";
        case FontRequest::kKindSimplifiedChinese: return "zh-cn";
        case FontRequest::kKindTraditionalChinese: return "zh-tw";
        case FontRequest::kKindJapanese: return "ja";
        case FontRequest::kKindKorean: return "ko";
        case FontRequest::kKindThai: return "th";
        default: return "";
    }
}

UInt32 KindOfWindowsCharset(Int32 charset) noexcept {
    switch (charset) {
        case 128: return FontRequest::kKindJapanese;
        case 129: return FontRequest::kKindKorean;
        case 134: return FontRequest::kKindSimplifiedChinese;
        case 136: return FontRequest::kKindTraditionalChinese;
        case 161: return FontRequest::kKindGreek;
        case 162: return FontRequest::kKindTurkish;
        case 163: return FontRequest::kKindVietnamese;
        case 177: return FontRequest::kKindHebrew;
        case 178: return FontRequest::kKindArabic;
        case 186:
        case 204:
        case 238: return FontRequest::kKindEuropean;
        case 222: return FontRequest::kKindThai;
        default: return FontRequest::kKindNone;
    }
}

// ------------------------------------------------------------ construction

FontRequest& FontRequest::InitDefaults() {
    m_flags = 0;
    m_style = 0;
    m_cacheable = 1;
    m_reuse_cached = 0;
    m_kind = 0;
    std::memset(m_tag, 0, sizeof m_tag);
    m_reserved = 0;
    m_options = kAllowSubstitute;
    m_family.Assign(StringRef());
    m_codepoints.Clear();
    return *this;
}

FontRequest FontRequest::FromLogfont(const LogicalFont& font) {
    FontRequest request;
    const std::string face = font.face_name.ConvertToUtf8();
    request.SetFamilyName(face);
    if (font.weight != 400) request.AddStyle(static_cast<UInt16>(WeightIndexOf(font.weight)));
    if (font.italic) request.m_style |= StyleBits::kItalic;
    switch (font.charset) {
        case 2:
            if (face.empty()) request.SetFamilyName("Symbol");
            break;
        case 128:
        case 129:
        case 134:
        case 136: request.m_kind = KindOfWindowsCharset(font.charset); break;
        default: break;
    }
    return request;
}

// ---------------------------------------------------------- family, style

FontRequest& FontRequest::SetFamilyName(StringRef name) {
    m_family.Assign(name);
    return *this;
}

FontRequest& FontRequest::AddStyle(UInt16 bits) noexcept {
    if ((bits & StyleBits::kWeightMask) != 0 || bits == 0) m_style &= static_cast<UInt16>(~StyleBits::kWeightMask);
    m_style |= bits;
    return *this;
}

bool FontRequest::IsBold() const noexcept {
    const UInt32 index = GetWeightIndex();
    return index <= 9 && kWeights[index] > 699;
}

StringRef FontRequest::GetTag() const noexcept {
    UInt32 n = 0;
    while (n < sizeof m_tag && m_tag[n]) ++n;
    return StringRef(m_tag, n);
}

FontRequest& FontRequest::SetTag(StringRef tag) noexcept {
    std::memset(m_tag, 0, sizeof m_tag);
    const UInt32 n = tag.size() < 3 ? tag.size() : 3;
    if (n) std::memcpy(m_tag, tag.data(), n);
    return *this;
}

// -------------------------------------------------------------------- kind

UInt32 FontRequest::GuessKind() const {
    // The guess looks at which Unicode blocks occur, so the distinct code
    // points are enough: merged first (no expansion of overlapping stored
    // ranges), and those beyond Unicode, which no block holds, left out.
    CodepointSet distinct;
    distinct.Difference(m_codepoints, CodepointSet());
    FlexVector<UInt32> cps;
    for (const CodepointRange& r : distinct) {
        if (r.start > 0x10FFFF) break;
        const UInt64 end = r.End() < 0x110000 ? r.End() : 0x110000;
        for (UInt64 cp = r.start; cp < end; ++cp) cps.PushBack(static_cast<UInt32>(cp));
    }
    if (cps.empty()) return kKindNone;
    const CharsetGuess guess = GetCharsetForCodePoints(cps.data(), static_cast<Int32>(cps.size()));
    return KindOfWindowsCharset(guess.charset);
}

// ------------------------------------------------------------- code points

FontRequest& FontRequest::AddCodepointSet(const CodepointSet& set) {
    if (m_codepoints.GetCount() == 0) {
        m_codepoints = set;
    } else {
        m_codepoints.Union(set);
    }
    return *this;
}

FontRequest& FontRequest::AddCodepoints(const UInt32* cps, UInt32 count) {
    m_codepoints.AddCodepoints(cps, count);
    return *this;
}

FontRequest& FontRequest::RemapSymbolCodepoints() {
    // Only codes of the private-use window change, so the rest is carried
    // over as ranges and only the window is expanded (stored sets may hold
    // billions of code points). Merged first, without the ignorable ones
    // (U+F8FF maps to itself and would be dropped anyway).
    CodepointSet merged;
    CodepointSet probe;
    probe.AppendRange(0, 0);  // any non-empty set drops the ignorable code points
    merged.Difference(m_codepoints, probe);
    constexpr UInt64 kWindowStart = 0xE001;
    constexpr UInt64 kWindowEnd = 0xF900;
    CodepointSet outside;
    FlexVector<UInt32, 32> mapped;
    for (const CodepointRange& r : merged) {
        const UInt64 start = r.start;
        const UInt64 end = r.End();
        if (start < kWindowStart) {
            const UInt64 stop = end < kWindowStart ? end : kWindowStart;
            outside.AppendRange(r.start, static_cast<UInt32>(stop - start));
        }
        const UInt64 in_start = start > kWindowStart ? start : kWindowStart;
        const UInt64 in_end = end < kWindowEnd ? end : kWindowEnd;
        for (UInt64 cp = in_start; cp < in_end; ++cp) mapped.PushBack(FT::MapSymbolPUAToUnicode(static_cast<UInt32>(cp)));
        if (end > kWindowEnd) {
            const UInt64 from = start > kWindowEnd ? start : kWindowEnd;
            outside.AppendRange(static_cast<UInt32>(from), static_cast<UInt32>(end - from));
        }
    }
    outside.AddCodepoints(mapped.data(), mapped.size());
    m_codepoints.Swap(outside);
    return *this;
}

UInt64 FontRequest::GetCodepointBounds() const noexcept {
    if (m_codepoints.IsEmpty()) return 0;
    const CodepointRange& first = m_codepoints[0];
    const CodepointRange& last = m_codepoints[m_codepoints.GetRangeCount() - 1];
    const UInt64 end = last.End();
    const UInt32 highest = end ? static_cast<UInt32>(end - 1) : 0;
    return UInt64{first.start} | UInt64{highest} << 32;
}

// ---------------------------------------------------------- names and keys

StringRef FontRequest::GetWeightWord() const noexcept {
    const UInt32 index = GetWeightIndex();
    if (index > 9) return StringRef();
    switch (kWeights[index]) {
        case 100: return " Thin";
        case 200: return " ExtraLight";
        case 300: return " Light";
        case 550: return " Medium";
        case 600: return " SemiBold";
        case 700: return " Bold";
        case 800: return " Heavy";
        case 900: return GetFamilyName().EndsWith(" Black") ? StringRef() : StringRef(" Black");
        case 1000: return " UltraBlack";
        default: return StringRef();
    }
}

StringRef FontRequest::GetSlantWord() const noexcept {
    if (!IsItalic()) return StringRef();
    return IsOblique() ? " Oblique" : " Italic";
}

StringRef FontRequest::GetRegularWord() const noexcept {
    return GetSlantWord().empty() ? StringRef(" Regular") : StringRef();
}

StackString128 FontRequest::GetFullName() const {
    StackString128 name;
    name.Write(GetFamilyName());
    name.Write(GetWeightWord());
    name.Write(GetSlantWord());
    return name;
}

StackString128 FontRequest::GetCacheKey() const {
    StackString128 key;
    key.Write(GetFamilyName());
    key.Write(GetWeightWord());
    key.Write(GetSlantWord());
    key.Write(GetLanguageTag());
    m_codepoints.WriteString(key);
    if (HasOption()) key.Write("~fn~");
    if (key.empty()) key.Write("empty request");
    return key;
}

StackString128 FontRequest::BuildFontName() const {
    StackString128 name;
    StringRef rest = GetFamilyName();
    while (!rest.empty()) {
        const std::pair<StringRef, StringRef> split = rest.SplitAt(' ');
        name.Write(split.first);  // runs of spaces give empty pieces
        rest = split.second;
    }
    const bool italic = IsItalic();
    if (GetWeightIndex() <= 9) {
        const bool bold = IsBold();
        if (italic) {
            name.Write(bold ? "-BoldItalic" : "-Italic");
        } else if (bold) {
            name.Write("-Bold");
        }
    } else if (italic) {
        name.Write("-Italic");
    }
    return name;
}

UString FontRequest::GetPostScriptStyleName() const {
    const StackString128 name = BuildFontName();
    return UString(name.GetStringRef().data(), static_cast<int>(name.size()), UString::e_name);
}

// -------------------------------------------------------------- comparison

bool operator==(const FontRequest& a, const FontRequest& b) noexcept {
    return a.m_style == b.m_style && a.GetFamilyName() == b.GetFamilyName() && a.m_kind == b.m_kind &&
           a.m_flags == b.m_flags && a.GetTag() == b.GetTag() && a.m_codepoints == b.m_codepoints &&
           a.m_options == b.m_options;
}

bool CompareFontEntries(const FontRequest& a, const FontRequest& b) noexcept {
    if (const int c = CompareBytes(a.GetFamilyName(), b.GetFamilyName())) return c < 0;
    if (a.m_kind != b.m_kind) return static_cast<Int32>(a.m_kind) < static_cast<Int32>(b.m_kind);
    if (a.m_style != b.m_style) return a.m_style < b.m_style;
    if (a.m_flags != b.m_flags) return static_cast<Int32>(a.m_flags) < static_cast<Int32>(b.m_flags);
    if (const int c = CompareBytes(a.GetTag(), b.GetTag())) return c < 0;
    if (a.m_options != b.m_options) return static_cast<Int32>(a.m_options) < static_cast<Int32>(b.m_options);
    return a.m_codepoints < b.m_codepoints;
}

std::pair<FontRequest, FontRequest> FontRequest::GetKeyRange() const {
    std::pair<FontRequest, FontRequest> range(*this, FontRequest());
    range.first.m_codepoints.Clear();
    range.second = range.first;
    range.second.m_options = m_options + 1;
    return range;
}

// ----------------------------------------------------------- serialisation

void FontRequest::Serialize(iStringStream& sink) const {
    const StringRef family = GetFamilyName();
    char* header = sink.Extend(kHeaderBytes + 4);
    PutLE32(header, m_flags);
    header[4] = static_cast<char>(m_style & 0xFF);
    header[5] = static_cast<char>(m_style >> 8);
    header[6] = static_cast<char>(m_cacheable);
    header[7] = static_cast<char>(m_reuse_cached);
    PutLE32(header + 8, m_kind);
    std::memcpy(header + 12, m_tag, 4);
    PutLE32(header + 16, m_reserved);
    PutLE32(header + 20, m_options);
    PutLE32(header + 24, family.size());
    sink.Write(family);
    for (const CodepointRange& r : m_codepoints) {
        char* to = sink.Extend(8);
        PutLE32(to, r.start);
        PutLE32(to + 4, r.length);
    }
}

bool FontRequest::Deserialize(StringRef& bytes) {
    if (bytes.size() < kHeaderBytes) return false;
    const char* h = bytes.data();
    m_flags = GetLE32(h);
    m_style = static_cast<UInt16>(static_cast<unsigned char>(h[4]) | static_cast<unsigned char>(h[5]) << 8);
    m_cacheable = static_cast<UInt8>(h[6]);
    m_reuse_cached = static_cast<UInt8>(h[7]);
    m_kind = GetLE32(h + 8);
    std::memcpy(m_tag, h + 12, 4);
    m_reserved = GetLE32(h + 16);
    m_options = GetLE32(h + 20);
    bytes.Skip(kHeaderBytes);
    if (bytes.size() < 4) return false;
    const UInt32 length = GetLE32(bytes.data());
    if (length > bytes.size() - 4) return false;
    bytes.Skip(4);
    m_family.Assign(StringRef(bytes.data(), length));
    bytes.Skip(length);
    m_codepoints.AssignRaw(bytes);
    bytes.Skip(bytes.size());
    return true;
}

StackString128 FontRequest::ToHex() const {
    FlexStringStream<128> bytes;
    Serialize(bytes);
    const StringRef raw = bytes.GetStringRef();
    if (raw.size() > kMaxAlignedBufferBytes / 2) {
        KZR_THROW(StorageCapacityException, "raw.size() <= kMaxAlignedBufferBytes / 2",
                  "a font request of %u bytes is too large for its text form", raw.size());
    }
    StackString128 hex;
    char* to = hex.Extend(raw.size() * 2);
    for (UInt32 i = 0; i < raw.size(); ++i) {
        to[2 * i] = "0123456789abcdef"[raw[i] >> 4];
        to[2 * i + 1] = "0123456789abcdef"[raw[i] & 0xF];
    }
    return hex;
}

bool FontRequest::FromHex(StringRef text) {
    const UInt32 n = text.size() / 2;
    FlexStringStream<128> bytes;
    char* to = bytes.Extend(n);
    for (UInt32 i = 0; i < n; ++i) {
        const unsigned high = HexDigitValue(text.data()[2 * i]) & 0xF;
        const unsigned low = HexDigitValue(text.data()[2 * i + 1]) & 0xF;
        to[i] = static_cast<char>(high << 4 | low);
    }
    StringRef reader = bytes.GetStringRef();
    return Deserialize(reader);
}

}  // namespace kzr
