/*
 * Turns text, numbers and raw bytes into output placed directly in the windows of the bound
 * filter. The number and Base64 methods build a few characters in a local buffer and pass them to
 * WriteBuffer, which splits them over windows as needed, while WriteHex goes byte by byte through
 * WriteUChar. NextWindow is the one place where an empty window becomes an exception, so its
 * callers do not test for it. The filter learns of written bytes only when the window is settled,
 * which is why Position and the flushing methods begin with Commit.
 */
#include "Filters/FilterWriter.h"

#include <cstring>

#include "Common/Base64.h"
#include "Common/Exception.h"
#include "Filters/NumberText.h"

namespace kzr::Filters {

void FilterWriter::NextWindow() {
    if (NextBuffer() == 0) KZR_FAIL("Output stream is corrupt");
}

UInt64 FilterWriter::WriteBuffer(const void* data, UInt64 n) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    UInt64 written = 0;
    while (written < n) {
        if (mp_cur == mp_end) NextWindow();
        UInt64 chunk = static_cast<UInt64>(mp_end - mp_cur);
        if (chunk > n - written) chunk = n - written;
        std::memcpy(mp_cur, bytes + written, chunk);
        mp_cur += chunk;
        written += chunk;
    }
    // Reaching this point means all n bytes were placed; a lack of room has already thrown in
    // NextWindow.
    return n;
}

UInt64 FilterWriter::WriteString(const char* text) {
    if (!text) return 0;
    return WriteBuffer(text, std::strlen(text));
}

void FilterWriter::WriteStringThenChar(const char* text, unsigned char byte) {
    WriteString(text);
    WriteUChar(byte);
}

UInt64 FilterWriter::Position() {
    Commit();
    // A filter must be bound here, unlike in Flush, which tests for one.
    Filter& out = *GetFilter();
    return out.CanSeek() ? static_cast<UInt64>(out.Tell()) : out.Count();
}

void FilterWriter::WriteHex(const void* data, UInt64 n) {
    static const char kDigits[] = "0123456789ABCDEF";
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (UInt64 i = 0; i < n; ++i) {
        WriteUChar(static_cast<unsigned char>(kDigits[bytes[i] >> 4]));
        WriteUChar(static_cast<unsigned char>(kDigits[bytes[i] & 15]));
    }
}

void FilterWriter::WriteBase64(const void* data, UInt64 n) {
    const char* const kAlphabet = kBase64Alphabet;
    const auto* b = static_cast<const unsigned char*>(data);
    UInt64 i = 0;
    // Three bytes form a 24-bit number that is cut into four 6-bit indices: 4D 61 6E gives 19, 22,
    // 5 and 46.
    for (; i + 3 <= n; i += 3) {
        const unsigned v = (unsigned{b[i]} << 16) | (unsigned{b[i + 1]} << 8) | b[i + 2];
        const char quad[4] = {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63],
                              kAlphabet[v & 63]};
        WriteBuffer(quad, 4);
    }
    if (const UInt64 rest = n - i) {
        // Absent bytes count as zero bits. A single 4D gives the indices 19 and 16, then two
        // padding characters.
        const unsigned v = (unsigned{b[i]} << 16) | (rest == 2 ? unsigned{b[i + 1]} << 8 : 0u);
        const char quad[4] = {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63],
                              rest == 2 ? kAlphabet[(v >> 6) & 63] : '=', '='};
        WriteBuffer(quad, 4);
    }
}

void FilterWriter::WriteInt64(Int64 v) {
    // Digits are stored from the right. Nineteen digits and a sign fit in 24 characters, as do the
    // 20 digits of the largest unsigned value.
    char buf[24];
    char* const end = buf + sizeof buf;
    char* p = end;
    // The magnitude in unsigned arithmetic, so the most negative value is exact.
    UInt64 m = v < 0 ? 0 - static_cast<UInt64>(v) : static_cast<UInt64>(v);
    do {
        *--p = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m);
    if (v < 0) *--p = '-';
    WriteBuffer(p, static_cast<UInt64>(end - p));
}

void FilterWriter::WriteUInt64(UInt64 v) {
    char buf[24];
    char* const end = buf + sizeof buf;
    char* p = end;
    // The body runs before the test, so 0 still yields one digit.
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    WriteBuffer(p, static_cast<UInt64>(end - p));
}

void FilterWriter::WriteUInt16LE(UInt16 v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    WriteBuffer(b, 2);
}

void FilterWriter::WriteUInt32LE(UInt32 v) {
    unsigned char b[4];
    // Shifting fixes the byte order whatever the host uses: 0x0102 gives 02 01 00 00.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    WriteBuffer(b, 4);
}

void FilterWriter::WriteUInt64LE(UInt64 v) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    WriteBuffer(b, 8);
}

void FilterWriter::WriteReal(double v) {
    char buf[kRealTextCapacity];
    const char* text = FormatReal(buf, sizeof buf, v);
    WriteString(text ? text : "0");
}

UInt64 FilterWriter::WriteFilter(FilterReader& reader) { return WriteFilter(reader, 0); }

UInt64 FilterWriter::WriteFilter(FilterReader& reader, UInt64 n) {
    UInt64 copied = 0;
    for (;;) {
        if (n && copied == n) break;
        if (mp_cur == mp_end) {
            // Ask for room only while the reader has more to give.
            if (reader.Peek() < 0) break;
            NextWindow();
        }
        UInt64 room = static_cast<UInt64>(mp_end - mp_cur);
        // With n of 10 and 8 bytes copied, a larger room is cut to 2, so the reader is not drawn
        // past the limit.
        if (n && room > n - copied) room = n - copied;
        const UInt64 got = reader.Read(mp_cur, room);
        if (got == 0) break;
        mp_cur += got;
        copied += got;
    }
    return copied;
}

void FilterWriter::Flush() {
    Commit();
    if (m_filter) m_filter->Flush();
}

void FilterWriter::FlushAll() {
    Commit();
    FlushFilterChain(m_filter);
}

void FlushFilterChain(Filter* filter) {
    // Front to back, because flushing one filter may push bytes into the next, whose own flush
    // must then come later.
    for (Filter* f = filter; f; f = f->GetAttachedFilter()) f->Flush();
}

UInt64 CopyFilter(Filter& source, Filter& destination, UInt64 n) {
    FilterReader reader(&source);
    FilterWriter writer(&destination);
    const UInt64 copied = writer.WriteFilter(reader, n);
    // The destination hears of the bytes in the last window only through this Commit; its Flush
    // would miss them if it ran first.
    writer.Commit();
    destination.Flush();
    return copied;
}

}  // namespace kzr::Filters
