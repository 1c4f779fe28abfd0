/*
 * Converts text between 16-bit units, bytes, UTF-8 and ICU code pages, and classifies characters
 * for the engine. Escape formatting, code-page conversion and the printable form go through
 * process-wide state. vqnSetEncoding installs a converter together with vqnEscapeCallback;
 * vqnConvertToIstr and vqnConvertFromIstr then use it until the encoding is set again or
 * vqnCloseEncoding drops it. FormatEscape supplies the escape text both to that callback and to
 * istrtoc, so a change in the settings shows in both. Blocks from the allocating functions belong
 * to the caller, but the conversion buffer does not.
 */
#include "PageModel/VqnString.h"

#include "PageModel/VqnStatus.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kzr::PageModel {

namespace {

constexpr std::size_t kConvBufferUnits = 65536;

// The converter is stored only once its buffer and callback are in place, so a non-null converter
// implies a non-null buffer. callbackDepth counts the vqnEscapeCallback calls currently nested in
// one another and is back at 0 when a conversion ends.
struct EncodingState {
    VqnCharSettings settings{};
    UConverter* converter = nullptr;
    std::uint16_t* buffer = nullptr;
    int callbackDepth = 0;
};

EncodingState g_encoding;

template <typename Unit>
std::size_t UnitLength(const Unit* s) {
    std::size_t n = 0;
    if (s)
        while (s[n]) ++n;
    return n;
}

// The escape text of one character: start, the value, end (at most 63 bytes).
int FormatEscape(char* out, std::size_t size, std::uint32_t value) {
    // The longest result is 19 bytes of start, 10 decimal digits and 23 bytes of end, 52 in all,
    // so the 64-byte buffers of the callers hold it uncut. Longer escape fields in VqnCharSettings
    // would need larger buffers there.
    const VqnCharSettings& settings = g_encoding.settings;
    const char* format = (settings.flags & kVqnCharDecimalEscapes) ? "%s%u%s" : "%s%04x%s";
    const int n = std::snprintf(out, size, format, settings.escapeStart, value, settings.escapeEnd);
    return n < 0 ? 0 : std::min(n, static_cast<int>(size) - 1);
}

// Bytes of a UTF-8 encoding of the unit (1 to 3).
int Utf8Length(std::uint32_t unit) { return unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3; }

// Takes values up to 0xFFFF only, since there is no 4-byte form; callers mask first. It writes no
// terminator and returns the position after the last byte.
char* PutUtf8(char* out, std::uint32_t unit) {
    if (unit < 0x80) {
        *out++ = static_cast<char>(unit);
    } else if (unit < 0x800) {
        *out++ = static_cast<char>(0xC0 | (unit >> 6));
        *out++ = static_cast<char>(0x80 | (unit & 0x3F));
    } else {
        *out++ = static_cast<char>(0xE0 | (unit >> 12));
        *out++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (unit & 0x3F));
    }
    return out;
}

template <typename Unit>
char* ToUtf8Alloc(const Unit* s) {
    if (!s) return nullptr;
    const std::size_t units = UnitLength(s);
    // Keeps units * 3 + 1 from wrapping around: three bytes is the most PutUtf8 writes for a unit,
    // and one more is the terminator.
    if (units > (SIZE_MAX - 1) / 3) {
        VQN_SET_ERROR(kVqnNoMemory, "istrtoUTF8Alloc");
        return nullptr;
    }
    char* text = static_cast<char*>(vqnMalloc(units * 3 + 1, "istrtoUTF8Alloc"));
    if (!text) {
        VQN_SET_ERROR(kVqnNoMemory, "istrtoUTF8Alloc");
        return nullptr;
    }
    char* out = text;
    // The mask matters for 32-bit wchar_t, where 0x1F600 is written as 0xF600; without it PutUtf8
    // would get values that its 3-byte form cannot carry.
    for (std::size_t i = 0; i < units; ++i) out = PutUtf8(out, static_cast<std::uint32_t>(s[i]) & 0xFFFF);
    *out = '\0';
    return text;
}

