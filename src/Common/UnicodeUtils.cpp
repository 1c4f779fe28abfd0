/*
 * Converts text between UTF-8, UTF-16 and UTF-32, with the 16-bit and 32-bit forms in native or
 * byte-swapped order, for a single code point, a buffer or a whole string. Template loops in the
 * unnamed namespace do the work: they load a unit, decode a code point, encode it into the
 * destination and report how much input was consumed and output written. A full destination or an
 * input that ends inside a sequence stops a loop without an error, so a caller can resume at the
 * consumed offset. The whole-string functions build on the same decoders but raise when the text
 * ends inside a sequence. No mutable state is shared, and a constant table at the end hands out
 * the converters as function pointers.
 */
#include "Common/UnicodeUtils.h"

#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kzr::Uni {

// kConverters puts the native and swapped functions in slots fixed at compile time, so a
// big-endian host has to fail the build here rather than run with the two orders exchanged.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the converter table is laid out for little-endian hosts");

namespace {

// Error reports ---------------------------------------------------------------
// The texts, lines and function names are part of what callers may show.

[[noreturn, gnu::cold, gnu::noinline]] void RaiseUtf8BadLength() {
    // The quoted condition is only text for the report and names variables that do not exist here;
    // the test that decides is the one at the call. Keeping the reports in cold, non-inlined
    // functions keeps their code out of the decoding loops.
    Common::ReportText<UnicodeException>(
        {"!((bytesNeeded < 2) || (bytesNeeded > 4))", 1491, __FILE__, "CodePoint_from_UTF8_Multi"},
        "Invalid UTF8 sequence length");
}

[[noreturn, gnu::cold, gnu::noinline]] void RaiseUtf8BadData() {
    Common::ReportText<UnicodeException>(
        {"(utf8In[i] & UINT32_C(0xC0)) == UINT32_C(0x80)", 1502, __FILE__, "CodePoint_from_UTF8_Multi"},
        "Invalid UTF8 data");
}

[[noreturn, gnu::cold, gnu::noinline]] void RaiseUtf8Surrogate() {
    Common::ReportText<UnicodeException>(
        {"!((0xD800 <= inUnit) && (inUnit <= 0xDFFF))", 1518, __FILE__, "CodePoint_from_UTF8_Multi"},
        "Bad UTF8 code point");
}

[[noreturn, gnu::cold, gnu::noinline]] void RaiseUtf8OutOfRange() {
    Common::ReportText<UnicodeException>({"inUnit <= 0x10FFFF", 1523, __FILE__, "CodePoint_from_UTF8_Multi"},
                                         "UTF8 codepoint is out of range");
}

// Expects a code point already known to be bad: above 0x10FFFF it gives the range report, and
// whatever is left is reported as a surrogate. So 0x110000 takes the first branch and 0xD800 the
// second.
[[noreturn, gnu::cold, gnu::noinline]] void RaiseToUtf8(UInt32 cp) {
    if (cp > 0x10FFFF)
        Common::ReportText<UnicodeException>({"cpIn <= 0x10FFFF", 1409, __FILE__, "CodePoint_to_UTF8_Multi"},
                                             "UTF32 codepoint is out of range");
    Common::ReportText<UnicodeException>(
        {"!((0xD800 <= cpIn) && (cpIn <= 0xDFFF))", 1410, __FILE__, "CodePoint_to_UTF8_Multi"}, "Bad UTF32 codepoint");
}

// kSwap selects nothing but the report's text, line and function name; the condition that leads
// here is the same for both byte orders.
template <bool kSwap>
[[noreturn, gnu::cold, gnu::noinline]] void RaiseToUtf16OutOfRange() {
    if constexpr (kSwap) {
        Common::ReportText<UnicodeException>({"cpIn <= 0x10FFFF", 2032, __FILE__, "CodePoint_to_UTF16Swp_Surrogate"},
                                             "Bad UTF32 - out of range");
    } else {
        Common::ReportText<UnicodeException>({"cpIn <= 0x10FFFF", 1600, __FILE__, "CodePoint_to_UTF16Nat_Surrogate"},
                                             "UTF32 codepoint is out of range");
    }
}

template <bool kSwap>
[[noreturn, gnu::cold, gnu::noinline]] void RaiseToUtf16Surrogate() {
    if constexpr (kSwap) {
        Common::ReportText<UnicodeException>({"false", 2067, __FILE__, "CodePoint_to_UTF16Swp"},
                                             "Bad UTF32 - surrogate code point");
    } else {
        Common::ReportText<UnicodeException>({"false", 1635, __FILE__, "CodePoint_to_UTF16Nat"},
                                             "Bad UTF32 - surrogate code point");
    }
}

template <bool kSwap>
[[noreturn, gnu::cold, gnu::noinline]] void RaiseLeadingLowSurrogate() {
    if constexpr (kSwap) {
        Common::ReportText<UnicodeException>({"hiUnit <= 0xDBFF", 2087, __FILE__, "CodePoint_from_UTF16Swp_Surrogate"},
                                             "Bad UTF16 - leading low surrogate");
    } else {
        Common::ReportText<UnicodeException>({"hiUnit <= 0xDBFF", 1655, __FILE__, "CodePoint_from_UTF16Nat_Surrogate"},
                                             "Bad UTF16 - leading low surrogate");
    }
}

// Not marked noreturn, unlike its neighbours, because the native branch only warns. A caller has
// to be ready to go on with the low unit it has.
template <bool kSwap>
[[gnu::cold, gnu::noinline]] void ReportMissingLowSurrogate() {
    if constexpr (kSwap) {
        Common::ReportText<UnicodeException>(
            {"!((loUnit < 0xDC00) || (0xDFFF < loUnit))", 2091, __FILE__, "CodePoint_from_UTF16Swp_Surrogate"},
            "Bad UTF16 - missing low surrogate");
    } else {
        // Native order tolerates it: the two units are joined and work goes on.
        Common::Warn({"!((loUnit < 0xDC00) || (0xDFFF < loUnit))", 1659, __FILE__, "CodePoint_from_UTF16Nat_Surrogate"},
                     "Bad UTF16 - missing low surrogate");
    }
}

[[noreturn, gnu::cold, gnu::noinline]] void RaiseBackwards() {
    Common::ReportText<UnicodeException>(
        {"num_bytes <= 4 && num_bytes <= utf8_len", 1544, __FILE__, "CodePoint_from_UTF8_Back"},
        "Invalid UTF8 sequence length");
}

// The line and function name are parameters because several whole-string functions share this
// report. DecodeUTF8ToUTF16Nat passes the same pair as ToUTF16Native, so a cut-off sequence reads
// the same from either.
[[noreturn, gnu::cold, gnu::noinline]] void RaiseIncomplete(int line, const char* function) {
    Common::ReportText<UnicodeException>({"writeCount>0", line, __FILE__, function},
                                         "Incomplete Unicode at end of string");
}

// Byte orders ------------------------------------------------------------------

template <bool kSwap>
inline UInt32 Load16(const Unicode* p) noexcept {
    // The value is widened to 32 bits after the swap, so the range tests and shifts that follow
    // work on unsigned 32-bit numbers. With kSwap a stored 0x3DD8 is seen as 0xD83D.
    const UInt16 v = *p;
    return kSwap ? __builtin_bswap16(v) : v;
}

template <bool kSwap>
inline void Store16(Unicode* p, UInt32 v) noexcept {
    // Cuts to 16 bits before swapping, so the callers must pass a single unit, never a code point
    // above 0xFFFF; those are split into two surrogates first.
    const auto u = static_cast<UInt16>(v);
    *p = kSwap ? __builtin_bswap16(u) : u;
}

template <bool kSwap>
inline UInt32 Load32(const UInt32* p) noexcept {
    return kSwap ? __builtin_bswap32(*p) : *p;
}

template <bool kSwap>
inline void Store32(UInt32* p, UInt32 v) noexcept {
    *p = kSwap ? __builtin_bswap32(v) : v;
}

// UTF-8 --------------------------------------------------------------------------

// Decodes the sequence at in[0] (a byte from 0x80 up, or a byte that cannot
// lead): returns its length, or 0 when fewer bytes are available.
inline size_t DecodeMulti(const UInt8* in, size_t available, UInt32& cp) {
    // Reads the first byte without a check, so available must be at least 1. The loops guarantee
    // it with i < count, and CodePoint_from_UTF8_Multi tests for zero itself.
    const UInt32 b = in[0];
    size_t n;
    // The lead byte alone fixes the length. Bytes below 0x80, continuation bytes 0x80 to 0xBF and
    // bytes from 0xF8 up match no range and raise, so ASCII must be handled before the call.
    if (b >= 0xC0 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
    } else if (b >= 0xF0 && b <= 0xF7) {
        n = 4;
    } else {
        RaiseUtf8BadLength();
    }
    // Tested before the continuation bytes are looked at, so no byte past the input is read. It
    // also means that a short tail counts as cut off whatever it holds: E2 41 at the end of the
    // input returns 0 and does not raise bad data.
    if (available < n) {
        cp = 0;
        return 0;
    }
    const UInt32 c1 = in[1];
    if ((c1 & 0xC0) != 0x80) RaiseUtf8BadData();
    if (n == 2) {
        // The lead gives the upper five bits and the continuation byte the lower six: C3 A9
        // becomes (3 << 6) | 0x29 = 0xE9.
        cp = ((b & 0x1F) << 6) | (c1 & 0x3F);
        return 2;
    }
    const UInt32 c2 = in[2];
    if ((c2 & 0xC0) != 0x80) RaiseUtf8BadData();
    if (n == 3) {
        // E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC. Three bytes can also spell the values
        // 0xD800 to 0xDFFF, which belong to UTF-16 surrogates, hence the test that follows.
        const UInt32 v = ((b & 0x0F) << 12) | ((c1 & 0x3F) << 6) | (c2 & 0x3F);
        if (v >= 0xD800 && v <= 0xDFFF) RaiseUtf8Surrogate();
        cp = v;
        return 3;
    }
    const UInt32 c3 = in[3];
    if ((c3 & 0xC0) != 0x80) RaiseUtf8BadData();
    // F0 9F 98 80 gives 0x1F000 | 0x600 = 0x1F600. Three lead bits and three groups of six can
    // reach 0x1FFFFF, so the upper limit needs its own test: F4 90 80 80 comes to 0x110000 and
    // raises.
    const UInt32 v = ((b & 0x07) << 18) | ((c1 & 0x3F) << 12) | ((c2 & 0x3F) << 6) | (c3 & 0x3F);
    if (v > 0x10FFFF) RaiseUtf8OutOfRange();
    cp = v;
    return 4;
}

// Writes cp (from 0x80 up) as 2 to 4 bytes; 0 when they do not fit.
inline size_t EncodeMulti(UInt32 cp, UInt8* out, size_t room) {
    // Validity comes before room, so a bad code point raises even when the destination is full.
    // Below this line the value is known to be encodable, and 0 can only mean too little room.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) RaiseToUtf8(cp);
    // The UTF-8 loops deal with ASCII themselves; this branch serves direct calls through
    // CodePoint_to_UTF8_Multi.
    if (cp < 0x80) {
        if (room < 1) return 0;
        out[0] = static_cast<UInt8>(cp);
        return 1;
    }
    if (cp <= 0x7FF) {
        if (room < 2) return 0;
        out[0] = static_cast<UInt8>(0xC0 | (cp >> 6));
        out[1] = static_cast<UInt8>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp <= 0xFFFF) {
        if (room < 3) return 0;
        // The reverse of the three-byte decode: 0x20AC gives 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C,
        // that is E2 82 AC. Room is tested before the first store, so a sequence is never left
        // half written.
        out[0] = static_cast<UInt8>(0xE0 | (cp >> 12));
        out[1] = static_cast<UInt8>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<UInt8>(0x80 | (cp & 0x3F));
        return 3;
    }
    if (room < 4) return 0;
    out[0] = static_cast<UInt8>(0xF0 | (cp >> 18));
    out[1] = static_cast<UInt8>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<UInt8>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<UInt8>(0x80 | (cp & 0x3F));
    return 4;
}

// Copies the leading bytes below 0x80 of src (at most n) as units; returns
// how many it copied. With kFreeTail the destination past the copied units
// (up to n) is scratch: blocks of 16 are widened whole and the units after
// the first byte from 0x80 up are left for the caller to overwrite, which
// spares short ASCII runs a byte loop. Without it nothing is written past the
// last unit copied.
template <bool kFreeTail>
inline size_t WidenAscii(const UInt8* src, size_t n, Unicode* dst) noexcept {
    // Counts both bytes read and units written, which stay equal because each ASCII byte makes one
    // unit. It never exceeds n, so n - i below cannot wrap.
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (n - i >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // One bit per byte, set where the byte is 0x80 or more; zero means that the whole block is
        // ASCII.
        const int high = _mm_movemask_epi8(v);
        if (kFreeTail || high == 0) {
            // Interleaving with zero bytes puts each source byte in the low half of a 16-bit unit,
            // which is the native little-endian layout. The two stores write 16 units, and n - i
            // >= 16 keeps them inside the n units the caller allows.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8), _mm_unpackhi_epi8(v, zero));
        }
        if (high != 0) {
            // The lowest set bit is the index of the first byte that is not ASCII. For a block
            // that starts "abc" followed by C3 the mask has bit 3 as its lowest, so i + 3 is
            // returned, and the units stored from there on are the scratch the caller overwrites.
            if (kFreeTail) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(high)));
            break;
        }
        i += 16;
    }
