// The StringRef operations that interpret the bytes: number parsers, code
// points, case-insensitive comparison and case mapping, Base64 and percent
// decoding, and the edit distance. The view operations themselves are in
// StringRef.cpp.
#include "Common/StringRef.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "Common/Allocators.h"
#include "Common/Base64.h"
#include "Common/CharMaps.h"
#include "Common/Exception.h"
#include "Common/Format.h"
#include "Common/StringStream.h"
#include "Common/UnicodeUtils.h"

namespace kzr {

namespace {

// Reports of this file name the view's own source, as callers see them.
constexpr const char* kReportFile = "Common/StringRef.cpp";

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit, or -1.
int HexValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsCSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// strtol with base 0 on a zero-terminated text: stores the low 32 bits of the
// value (saturated by strtol when out of range) and returns the bytes used.
UInt32 ParseIntPrefix(const char* text, Int32& value) noexcept {
    const int saved_errno = errno;
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 0);
    errno = saved_errno;
    value = static_cast<Int32>(static_cast<UInt32>(static_cast<unsigned long>(parsed)));
    return static_cast<UInt32>(end - text);
}

// strtod on a zero-terminated text: stores the value, returns the bytes used.
UInt32 ParseDoublePrefix(const char* text, double& value) noexcept {
    const int saved_errno = errno;
    char* end = nullptr;
    value = std::strtod(text, &end);
    errno = saved_errno;
    return static_cast<UInt32>(end - text);
}

}  // namespace

// ---------------------------------------------------------------- numbers

bool StringRef::ToUInt(UInt32& value) const noexcept {
    if (m_size == 0) return false;
    if (m_size == 1 && m_data[0] == '0') {
        value = 0;
        return true;
    }
    UInt32 i = 0;
    while (i < m_size && (m_data[i] == ' ' || m_data[i] == '0')) ++i;
    // Only "0" itself is zero: "00" and " 0" have no significant digit.
    if (i == m_size || m_data[i] < '1' || m_data[i] > '9') return false;
    const UInt32 first = i;
    while (i < m_size && IsDigit(m_data[i])) ++i;
    if (i < m_size && m_data[i] != ' ') return false;  // a space ends the number
    const UInt32 digits = i - first;
    if (digits > 10) return false;
    if (digits == 10 && std::memcmp(m_data + first, "4294967296", 10) >= 0) return false;
    UInt32 result = 0;
    for (UInt32 k = first; k < i; ++k) result = result * 10 + static_cast<UInt32>(m_data[k] - '0');
    value = result;
    return true;
}

bool StringRef::ToUIntFromHex(UInt32& value) const noexcept {
    if (m_size == 0) return false;
    UInt32 i = 0;
    while (i < m_size && m_data[i] == ' ') ++i;
    UInt32 end = i;
    while (end < m_size && m_data[end] != ' ') ++end;
    while (i < end && m_data[i] == '0') ++i;
    if (end - i > 8) return false;
    UInt32 result = 0;
    for (; i < end; ++i) {
        const int digit = HexValue(m_data[i]);
        if (digit < 0) return false;
        result = result << 4 | static_cast<UInt32>(digit);
    }
    value = result;
    return true;
}

bool StringRef::ToInt(Int32& value) const noexcept {
    if (m_size > 32) return false;
    char text[33];
    if (m_size) std::memcpy(text, m_data, m_size);
    text[m_size] = '\0';
    Int32 parsed = 0;
    if (ParseIntPrefix(text, parsed) != m_size) return false;
    value = parsed;
    return true;
}

bool StringRef::ToIntFromHex(Int32& value) const noexcept {
    if (m_size == 0 || m_size > 30) return false;
    char text[33] = {'0', 'x'};
    std::memcpy(text + 2, m_data, m_size);
    text[m_size + 2] = '\0';
    // Anything but hex digits (a sign, a space, a second prefix) stops strtol
    // short of the end.
    Int32 parsed = 0;
    if (ParseIntPrefix(text, parsed) != m_size + 2) return false;
    value = parsed;
    return true;
}