// Decodes one unit at text[*at] and moves past it. Continuation bytes are
// read only while no terminator was met, so a cut sequence stops short.
std::uint32_t NextUtf8Unit(const std::uint8_t* text, std::size_t* at) {
    const std::uint8_t* b = text + *at;
    const std::uint32_t b0 = b[0];
    if (b0 >= 0xC0 && b0 < 0xE0 && b[1]) {
        *at += 2;
        // The mask removes the marker bits of the lead byte that the shift moved up. For C3 A9,
        // 0xC3 << 6 is 0x30C0, masked 0x0C0, and with 0x29 from the second byte it gives 0xE9.
        return ((b0 << 6) & 0xFFF) | (b[1] & 0x3F);
    }
    if (b0 >= 0xE0 && b[1] && b[2]) {
        *at += 3;
        // Here E2 82 AC gives 0x2000 from the lead byte after the outer mask, 0x080 from the
        // second and 0x2C from the third, together 0x20AC.
        return ((b0 << 12) | ((static_cast<std::uint32_t>(b[1]) << 6) & 0xFFF) | (b[2] & 0x3F)) & 0xFFFF;
    }
    *at += 1;
    return b0;
}

template <typename Unit>
Unit* FromUtf8Alloc(const char* text, const char* tag) {
    if (!text) return nullptr;
    const std::size_t bytes = std::strlen(text);
    // Never more units than bytes.
    if (bytes >= SIZE_MAX / sizeof(Unit)) return nullptr;
    // Sized for the worst case of one unit per byte plus the terminator, so multi-byte text leaves
    // the end of the block unused.
    Unit* s = static_cast<Unit*>(vqnMalloc((bytes + 1) * sizeof(Unit), tag));
    if (!s) return nullptr;
    const auto* b = reinterpret_cast<const std::uint8_t*>(text);
    std::size_t at = 0;
    std::size_t out = 0;
    while (b[at]) s[out++] = static_cast<Unit>(NextUtf8Unit(b, &at));
    s[out] = 0;
    return s;
}

bool HasByteOrderMark(const std::uint8_t* b, std::size_t length) {
    return length >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE));
}

// Must agree with the loops in istrFromC, because istrdupc sizes its block from it. Seven bytes
// starting FE FF give (7 - 2) / 2 = 2 units, the odd last byte being dropped.
std::size_t WidenedUnits(const std::uint8_t* b, std::size_t length) {
    return HasByteOrderMark(b, length) ? (length - 2) / 2 : length;
}

// East-Asian punctuation and full-width forms that count as their own script.
struct Range {
    std::uint32_t first;
    std::uint32_t last;
};
// Both ends of a range are inclusive. The gaps count: U+FF20, U+FF3C and U+FF40 are left out and
// take the class of their ICU script.
constexpr Range kEastAsianPunctuation[] = {
    {0x00B7, 0x00B7}, {0x2022, 0x2022}, {0x2027, 0x2027}, {0x203B, 0x203B}, {0x3001, 0x3003},
    {0x300A, 0x3011}, {0x3014, 0x301C}, {0x3030, 0x3030}, {0xFF01, 0xFF1F}, {0xFF21, 0xFF3B},
    {0xFF3D, 0xFF3D}, {0xFF41, 0xFF5B}, {0xFF5D, 0xFF5E}, {0xFF61, 0xFF65},
};

bool IsEastAsianPunctuation(std::int32_t c) {
    for (const Range& r : kEastAsianPunctuation)
        if (static_cast<std::uint32_t>(c) >= r.first && static_cast<std::uint32_t>(c) <= r.last)
            return true;
    return false;
}

struct Ligature {
    std::uint32_t code;
    const char* text;
};