#endif
    // Finishes runs shorter than a block, and is the whole routine without SSE2. After the break
    // above it copies the ASCII bytes in front of the first high byte one at a time.
    while (i < n && src[i] < 0x80) {
        dst[i] = src[i];
        ++i;
    }
    return i;
}

// Stops when the input or the room is used up, when the last sequence is cut off, or when a
// surrogate pair does not fit. In each case consumed lies on a sequence boundary and matches
// written, so a further call can start at src + consumed. Use kFreeTail only where the
// destination's whole room may be overwritten.
template <bool kSwap, bool kFreeTail = false>
void Utf8ToUtf16(const UInt8* src, size_t count, Unicode* dst, size_t room, size_t& consumed, size_t& written) {
    size_t i = 0;
    size_t o = 0;
    while (i < count && o < room) {
        const UInt32 b = src[i];
        if (b < 0x80) {
            if constexpr (!kSwap) {
                // An ASCII byte takes one byte of input and one unit of room, so the smaller of
                // the two remainders bounds the run. The current byte is below 0x80, so k is at
                // least 1 and the loop always advances.
                const size_t n = count - i < room - o ? count - i : room - o;
                const size_t k = WidenAscii<kFreeTail>(src + i, n, dst + o);
                i += k;
                o += k;
            } else {
                Store16<kSwap>(dst + o++, b);
                ++i;
            }
            continue;
        }
        // Well-formed two- and three-byte sequences inline; everything else
        // (four bytes, the end of the input, errors) through DecodeMulti.
        if (b >= 0xC0 && b < 0xE0 && count - i >= 2) {
            const UInt32 c1 = src[i + 1];
            // When this test fails nothing has been consumed, and control falls to DecodeMulti,
            // which examines the same bytes again and raises. The inline paths therefore need no
            // reports of their own.
            if ((c1 & 0xC0) == 0x80) {
                Store16<kSwap>(dst + o++, ((b & 0x1F) << 6) | (c1 & 0x3F));
                i += 2;
                continue;
            }
        } else if (b >= 0xE0 && b < 0xF0 && count - i >= 3) {
            const UInt32 c1 = src[i + 1];
            const UInt32 c2 = src[i + 2];
            const UInt32 v = ((b & 0x0F) << 12) | ((c1 & 0x3F) << 6) | (c2 & 0x3F);
            // The subtraction is unsigned, so one comparison excludes 0xD800 to 0xDFFF: 0xD800
            // gives 0 and is refused, 0xE000 gives 0x800 and passes, and 0x20AC wraps to a huge
            // number and passes.
            if (((c1 & 0xC0) == 0x80) && ((c2 & 0xC0) == 0x80) && (v - 0xD800) >= 0x800) {
                Store16<kSwap>(dst + o++, v);
                i += 3;
                continue;
            }
        }
        UInt32 cp;
        const size_t used = DecodeMulti(src + i, count - i, cp);
        if (used == 0) break;
        if (cp >= 0x10000) {
            // Leaves i at the lead byte, so the whole sequence is decoded again on the next call.
            // A pair is never split, and one unit of room may stay unused.
            if (room - o < 2) break;
            // For 0x1F600 the offset 0xF600 shifted by ten is 0x3D, giving 0xD83D, and the low ten
            // bits 0x200 give 0xDE00. The second line can skip the subtraction because 0x10000 has
            // no bits among the low ten.
            Store16<kSwap>(dst + o, 0xD800 + ((cp - 0x10000) >> 10));
            Store16<kSwap>(dst + o + 1, 0xDC00 + (cp & 0x3FF));
            o += 2;
        } else {
            Store16<kSwap>(dst + o++, cp);
        }
        i += used;
    }
    consumed = i;
    written = o;
}