bool StringRef::ToDouble(double& value) const noexcept {
    if (m_size > 511) return false;
    char text[512];
    if (m_size) std::memcpy(text, m_data, m_size);
    text[m_size] = '\0';
    double parsed = 0.0;
    if (ParseDoublePrefix(text, parsed) != m_size) return false;
    value = parsed;
    return true;
}

bool StringRef::ConsumeUInt(UInt32& value) noexcept {
    UInt32 run = 0;
    while (run < m_size && IsDigit(m_data[run])) ++run;
    if (run == 0) return false;
    UInt32 parsed = 0;
    if (!StringRef(m_data, run).ToUInt(parsed)) return false;
    value = parsed;
    Skip(run);
    return true;
}

bool StringRef::ConsumeDouble(double& value) noexcept {
    if (m_size == 0 || IsCSpace(m_data[0])) return false;
    // Only the front is looked at; numbers are far shorter.
    const UInt32 take = m_size < 63 ? m_size : 63;
    char text[64];
    std::memcpy(text, m_data, take);
    text[take] = '\0';
    double parsed = 0.0;
    const UInt32 used = ParseDoublePrefix(text, parsed);
    if (used == 0) return false;
    value = parsed;
    Skip(used);
    return true;
}

// ------------------------------------------------------------ code points

namespace {

// One code point from the front: the number of bytes used, 0 for no input or
// a sequence cut off by the end. Malformed sequences throw UnicodeException.
UInt32 DecodeFront(const char* bytes, UInt32 available, UInt32& code_point) {
    if (available == 0) return 0;
    const unsigned char lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    }
    std::size_t used = 0;
    Uni::CodePoint_from_UTF8_Multi(bytes, available, code_point, used);
    return static_cast<UInt32>(used);
}

}  // namespace

UInt32 StringRef::ConsumeCodePoint() {
    UInt32 code_point = 0;
    ConsumeCodePoint(code_point);
    return code_point;
}

UInt32 StringRef::ConsumeCodePoint(UInt32& code_point) {
    UInt32 decoded = 0;
    const UInt32 used = DecodeFront(m_data, m_size, decoded);
    code_point = used ? decoded : 0;
    Skip(used);
    return used;
}

UInt32 StringRef::ConsumeCodePointBack() {
    if (m_size == 0) return 0;
    const unsigned char last = static_cast<unsigned char>(m_data[m_size - 1]);
    if (last < 0x80) {
        DropBack(1);
        return last;
    }
    UInt32 code_point = 0;
    std::size_t used = 0;
    Uni::CodePoint_from_UTF8_Back(m_data, m_size, code_point, used);
    if (used == 0) return 0;
    // The backward decoder stops at the first byte that is no continuation
    // byte and measures from there, so stray continuation bytes at the end
    // ("A\x80", "\xC3\xA9\xA9") would give a code point that is not the
    // one dropped. They are malformed, as they are for the forward decoder,
    // which reports them.
    const char* start = m_data + (m_size - used);
    if (static_cast<unsigned char>(*start) < 0xC0) {
        UInt32 ignored = 0;
        std::size_t ignored_used = 0;
        Uni::CodePoint_from_UTF8_Multi(start, used, ignored, ignored_used);
        return 0;
    }
    DropBack(static_cast<UInt32>(used));
    return code_point;
}

std::pair<UInt32, UInt32> StringRef::CodePointAt(UInt32 index) const {
    UInt32 code_point = 0;
    UInt32 offset = 0;
    if (m_size == 0 || index == npos) return {0, 0};
    for (UInt32 k = 0; k <= index && offset < m_size; ++k) {
        UInt32 decoded = 0;
        const UInt32 used = DecodeFront(m_data + offset, m_size - offset, decoded);
        if (used == 0) break;
        code_point = decoded;
        offset += used;
    }
    return {code_point, offset};
}