// Searched from the front up to the entry with code 0, which must stay last. The texts are bytes,
// with 0xB0 for the degree sign; that literal is split in two because C and F would otherwise be
// read as further hexadecimal digits.
constexpr Ligature kLigatures[] = {
    {0xFB00, "ff"},   {0xFB01, "fi"},     {0xFB02, "fl"},   {0xFB03, "ffi"},  {0xFB04, "ffl"},
    {0xFB05, "ft"},   {0xFB06, "st"},     {0x0132, "IJ"},   {0x0133, "ij"},   {0x01C4, "DZ"},
    {0x01C7, "LJ"},   {0x01C8, "Lj"},     {0x01C9, "lj"},   {0x01CA, "NJ"},   {0x01CB, "Nj"},
    {0x01CC, "nj"},   {0x01F1, "DZ"},     {0x01F2, "Dz"},   {0x01F3, "dz"},   {0x2024, "."},
    {0x2025, ".."},   {0x2026, "..."},    {0x203C, "!!"},   {0x203D, "?!"},   {0x203E, "-"},
    {0x2070, "0"},    {0x2071, "1"},      {0x2072, "2"},    {0x2073, "3"},    {0x2074, "4"},
    {0x2075, "5"},    {0x2076, "6"},      {0x2077, "7"},    {0x2078, "8"},    {0x2079, "9"},
    {0x2080, "0"},    {0x2081, "1"},      {0x2082, "2"},    {0x2083, "3"},    {0x2084, "4"},
    {0x2085, "5"},    {0x2086, "6"},      {0x2087, "7"},    {0x2088, "8"},    {0x2089, "9"},
    {0x2100, "a/c"},  {0x2101, "a/s"},    {0x2102, "C"},    {0x2103, "\xB0" "C"},
    {0x2105, "c/o"},  {0x2106, "c/u"},    {0x2109, "\xB0" "F"}, {0x2114, "lb"}, {0x2115, "'N'"},
    {0x2116, "No"},   {0x2117, "(p)"},    {0x2120, "SM"},   {0x2121, "TEL"},  {0x2153, "1/3"},
    {0x2154, "2/3"},  {0x2155, "1/5"},    {0x2156, "2/5"},  {0x2157, "3/5"},  {0x2158, "4/5"},
    {0x2159, "1/6"},  {0x215A, "5/6"},    {0x215B, "1/8"},  {0x215C, "3/8"},  {0x215D, "5/8"},
    {0x215E, "7/8"},  {0x215F, "1/"},     {0x2160, "I"},    {0x2161, "II"},   {0x2162, "III"},
    {0x2163, "IV"},   {0x2164, "V"},      {0x2165, "VI"},   {0x2166, "VII"},  {0x2167, "VIII"},
    {0x2168, "IX"},   {0x2169, "X"},      {0x216A, "XI"},   {0x216B, "XII"},  {0x2171, "ii"},
    {0x2172, "iii"},  {0x2173, "iv"},     {0x2174, "v"},    {0x2175, "vi"},   {0x2176, "vii"},
    {0x2177, "viii"}, {0x2178, "ix"},     {0x2179, "x"},    {0x217A, "xi"},   {0x217B, "xii"},
    {0x2212, "-"},    {0x02BB, "'"},      {0x02BC, "'"},    {0x02BD, "`"},    {0x02C4, "^"},
    {0, nullptr},
};

// Writes a character the code page cannot hold as its escape text. ICU calls
// back again for escape characters the code page lacks; past a few levels the
// character is substituted instead of escaped.
void U_CALLCONV vqnEscapeCallback(const void* context, UConverterFromUnicodeArgs* args, const UChar* codeUnits,
                                  int32_t length, UChar32 codePoint, UConverterCallbackReason reason,
                                  UErrorCode* err) {
    // ICU also calls for events such as reset and close, which carry no character to escape.
    if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
    // An escape text may itself hold a character the code page lacks, whose escape holds it again,
    // and so on without end. Depths 0, 1 and 2 escape; the fourth nested call substitutes.
    if (g_encoding.callbackDepth >= 3) {
        UCNV_FROM_U_CALLBACK_SUBSTITUTE(context, args, codeUnits, length, codePoint, reason, err);
        return;
    }
    *err = U_ZERO_ERROR;
    // With the error cleared, ICU takes the character as handled and goes on. Left set, it would
    // end the conversion and make the write below do nothing.
    char text[64];
    // The whole code point is escaped here, so U+1F600 shows as 1f600, whereas istrtoc sees two
    // surrogate units and writes d83d and de00 as separate escapes.
    const int n = FormatEscape(text, sizeof text, static_cast<std::uint32_t>(codePoint));
    std::uint16_t units[64];
    const std::size_t count = istrFromC(units, 64, text, static_cast<std::size_t>(n));
    // The count must surround the write, since ICU re-enters this callback from inside
    // ucnv_cbFromUWriteUChars.
    ++g_encoding.callbackDepth;
    const UChar* source = reinterpret_cast<const UChar*>(units);
    ucnv_cbFromUWriteUChars(args, &source, source + count, 0, err);
    --g_encoding.callbackDepth;
}

}  // namespace

// --- istr basics ---------------------------------------------------------

std::size_t istrlen(const std::uint16_t* s) { return UnitLength(s); }