// One code point fills exactly one slot, so o < room is the only room test needed; the early break
// is for a cut-off sequence.
template <bool kSwap>
void Utf8ToUtf32(const UInt8* src, size_t count, UInt32* dst, size_t room, size_t& consumed, size_t& written) {
    size_t i = 0;
    size_t o = 0;
    while (i < count && o < room) {
        const UInt32 b = src[i];
        if (b < 0x80) {
            Store32<kSwap>(dst + o++, b);
            ++i;
            continue;
        }
        UInt32 cp;
        const size_t used = DecodeMulti(src + i, count - i, cp);
        if (used == 0) break;
        Store32<kSwap>(dst + o++, cp);
        i += used;
    }
    consumed = i;
    written = o;
}

// UTF-16 --------------------------------------------------------------------------

// The surrogate unit u at in[0] (already loaded): returns the units used, or
// 0 for a high surrogate that ends the input.
template <bool kSwap>
inline size_t DecodeSurrogate(const Unicode* in, size_t available, UInt32 u, UInt32& cp) {
    // Callers pass u in 0xD800 to 0xDFFF only, so from 0xDC00 up it is a low surrogate with no
    // high one in front.
    if (u >= 0xDC00) RaiseLeadingLowSurrogate<kSwap>();
    if (available < 2) {
        cp = 0;
        return 0;
    }
    const UInt32 lo = Load16<kSwap>(in + 1);
    if (lo < 0xDC00 || lo > 0xDFFF) ReportMissingLowSurrogate<kSwap>();
    // 0xD83D and 0xDE00 give 0xF400 | 0x200, plus 0x10000 = 0x1F600. The masks keep the result
    // within 0x10000 to 0x10FFFF whatever lo holds, so after a native-order warning the value can
    // still be encoded: 0xD83D with 0x0041 yields 0x1F441 and uses both units.
    cp = (((u & 0x3FF) << 10) | (lo & 0x3FF)) + 0x10000;
    return 2;
}