bool StringRef::EqualsIgnoreCase(StringRef other) const {
    if (m_size != other.m_size) return false;
    if (m_data == other.m_data || m_size == 0) return true;
    StringRef a = *this;
    StringRef b = other;
    try {
        while (!a.empty()) {
            UInt32 ca = 0, cb = 0;
            const UInt32 used_a = DecodeFront(a.m_data, a.m_size, ca);
            const UInt32 used_b = DecodeFront(b.m_data, b.m_size, cb);
            // A sequence cut off by the end: the rests must match as bytes.
            if (used_a == 0 || used_b == 0) return a == b;
            if (LowerCaseCodePoint(ca) != LowerCaseCodePoint(cb)) return false;
            a.Skip(used_a);
            b.Skip(used_b);
        }
        // Both must be used up: U+212A KELVIN SIGN (3 bytes) lower-cases to
        // "k", yet it does not equal "k" followed by two more bytes.
        return b.empty();
    } catch (const Uni::UnicodeException&) {
        return a == b;
    }
}

bool StringRef::ToBool(bool& value) const {
    StringRef word = Trim(' ');
    word = word.SubStr(0, word.Find(' '));
    if (word.EqualsIgnoreCase("false") || word.EqualsIgnoreCase("f")) {
        value = false;
        return true;
    }
    if (word.EqualsIgnoreCase("true") || word.EqualsIgnoreCase("t")) {
        value = true;
        return true;
    }
    return false;
}

// ------------------------------------------------------------ case mapping

StringRef StringRef::Transform(iStringStream& stream, CodePointMap mapping) const {
    // do_transform: batches of 16 code points, 4 bytes of room for each.
    const UInt32 before = stream.GetStringRef().size();
    StringRef src = *this;
    while (!src.empty()) {
        UInt32 batch[16];
        UInt32 count = 0;
        const UInt32 last_size = src.size();
        while (count < 16 && !src.empty()) {
            UInt32 code_point = 0;
            const UInt32 used = DecodeFront(src.m_data, src.m_size, code_point);
            if (used == 0) break;
            batch[count++] = mapping(code_point);
            src.Skip(used);
        }
        if (last_size == src.size())
            Common::ReportText({"last_size != src.size()", 1169, kReportFile, "do_transform"},
                               "string not valid utf8");
        const UInt32 room = count * 4;
        char* out = stream.Grow(room);
        UInt32 written = 0;
        for (UInt32 k = 0; k < count; ++k) {
            const UInt32 code_point = batch[k];
            if (code_point < 0x80)
                out[written++] = static_cast<char>(code_point);
            else
                written += static_cast<UInt32>(Uni::CodePoint_to_UTF8_Multi(code_point, out + written, room - written));
        }
        stream.Shrink(room - written);
    }
    return stream.GetStringRef().SubStr(before);
}

StringRef StringRef::ToLower(iStringStream& stream) const { return Transform(stream, &LowerCaseCodePoint); }

StringRef StringRef::ToUpper(iStringStream& stream) const { return Transform(stream, &UpperCaseCodePoint); }

// ---------------------------------------------------------- edit distance

UInt32 StringRef::EditDistance(StringRef other, bool substitute) const {
    const UInt64 row_length = static_cast<UInt64>(other.m_size) + 1;
    UInt32 stack_rows[64];
    UInt32* rows = stack_rows;
    void* block = nullptr;
    if (row_length * 2 > 64) {
        // Two rows of counters on a 64-byte boundary: the block is the rows'
        // bytes rounded up to 64, plus 64 to find the boundary in.
        const UInt64 block_bytes = ((row_length * 8 + 63) & ~UInt64{63}) + 64;
        block = block_bytes <= SIZE_MAX ? std::malloc(static_cast<std::size_t>(block_bytes)) : nullptr;
        if (!block) {
            ReportBadAlloc(KZR_SITE("block != nullptr", "EditDistance"), block_bytes);
        }
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
        rows = reinterpret_cast<UInt32*>((start + 63) & ~std::uintptr_t{63});
    }
    UInt32* previous = rows;
    UInt32* current = rows + row_length;
    const UInt32 m = other.m_size;
    for (UInt32 j = 0; j <= m; ++j) previous[j] = j;
    for (UInt32 i = 1; i <= m_size; ++i) {
        current[0] = i;
        const char a = m_data[i - 1];
        for (UInt32 j = 1; j <= m; ++j) {
            UInt32 best = (previous[j] < current[j - 1] ? previous[j] : current[j - 1]) + 1;
            if (a == other.m_data[j - 1]) {
                if (previous[j - 1] < best) best = previous[j - 1];
            } else if (substitute && previous[j - 1] + 1 < best) {
                best = previous[j - 1] + 1;
            }
            current[j] = best;
        }
        UInt32* swap = previous;
        previous = current;
        current = swap;
    }
    const UInt32 distance = previous[m];
    std::free(block);
    return distance;
}