int istrcmp(const std::uint16_t* a, const std::uint16_t* b) {
    // Two nulls also compare as different. The result orders by 16-bit unit, not by code point, so
    // a surrogate pair sorts before U+E000.
    if (!a || !b) return 1;
    while (*a && *a == *b) ++a, ++b;
    return static_cast<int>(*a) - static_cast<int>(*b);
}

int istrncmp(const std::uint16_t* a, const std::uint16_t* b, std::size_t n) {
    // Tested before the pointers, so a zero count gives equality even for null.
    if (n == 0) return 0;
    if (!a || !b) return 1;
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
        // The units are equal here, so a 0 ends both strings and reading further would pass their
        // terminators.
        if (!a[i]) break;
    }
    return 0;
}

const std::uint16_t* istrchr(const std::uint16_t* s, int c) {
    // A search for 0 gives null, unlike strchr, because the loop ends at the terminator without
    // comparing it.
    if (!s || c < 0 || c > 255) return nullptr;
    for (; *s; ++s)
        if (*s == c) return s;
    return nullptr;
}

std::uint16_t* istrchr(std::uint16_t* s, int c) {
    return const_cast<std::uint16_t*>(istrchr(static_cast<const std::uint16_t*>(s), c));
}

const std::uint16_t* istrstr(const std::uint16_t* s, const std::uint16_t* t) {
    if (!s || !t || !*t) return nullptr;
    for (; *s; ++s) {
        // The inner loop needs no check for the end of s: t[i] is not 0 there, so the terminator
        // of s fails the comparison.
        std::size_t i = 0;
        while (t[i] && s[i] == t[i]) ++i;
        if (!t[i]) return s;
    }
    return nullptr;
}

std::uint16_t* istrstr(std::uint16_t* s, const std::uint16_t* t) {
    return const_cast<std::uint16_t*>(istrstr(static_cast<const std::uint16_t*>(s), t));
}

std::size_t istrcpy(std::uint16_t* dst, std::size_t dstSize, const std::uint16_t* src) {
    if (!dst || dstSize == 0) return 0;
    std::size_t n = 0;
    if (src)
        for (; src[n]; ++n) {
            // Keeps one unit for the terminator: with dstSize 4 and five units of source, three
            // are copied and the status is recorded at n = 3. A copy that fits leaves any earlier
            // status in place.
            if (n + 1 >= dstSize) {
                VQN_SET_ERROR(kVqnBufferTooSmall, "istrcpy");
                break;
            }
            dst[n] = src[n];
        }
    // Reached on every path past the first check, so a null src gives an empty string.
    dst[n] = 0;
    return n;
}

std::size_t istrncpy(std::uint16_t* dst, const std::uint16_t* src, std::size_t n) {
    if (!dst || !src || n == 0) return 0;
    std::size_t i = 0;
    for (; i < n && src[i]; ++i) dst[i] = src[i];
    // A source of n units or more fills dst without a terminator, so a caller that needs one must
    // reserve and write it itself.
    if (i < n) dst[i] = 0;
    return i;
}

int istrReplaceChar(std::uint16_t* s, std::uint16_t from, std::uint16_t to) {
    int count = 0;
    if (s)
        for (; *s; ++s)
            if (*s == from) {
                *s = to;
                // The scan goes on after a replacement by 0, so later matches in the original text
                // are replaced too. A from of 0 matches nothing.
                ++count;
            }
    return count;
}

std::uint16_t* istrdup(const std::uint16_t* s) {
    if (!s) return nullptr;
    // The terminator is counted, so an empty string gives a one-unit block rather than the null
    // vqnMalloc returns for size 0.
    const std::size_t units = UnitLength(s) + 1;
    auto* copy = static_cast<std::uint16_t*>(vqnMalloc(units * 2, "istrdup"));
    if (copy) std::memcpy(copy, s, units * 2);
    return copy;
}

std::size_t vqnStrLen(const char* text) { return text ? std::strlen(text) : 0; }

// --- Byte text -----------------------------------------------------------

std::size_t istrFromC(std::uint16_t* dst, std::size_t dstSize, const char* bytes, std::size_t length) {
    if (!dst || dstSize == 0) return 0;
    std::size_t out = 0;
    if (bytes) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(bytes);
        const std::size_t room = dstSize - 1;
        if (HasByteOrderMark(b, length)) {
            const bool bigEndian = b[0] == 0xFE;
            // The test on i + 1 keeps the second byte of a pair inside length. FE FF 20 AC gives
            // 0x20AC, and FF FE AC 20 gives the same unit.
            for (std::size_t i = 2; i + 1 < length && out < room; i += 2)
                dst[out++] = bigEndian ? static_cast<std::uint16_t>((b[i] << 8) | b[i + 1])
                                       : static_cast<std::uint16_t>(b[i] | (b[i + 1] << 8));
        } else {
            for (; out < length && out < room; ++out) dst[out] = b[out];
        }
    }
    dst[out] = 0;
    return out;
}