template <bool kSwap>
inline size_t DecodeUtf16(const Unicode* in, size_t available, UInt32& cp) {
    if (available == 0) {
        cp = 0;
        return 0;
    }
    const UInt32 u = Load16<kSwap>(in);
    if (u < 0xD800 || u > 0xDFFF) {
        cp = u;
        return 1;
    }
    return DecodeSurrogate<kSwap>(in, available, u, cp);
}

template <bool kSwap>
inline size_t EncodeUtf16(UInt32 cp, Unicode* out, size_t room) {
    // With no room the call returns 0 before the code point is judged, so an invalid value raises
    // only if there is room for at least one unit.
    if (room == 0) return 0;
    if (cp < 0xD800 || (cp >= 0xE000 && cp <= 0xFFFF)) {
        Store16<kSwap>(out, cp);
        return 1;
    }
    // What gets here is a surrogate or lies above 0xFFFF. Once values over 0x10FFFF have raised,
    // cp <= 0xDFFF can only mean a surrogate. Both tests precede the room test, so 0 does mean
    // that the pair does not fit.
    if (cp > 0x10FFFF) RaiseToUtf16OutOfRange<kSwap>();
    if (cp <= 0xDFFF) RaiseToUtf16Surrogate<kSwap>();
    if (room < 2) return 0;
    Store16<kSwap>(out, 0xD800 + ((cp - 0x10000) >> 10));
    Store16<kSwap>(out + 1, 0xDC00 + (cp & 0x3FF));
    return 2;
}