// ------------------------------------------------------------- decoding

namespace {

UInt32 Base64TableLookup(char c) {
    const int ret = kBase64Values[static_cast<unsigned char>(c)];
    if (ret < 0) {
        std::string message;
        Common::FormatString(message, "Invalid Base64 character: '\\%o'\n",
                             static_cast<unsigned>(static_cast<unsigned char>(c)));
        Common::ReportText({"ret >= 0", 1236, kReportFile, "Base64TableLookup"}, message.c_str());
    }
    return static_cast<UInt32>(ret);
}

}  // namespace

StringRef StringRef::Base64Decoded(iStringStream& stream) const {
    // 4 bytes for every 3 of text, rounded up, as the decoder has always asked
    // for; near 4 GiB of text that no longer fits the stream's 32-bit count, and
    // the decoded size (at most 3 for every 4) is asked for instead.
    const UInt64 room = (static_cast<UInt64>(m_size) * 4 + 2) / 3;
    const UInt32 grow = room <= 0xFFFFFFFFu ? static_cast<UInt32>(room) : m_size / 4 * 3 + 2;
    const UInt32 before = stream.GetStringRef().size();
    unsigned char* out = reinterpret_cast<unsigned char*>(stream.Grow(grow));

    UInt32 in_size = m_size;
    while (in_size > 0 && m_data[in_size - 1] == '=') --in_size;
    if (in_size % 4 == 1)
        Common::ReportText({"in_size % 4 != 1", 1320, kReportFile, "Base64Decoded"}, "Invalid base64 data!");

    const char* in = m_data;
    UInt32 written = 0;
    UInt32 left = in_size;
    for (; left >= 4; left -= 4, in += 4) {
        const UInt32 bits = Base64TableLookup(in[0]) << 18 | Base64TableLookup(in[1]) << 12 |
                            Base64TableLookup(in[2]) << 6 | Base64TableLookup(in[3]);
        out[written++] = static_cast<unsigned char>(bits >> 16);
        out[written++] = static_cast<unsigned char>(bits >> 8);
        out[written++] = static_cast<unsigned char>(bits);
    }
    if (left >= 2) {
        UInt32 bits = Base64TableLookup(in[0]) << 18 | Base64TableLookup(in[1]) << 12;
        if (left == 3) bits |= Base64TableLookup(in[2]) << 6;
        out[written++] = static_cast<unsigned char>(bits >> 16);
        if (left == 3) out[written++] = static_cast<unsigned char>(bits >> 8);
    }
    stream.Shrink(grow - written);
    return stream.GetStringRef().SubStr(before);
}

StringRef StringRef::PercentDecoded(iStringStream& stream) const {
    char* out = stream.Extend(m_size);
    UInt32 written = 0;
    for (UInt32 i = 0; i < m_size; ++i) {
        if (m_data[i] != '%') {
            out[written++] = m_data[i];
            continue;
        }
        const int high = m_size - i > 2 ? HexValue(m_data[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(m_data[i + 2]) : -1;
        if (low < 0) {
            stream.Shrink(m_size);
            return StringRef();
        }
        out[written++] = static_cast<char>(high << 4 | low);
        i += 2;
    }
    stream.Shrink(m_size - written);
    return stream.GetStringRef();
}

}  // namespace kzr