std::size_t istrFromC(std::uint16_t* dst, std::size_t dstSize, const char* text) {
    // strlen stops at the first zero byte: FE FF 00 41 counts as 2 bytes and comes out empty. Such
    // text needs the form with a length.
    return istrFromC(dst, dstSize, text, vqnStrLen(text));
}

std::uint16_t* istrdupc(const char* bytes, std::size_t length) {
    if (!bytes) return nullptr;
    const std::size_t units = WidenedUnits(reinterpret_cast<const std::uint8_t*>(bytes), length) + 1;
    // The bound keeps units * 2 from wrapping; a length beyond it ends in the same status as a
    // failed allocation.
    std::uint16_t* s = units < SIZE_MAX / 2 ? static_cast<std::uint16_t*>(vqnMalloc(units * 2, "istrdupc")) : nullptr;
    if (!s) {
        VQN_SET_ERROR(kVqnNoMemory, "istrFromC");
        return nullptr;
    }
    istrFromC(s, units, bytes, length);
    return s;
}

std::uint16_t* istrdupc(const char* text) { return text ? istrdupc(text, std::strlen(text)) : nullptr; }

int istrtoc(char* dst, std::size_t size, const std::uint16_t* s) {
    if (!dst || size == 0) return vqnClearError();
    std::size_t at = 0;
    for (; s && *s; ++s) {
        if (*s < 256) {
            // Stopping here still ends in vqnClearError, so the result 0 does not prove that the
            // whole text was written.
            if (at + 1 >= size) break;
            dst[at++] = static_cast<char>(*s);
            continue;
        }
        char escape[64];
        const int n = FormatEscape(escape, sizeof escape, *s);
        // An escape is written whole or not at all. With empty escape texts, "a" followed by
        // U+20AC needs 1 + 4 + 1 bytes: size 6 holds a20ac, while size 5 leaves just "a" and
        // reports status 1.
        if (at + static_cast<std::size_t>(n) >= size) {
            dst[at] = '\0';
            VQN_SET_ERROR(kVqnBufferTooSmall, "istrtoc");
            return 1;
        }
        std::memcpy(dst + at, escape, static_cast<std::size_t>(n));
        at += static_cast<std::size_t>(n);
    }
    dst[at] = '\0';
    return vqnClearError();
}

// --- UTF-8 ---------------------------------------------------------------

char* istrtoUTF8Alloc(const std::uint16_t* s) { return ToUtf8Alloc(s); }

char* wchartoUTF8Alloc(const wchar_t* w) { return ToUtf8Alloc(w); }

void wchartoUTF8(char* dst, std::size_t size, const wchar_t* w) {
    if (!dst || size == 0) return;
    std::size_t at = 0;
    for (; w && *w; ++w) {
        const std::uint32_t unit = static_cast<std::uint32_t>(*w) & 0xFFFF;
        // Using >= leaves a byte for the terminator, and testing the full length first keeps a
        // multi-byte character from being split. No status is recorded for a cut.
        if (at + static_cast<std::size_t>(Utf8Length(unit)) >= size) break;
        at = static_cast<std::size_t>(PutUtf8(dst + at, unit) - dst);
    }
    dst[at] = '\0';
}

std::uint16_t* utf8toistrAlloc(const char* text) { return FromUtf8Alloc<std::uint16_t>(text, "utf8toistrAlloc"); }

wchar_t* utf8towcharAlloc(const char* text) { return FromUtf8Alloc<wchar_t>(text, "utf8towcharAlloc"); }