// Copies the leading units below 0x80 of src (at most n) as bytes; returns
// how many it copied. Nothing is written past the last byte copied.
inline size_t NarrowAscii(const Unicode* src, size_t n, UInt8* dst) noexcept {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i high_bits = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    while (n - i >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // A unit is below 0x80 exactly when its bits under 0xFF80 are zero. Each such lane
        // compares to all ones and adds two mask bits, so 0xFFFF means that the eight units are
        // all ASCII; otherwise the loop below copies up to the first that is not.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high_bits), zero)) != 0xFFFF) break;
        // The pack saturates, which leaves values below 0x80 unchanged. Only the low eight bytes
        // are stored, so nothing past dst + i + 8 is touched.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(v, v));
        i += 8;
    }
#endif
    while (i < n && src[i] < 0x80) {
        dst[i] = static_cast<UInt8>(src[i]);
        ++i;
    }
    return i;
}

// Unlike the opposite direction, a unit can need up to three bytes and a pair four, so each branch
// tests the room and breaks before it writes or advances. The output then ends on a whole sequence
// and the rest can be converted by another call.
template <bool kSwap>
void Utf16ToUtf8(const Unicode* src, size_t count, UInt8* dst, size_t room, size_t& consumed, size_t& written) {
    size_t i = 0;
    size_t o = 0;
    while (i < count && o < room) {
        const UInt32 u = Load16<kSwap>(src + i);
        if (u < 0x80) {
            if constexpr (!kSwap) {
                const size_t n = count - i < room - o ? count - i : room - o;
                const size_t k = NarrowAscii(src + i, n, dst + o);
                i += k;
                o += k;
            } else {
                dst[o++] = static_cast<UInt8>(u);
                ++i;
            }
            continue;
        }
        if (u < 0x800) {
            if (room - o < 2) break;
            dst[o] = static_cast<UInt8>(0xC0 | (u >> 6));
            dst[o + 1] = static_cast<UInt8>(0x80 | (u & 0x3F));
            o += 2;
            ++i;
            continue;
        }
        if (u < 0xD800 || u > 0xDFFF) {
            if (room - o < 3) break;
            dst[o] = static_cast<UInt8>(0xE0 | (u >> 12));
            dst[o + 1] = static_cast<UInt8>(0x80 | ((u >> 6) & 0x3F));
            dst[o + 2] = static_cast<UInt8>(0x80 | (u & 0x3F));
            o += 3;
            ++i;
            continue;
        }
        UInt32 cp;
        const size_t used = DecodeSurrogate<kSwap>(src + i, count - i, u, cp);
        // The pair is decoded before the room is tested, so a stray surrogate is reported even if
        // the destination has no space left for it.
        if (used == 0 || room - o < 4) break;
        // DecodeSurrogate yields 0x10000 to 0x10FFFF, which always encodes as four bytes, so this
        // cannot return 0 or raise.
        o += EncodeMulti(cp, dst + o, 4);
        i += used;
    }
    consumed = i;
    written = o;
}

template <bool kSrcSwap, bool kDstSwap>
void Utf16ToUtf32(const Unicode* src, size_t count, UInt32* dst, size_t room, size_t& consumed, size_t& written) {
    size_t i = 0;
    size_t o = 0;
    while (i < count && o < room) {
        UInt32 cp;
        // The input is known not to be empty here, so 0 can only mean a high surrogate as the last
        // unit. It is left unconsumed for the caller to complete or report.
        const size_t used = DecodeUtf16<kSrcSwap>(src + i, count - i, cp);
        if (used == 0) break;
        Store32<kDstSwap>(dst + o++, cp);
        i += used;
    }
    consumed = i;
    written = o;
}

// UTF-32 --------------------------------------------------------------------------

template <bool kSwap>
void Utf32ToUtf8(const UInt32* src, size_t count, UInt8* dst, size_t room, size_t& consumed, size_t& written) {
    size_t i = 0;
    size_t o = 0;
    while (i < count && o < room) {
        const UInt32 cp = Load32<kSwap>(src + i);
        if (cp < 0x80) {
            dst[o++] = static_cast<UInt8>(cp);
        } else {
            const size_t n = EncodeMulti(cp, dst + o, room - o);
            // Leaves before ++i, so the code point that did not fit is counted as not consumed and
            // comes first in the next call.
            if (n == 0) break;
            o += n;
        }
        ++i;
    }
    consumed = i;
    written = o;
}

template <bool kSrcSwap, bool kDstSwap>
void Utf32ToUtf16(const UInt32* src, size_t count, Unicode* dst, size_t room, size_t& consumed, size_t& written) {
    size_t i = 0;
    size_t o = 0;
    while (i < count && o < room) {
        const UInt32 cp = Load32<kSrcSwap>(src + i);
        if (cp <= 0xFFFF) {
            Store16<kDstSwap>(dst + o++, cp);  // surrogate values pass unchecked
        } else {
            // Checked before the room, so a value out of range raises even when only one unit is
            // free, instead of looking like a full destination.
            if (cp > 0x10FFFF) RaiseToUtf16OutOfRange<kDstSwap>();
            if (room - o < 2) break;
            Store16<kDstSwap>(dst + o, 0xD800 + ((cp - 0x10000) >> 10));
            Store16<kDstSwap>(dst + o + 1, 0xDC00 + (cp & 0x3FF));
            o += 2;
        }
        ++i;
    }
    consumed = i;
    written = o;
}

inline const UInt8* Bytes(const char* p) noexcept { return reinterpret_cast<const UInt8*>(p); }
inline UInt8* Bytes(char* p) noexcept { return reinterpret_cast<UInt8*>(p); }

}  // namespace

// Single code points ---------------------------------------------------------------

size_t CodePoint_to_UTF8_Multi(UInt32 cp, char* out, size_t room) { return EncodeMulti(cp, Bytes(out), room); }

// Sets used to 0 and cp to 0 both for empty input and for a sequence that is cut off; the caller
// has to test used, since a decoded zero also gives cp 0. If decoding raises, both outputs keep
// their old values.
void CodePoint_from_UTF8_Multi(const char* in, size_t available, UInt32& cp, size_t& used) {
    if (available == 0) {
        cp = 0;
        used = 0;
        return;
    }
    UInt32 value;
    const size_t n = DecodeMulti(Bytes(in), available, value);
    cp = value;
    used = n;
}

void CodePoint_from_UTF8(const char* in, size_t available, UInt32& cp, size_t& used) {
    if (available == 0) {
        cp = 0;
        used = 0;
    } else if (Bytes(in)[0] < 0x80) {
        cp = Bytes(in)[0];
        used = 1;
    } else {
        CodePoint_from_UTF8_Multi(in, available, cp, used);
    }
}

// Decodes the code point that ends at in + count. It walks back from the last byte to a lead byte,
// then decodes forward from there: for E2 82 AC it passes 82, finds E2 at index 0 and reports
// 0x20AC with used 3. Empty input raises, unlike in the forward functions.
void CodePoint_from_UTF8_Back(const char* in, size_t count, UInt32& cp, size_t& used) {
    if (count == 0) RaiseBackwards();
    const UInt8* bytes = Bytes(in);
    const UInt32 last = bytes[count - 1];
    if (last < 0x80) {
        cp = last;
        used = 1;
        return;
    }
    // A lead byte in last place has no continuation bytes. With one byte available the decoder
    // reports used 0 for 0xC0 to 0xF7 and raises for higher bytes.
    if (last >= 0xC0) {
        CodePoint_from_UTF8_Multi(in + count - 1, 1, cp, used);
        return;
    }
    // A continuation byte: look back for the byte that starts the sequence.
    const size_t stop = count >= 4 ? count - 4 : 0;
    // The decrement happens after the comparison, so the body sees count - 2 down to stop and the
    // unsigned index never goes below zero in it. At most three bytes before the last are
    // examined, as a sequence has at most four.
    for (size_t i = count - 1; i-- > stop;) {
        const UInt32 b = bytes[i];
        if (b < 0x80) {
            cp = b;
            used = 1;
            return;
        }
        if (b >= 0xC0) {
            CodePoint_from_UTF8_Multi(in + i, count - i, cp, used);
            return;
        }
    }
    // Reached when the bytes looked at are all continuation bytes, including a lone one with count
    // 1.
    RaiseBackwards();
}

// The view returned points into buffer and is valid only while the caller's array lives and is
// unchanged. Eight bytes always suffice for the four a code point can need, so an empty result
// cannot occur; invalid code points raise.
StringRef CodePointToUTF8Ref(UInt32 cp, char (&buffer)[8]) {
    if (cp < 0x80) {
        buffer[0] = static_cast<char>(cp);
        return StringRef(buffer, 1u);
    }
    const size_t n = CodePoint_to_UTF8_Multi(cp, buffer, sizeof buffer);
    return StringRef(buffer, static_cast<UInt32>(n));
}

size_t CodePoint_to_UTF16Nat(UInt32 cp, Unicode* out, size_t room) { return EncodeUtf16<false>(cp, out, room); }
size_t CodePoint_to_UTF16Swp(UInt32 cp, Unicode* out, size_t room) { return EncodeUtf16<true>(cp, out, room); }

void CodePoint_from_UTF16Nat(const Unicode* in, size_t available, UInt32& cp, size_t& used) {
    UInt32 value;
    const size_t n = DecodeUtf16<false>(in, available, value);
    cp = value;
    used = n;
}

void CodePoint_from_UTF16Swp(const Unicode* in, size_t available, UInt32& cp, size_t& used) {
    UInt32 value;
    const size_t n = DecodeUtf16<true>(in, available, value);
    cp = value;
    used = n;
}

// Buffer converters ------------------------------------------------------------------
// Each works into locals and stores the out-parameters only when it returns.

#define KZR_UNI_CONVERTER(Name, SrcType, DstType, Call)                                             \
    void Name(const SrcType* src, size_t count, DstType* dst, size_t room, size_t& consumed,         \
              size_t& written) {                                                                    \
        size_t c = 0;                                                                               \
        size_t w = 0;                                                                               \
        Call;                                                                                       \
        consumed = c;                                                                               \
        written = w;                                                                                \
    }