const char* istrPrintable(const std::uint16_t* s) {
    // There is one buffer for all callers, so two calls in the arguments of one message would both
    // show the text of the later call.
    char* out = vqnGetGlobal().display;
    constexpr std::size_t kMax = 2000;
    // An escape takes 6 characters, so one starting at 1992 ends at 1998, within the 2,000. Past
    // that point the next unit needing an escape ends the output, while printable units may still
    // fill it.
    constexpr std::size_t kLastEscapeStart = 1992;
    std::size_t at = 0;
    for (; s && *s && at < kMax; ++s) {
        if (*s >= 32 && *s <= 126) {
            out[at++] = static_cast<char>(*s);
        } else if (*s != 0xE500) {
            if (at > kLastEscapeStart) break;
            at += static_cast<std::size_t>(std::snprintf(out + at, kMax + 1 - at, "<%04x>", *s));
        }
    }
    out[at] = '\0';
    return out;
}

// --- Character classes ---------------------------------------------------

int vqnIsSpace(std::int32_t c) {
    // This list comes first because it holds codes that ICU does not count as space, such as the
    // zero-width joiner U+200D and the private-use U+E500 and U+E501.
    if (c == 0x20 || c == 0xA0 || c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x80 && c <= 0x9F) ||
        (c >= 0x2000 && c <= 0x200D) || c == 0xE500 || c == 0xE501)
        return 1;
    return u_isspace(c) ? 1 : 0;
}

int vqnIsAlpha(std::int32_t c) { return u_isalpha(c) ? 1 : 0; }

// ICU accepts decimal digits of other scripts too, such as U+0663, so a positive answer does not
// mean that subtracting '0' gives the value.
int vqnIsDigit(std::int32_t c) { return u_isdigit(c) ? 1 : 0; }

int vqnIsAlnum(std::int32_t c) { return (u_isalpha(c) || u_isdigit(c)) ? 1 : 0; }

std::int32_t vqnToLower(std::int32_t c) { return u_tolower(c); }

int vqnIsRightToLeft(std::int32_t c) {
    // Fixed blocks, not the bidirectional property of the character: digits and marks inside them
    // count as well, and code points above U+FFFF give 0.
    return (c >= 0x0590 && c <= 0x07FF) || (c >= 0x0840 && c <= 0x0900) || (c >= 0xFB50 && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0xFFF0 && c <= 0xFFFE);
}

int vqnScriptClass(std::int32_t c) {
    if (c < 0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 2;
    // Must precede the script lookup, because ICU reports full-width letters such as U+FF21 as
    // Latin, which would give class 0.
    if (IsEastAsianPunctuation(c)) return 1;
    UErrorCode err = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &err);
    if (U_FAILURE(err) || script == USCRIPT_COMMON || script == USCRIPT_INHERITED) return 2;
    if (script == USCRIPT_LATIN || script == USCRIPT_GREEK || script == USCRIPT_CYRILLIC) return 0;
    return 1;
}

int vqnIsWesternText(const char* text) {
    if (!text || !*text) return 1;
    // ICU decodes here, not NextUtf8Unit, so 4-byte sequences arrive as whole code points;
    // stepping with moveIndex32 keeps their surrogate pairs together.
    const icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text));
    // Class 2 does not decide anything, so text made of digits, spaces and punctuation alone
    // counts as Western.
    for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1))
        if (vqnScriptClass(s.char32At(i)) == 1) return 0;
    return 1;
}

const char* vqnLigatureText(std::uint32_t code) {
    for (const Ligature* entry = kLigatures; entry->code; ++entry)
        if (entry->code == code) return entry->text;
    return nullptr;
}

// --- Code pages ----------------------------------------------------------

const VqnCharSettings& vqnGetCharSettings() { return g_encoding.settings; }

void vqnSetEscapeTexts(const char* start, const char* end, bool decimal) {
    VqnCharSettings& settings = g_encoding.settings;
    std::snprintf(settings.escapeStart, sizeof settings.escapeStart, "%s", start ? start : "");
    std::snprintf(settings.escapeEnd, sizeof settings.escapeEnd, "%s", end ? end : "");
    settings.startWord = 0;
    settings.endWord = 0;
    // Only this one bit changes, so the UTF-8 output flag survives.
    if (decimal)
        settings.flags |= kVqnCharDecimalEscapes;
    else
        settings.flags &= ~static_cast<std::uint32_t>(kVqnCharDecimalEscapes);
}