// Calls with two template arguments are wrapped in an extra pair of parentheses below, because the
// preprocessor would otherwise split them at the comma between the angle brackets.
KZR_UNI_CONVERTER(ConvertUTF8ToUTF16Nat, char, Unicode, Utf8ToUtf16<false>(Bytes(src), count, dst, room, c, w))
KZR_UNI_CONVERTER(ConvertUTF8ToUTF16Swp, char, Unicode, Utf8ToUtf16<true>(Bytes(src), count, dst, room, c, w))
KZR_UNI_CONVERTER(ConvertUTF8ToUTF32Nat, char, UInt32, Utf8ToUtf32<false>(Bytes(src), count, dst, room, c, w))
KZR_UNI_CONVERTER(ConvertUTF8ToUTF32Swp, char, UInt32, Utf8ToUtf32<true>(Bytes(src), count, dst, room, c, w))
KZR_UNI_CONVERTER(ConvertUTF16NatToUTF8, Unicode, char, Utf16ToUtf8<false>(src, count, Bytes(dst), room, c, w))
KZR_UNI_CONVERTER(ConvertUTF16SwpToUTF8, Unicode, char, Utf16ToUtf8<true>(src, count, Bytes(dst), room, c, w))
KZR_UNI_CONVERTER(ConvertUTF32NatToUTF8, UInt32, char, Utf32ToUtf8<false>(src, count, Bytes(dst), room, c, w))
KZR_UNI_CONVERTER(ConvertUTF32SwpToUTF8, UInt32, char, Utf32ToUtf8<true>(src, count, Bytes(dst), room, c, w))
KZR_UNI_CONVERTER(ConvertUTF32NatToUTF16Nat, UInt32, Unicode, (Utf32ToUtf16<false, false>(src, count, dst, room, c, w)))
KZR_UNI_CONVERTER(ConvertUTF32NatToUTF16Swp, UInt32, Unicode, (Utf32ToUtf16<false, true>(src, count, dst, room, c, w)))
KZR_UNI_CONVERTER(ConvertUTF32SwpToUTF16Nat, UInt32, Unicode, (Utf32ToUtf16<true, false>(src, count, dst, room, c, w)))
KZR_UNI_CONVERTER(ConvertUTF32SwpToUTF16Swp, UInt32, Unicode, (Utf32ToUtf16<true, true>(src, count, dst, room, c, w)))
KZR_UNI_CONVERTER(ConvertUTF16NatToUTF32Nat, Unicode, UInt32, (Utf16ToUtf32<false, false>(src, count, dst, room, c, w)))
KZR_UNI_CONVERTER(ConvertUTF16NatToUTF32Swp, Unicode, UInt32, (Utf16ToUtf32<false, true>(src, count, dst, room, c, w)))
KZR_UNI_CONVERTER(ConvertUTF16SwpToUTF32Nat, Unicode, UInt32, (Utf16ToUtf32<true, false>(src, count, dst, room, c, w)))
KZR_UNI_CONVERTER(ConvertUTF16SwpToUTF32Swp, Unicode, UInt32, (Utf16ToUtf32<true, true>(src, count, dst, room, c, w)))

#undef KZR_UNI_CONVERTER

// Whole strings ----------------------------------------------------------------------

void ToUTF16Native(const char* utf8, size_t count, std::string& out) {
    // The source must not lie inside out, which is cleared and may be reallocated here. The string
    // receives the raw bytes of native UTF-16 units, so its size is twice the unit count. If an
    // exception follows, it holds the part converted so far.
    out.clear();
    // Also keeps count * 2 from wrapping. Two bytes of output per input byte is the worst case,
    // reached by ASCII, so the reserve covers the whole result.
    if (count > out.max_size() / 2) throw std::length_error("ToUTF16Native: input too long");
    out.reserve(count * 2);
    Unicode scratch[8192];
    size_t done = 0;
    while (done < count) {
        size_t consumed = 0;
        size_t written = 0;
        Utf8ToUtf16<false, true>(Bytes(utf8) + done, count - done, scratch, sizeof scratch / sizeof scratch[0],
                                 consumed, written);
        // The scratch is empty at each round and has room for a pair, so writing nothing means
        // that the remaining bytes are a cut-off sequence. Without this check the loop would never
        // end, since consumed would stay 0.
        if (written == 0) RaiseIncomplete(1167, "ToUTF16Native");
        out.append(reinterpret_cast<const char*>(scratch), written * sizeof(Unicode));
        done += consumed;
    }
}

void FromUTF16Native(const Unicode* units, size_t count, std::string& out) {
    out.clear();
    if (count > out.max_size() / 2) throw std::length_error("FromUTF16Native: input too long");
    // A starting size, not a bound: units from 0x800 up take three bytes, so ten units of 0x20AC
    // need 30 bytes against 20 reserved and the string grows in append.
    out.reserve(count * 2);
    char scratch[16384];
    size_t done = 0;
    while (done < count) {
        size_t consumed = 0;
        size_t written = 0;
        Utf16ToUtf8<false>(units + done, count - done, Bytes(scratch), sizeof scratch, consumed, written);
        if (written == 0) RaiseIncomplete(1272, "FromUTF16Native");
        out.append(scratch, written);
        done += consumed;
    }
}

// Follows the same branches as Utf16ToUtf8 and uses the same surrogate decoder, so the total
// equals the size FromUTF16Native produces. Keep the two in step: a mismatched native pair counts
// as four bytes here because it is encoded as four there.
size_t CountUTF8BytesFromUTF16Native(const Unicode* units, size_t count) {
    size_t total = 0;
    size_t i = 0;
    while (i < count) {
        const UInt32 u = units[i];
        if (u < 0x80) {
            total += 1;
        } else if (u < 0x800) {
            total += 2;
        } else if (u < 0xD800 || u > 0xDFFF) {
            total += 3;
        } else {
            UInt32 cp;
            const size_t used = DecodeSurrogate<false>(units + i, count - i, u, cp);
            if (used == 0) RaiseIncomplete(1289, "CountUTF8BytesFromUTF16Native");
            total += 4;
            i += used;
            continue;
        }
        ++i;
    }
    return total;
}