int vqnSetEncoding(const char* name) {
    // The old converter goes first, so after any failure below none is selected: vqnConvertToIstr
    // then gives null and vqnConvertFromIstr gives -1.
    if (g_encoding.converter) {
        ucnv_close(g_encoding.converter);
        g_encoding.converter = nullptr;
    }
    if (!name || !*name) return vqnClearError();
    UErrorCode err = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name, &err);
    if (U_FAILURE(err) || !converter) {
        if (converter) ucnv_close(converter);
        if (std::strcmp(name, "UTF8") == 0) {
            VqnCharSettings& settings = g_encoding.settings;
            // This branch also resets the escape texts and the decimal flag, and leaves no
            // converter open.
            settings = VqnCharSettings{};
            settings.flags = kVqnCharUtf8Output;
            return vqnClearError();
        }
        VQN_SET_ERROR(kVqnNoSuchObject, "Encoding converter '%s' ICU_ERRCODE %d", name, static_cast<int>(err));
        // The result of vqnSetError carries no meaning, so the code is read back.
        return vqnGetError();
    }
    // The buffer is allocated once and kept across changes of encoding; vqnCloseEncoding frees it.
    if (!g_encoding.buffer) {
        g_encoding.buffer = static_cast<std::uint16_t*>(vqnMalloc(kConvBufferUnits * 2, "ICU Conv buffer"));
        if (!g_encoding.buffer) {
            ucnv_close(converter);
            return vqnGetError();
        }
    }
    UConverterFromUCallback oldAction = nullptr;
    const void* oldContext = nullptr;
    // Only the direction from 16-bit text is replaced; bytes that cannot be decoded still get
    // ICU's default handling.
    ucnv_setFromUCallBack(converter, vqnEscapeCallback, nullptr, &oldAction, &oldContext, &err);
    if (U_FAILURE(err)) {
        ucnv_close(converter);
        VQN_SET_ERROR(kVqnSystemError, "Error setting encoding callback, ICU_ERRCODE %d", static_cast<int>(err));
        return vqnGetError();
    }
    g_encoding.converter = converter;
    return vqnClearError();
}

// Ends the life of any pointer vqnConvertToIstr has returned. The escape settings stay, and a
// second call does nothing.
void vqnCloseEncoding() {
    if (g_encoding.converter) ucnv_close(g_encoding.converter);
    g_encoding.converter = nullptr;
    std::free(g_encoding.buffer);
    g_encoding.buffer = nullptr;
}

const std::uint16_t* vqnConvertToIstr(const char* bytes, std::size_t length) {
    if (!g_encoding.converter || !g_encoding.buffer || !bytes || length == 0) return nullptr;
    // Output is cut at the buffer anyway; ICU takes 32-bit lengths.
    const auto srcLength = static_cast<int32_t>(std::min<std::size_t>(length, INT32_MAX));
    UErrorCode err = U_ZERO_ERROR;
    UChar* out = reinterpret_cast<UChar*>(g_encoding.buffer);
    const int32_t n = ucnv_toUChars(g_encoding.converter, out, kConvBufferUnits - 1, bytes, srcLength, &err);
    // Overflow is accepted because the buffer is then full of usable text. ICU returns the length
    // it would have needed, so 100,000 ASCII bytes give n = 100000, which the next line lowers to
    // 65535.
    if (U_FAILURE(err) && err != U_BUFFER_OVERFLOW_ERROR) return nullptr;
    const std::size_t produced = std::min<std::size_t>(n < 0 ? 0 : static_cast<std::size_t>(n), kConvBufferUnits - 1);
    g_encoding.buffer[produced] = 0;
    return produced ? g_encoding.buffer : nullptr;
}

std::int64_t vqnConvertFromIstr(char* dst, std::size_t dstSize, const std::uint16_t* s, std::size_t length) {
    if (!g_encoding.converter || !dst || dstSize == 0) return -1;
    dst[0] = '\0';
    if (!s || length == 0) return 0;
    // ICU takes signed 32-bit sizes, so larger ones are refused instead of being narrowed by the
    // casts.
    if (length > INT32_MAX || dstSize > INT32_MAX) return -1;
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(g_encoding.converter, dst, static_cast<int32_t>(dstSize),
                                      reinterpret_cast<const UChar*>(s), static_cast<int32_t>(length), &err);
    // The last test is needed because ICU only warns when the output fills dst exactly with no
    // room for the terminator: 4 bytes into a dstSize of 4. The partial output is discarded, and
    // no status is recorded.
    if (U_FAILURE(err) || n < 0 || static_cast<std::size_t>(n) >= dstSize) {
        dst[0] = '\0';
        return -1;
    }
    return n;
}

}  // namespace kzr::PageModel