size_t DecodeUTF8ToUTF16Nat(const char* utf8, size_t count, Unicode* dst) {
    // Every byte gives at most one unit, so room for count units never runs
    // out before the input does: the only early stop is a cut-off sequence.
    size_t consumed = 0;
    // dst must have room for count units even if fewer come back, because the free-tail mode may
    // write past the returned length.
    size_t written = 0;
    Utf8ToUtf16<false, true>(Bytes(utf8), count, dst, count, consumed, written);
    if (consumed < count) RaiseIncomplete(1167, "ToUTF16Native");
    return written;
}

// Span routines -------------------------------------------------------------------------

SpanConversionResult<StringRef, UInt32> ConvertUTF8ToUTF32(StringRef src, UInt32* dst, size_t room) {
    if (src.empty()) return {};
    size_t consumed = 0;
    size_t written = 0;
    ConvertUTF8ToUTF32Nat(src.data(), src.size(), dst, room, consumed, written);
    return {src.SubStr(static_cast<Int64>(consumed)), dst, written};
}

// Returns what is left of the source together with the output. A non-empty rest means that the
// destination was too small, as UTF-32 has no sequences that can be cut off.
SpanConversionResult<UTF32Span, char> ConvertUTF32ToUTF8(UTF32Span src, char* dst, size_t room) {
    if (src.size == 0) return {};
    size_t consumed = 0;
    size_t written = 0;
    ConvertUTF32NatToUTF8(src.data, src.size, dst, room, consumed, written);
    UTF32Span rest;
    // When everything was consumed, rest keeps its default value instead of pointing just past the
    // source.
    if (consumed < src.size) rest = {src.data + consumed, static_cast<UInt32>(src.size - consumed)};
    return {rest, dst, written};
}

SpanConversionResult<UTF32Span, Unicode> ConvertUTF32ToUTF16(UTF32Span src, Unicode* dst, size_t room) {
    if (src.size == 0) return {};
    size_t consumed = 0;
    size_t written = 0;
    ConvertUTF32NatToUTF16Nat(src.data, src.size, dst, room, consumed, written);
    UTF32Span rest;
    if (consumed < src.size) rest = {src.data + consumed, static_cast<UInt32>(src.size - consumed)};
    return {rest, dst, written};
}

SpanConversionResult<UStringRef, char> ConvertUTF16ToUTF8(UStringRef src, char* dst, size_t room) {
    if (src.empty()) return {};
    size_t consumed = 0;
    size_t written = 0;
    ConvertUTF16NatToUTF8(src.data(), src.size(), dst, room, consumed, written);
    // After full consumption the size is 0, and this constructor then stores a null pointer, so
    // test the rest with empty() and do not compute offsets from its pointer. A non-empty rest is
    // either input that did not fit or a high surrogate that ends the source.
    return {UStringRef(src.data() + consumed, static_cast<UInt32>(src.size() - consumed)), dst, written};
}

// Converter table -------------------------------------------------------------------------

namespace {

// In the rows of three, the first two entries are the same native function and the third is the
// swapped one. In the two nested rows the outer index picks the source order and the inner one the
// destination order, native first. The signatures within a row are identical, so the compiler will
// not notice exchanged entries.
constexpr UnicodeConverters kConverters = {
    {&CodePoint_to_UTF16Nat, &CodePoint_to_UTF16Nat, &CodePoint_to_UTF16Swp},
    {&CodePoint_from_UTF16Nat, &CodePoint_from_UTF16Nat, &CodePoint_from_UTF16Swp},
    {&ConvertUTF8ToUTF16Nat, &ConvertUTF8ToUTF16Nat, &ConvertUTF8ToUTF16Swp},
    {&ConvertUTF8ToUTF32Nat, &ConvertUTF8ToUTF32Nat, &ConvertUTF8ToUTF32Swp},
    {&ConvertUTF16NatToUTF8, &ConvertUTF16NatToUTF8, &ConvertUTF16SwpToUTF8},
    {&ConvertUTF32NatToUTF8, &ConvertUTF32NatToUTF8, &ConvertUTF32SwpToUTF8},
    {{&ConvertUTF32NatToUTF16Nat, &ConvertUTF32NatToUTF16Swp}, {&ConvertUTF32SwpToUTF16Nat, &ConvertUTF32SwpToUTF16Swp}},
    {{&ConvertUTF16NatToUTF32Nat, &ConvertUTF16NatToUTF32Swp}, {&ConvertUTF16SwpToUTF32Nat, &ConvertUTF16SwpToUTF32Swp}},
    1,
};

}  // namespace

// The table is a compile-time constant, so it can be used during static initialisation and read
// from several threads without locking.
const UnicodeConverters& GetUnicodeConverters() noexcept { return kConverters; }

// Does no work and returns the same object as GetUnicodeConverters, so neither repeated calls nor
// their order matter.
const UnicodeConverters& SetUpUnicodeConverters() noexcept { return kConverters; }

}  // namespace kzr::Uni
