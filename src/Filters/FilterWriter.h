#pragma once
// FilterWriter: the cursor through which bytes are written into a filter
// chain (see FilterReader.h for the cursor rules). A full window makes the
// filter drain its buffer; a filter that offers no window makes the write fail
// with "Output stream is corrupt".
#include "Common/StringRef.h"
#include "Filters/FilterReader.h"

namespace kzr::Filters {

class FilterWriter : public FilterRWBase {
public:
    using FilterRWBase::FilterRWBase;

    void WriteUChar(unsigned char byte) {
        if (mp_cur == mp_end) NextWindow();
        *mp_cur++ = byte;
    }
    UInt64 WriteBuffer(const void* data, UInt64 n);
    UInt64 WriteBuffer(StringRef bytes) { return WriteBuffer(bytes.data(), bytes.size()); }
    UInt64 WriteStringRef(StringRef bytes) { return WriteBuffer(bytes.data(), bytes.size()); }
    // The text without its zero byte; null writes nothing.
    UInt64 WriteString(const char* text);
    void WriteStringThenChar(const char* text, unsigned char byte);
    // Two upper-case hexadecimal digits per byte.
    void WriteHex(const void* data, UInt64 n);
    void WriteHexRef(StringRef bytes) { WriteHex(bytes.data(), bytes.size()); }
    // Base64 with padding, no line breaks.
    void WriteBase64(const void* data, UInt64 n);
    void WriteBase64Ref(StringRef bytes) { WriteBase64(bytes.data(), bytes.size()); }

    // Decimal.
    void WriteInt16(Int16 v) { WriteInt64(v); }
    void WriteUInt16(UInt16 v) { WriteUInt64(v); }
    void WriteInt32(Int32 v) { WriteInt64(v); }
    void WriteUInt32(UInt32 v) { WriteUInt64(v); }
    void WriteInt64(Int64 v);
    void WriteUInt64(UInt64 v);
    // Little-endian binary.
    void WriteUInt16LE(UInt16 v);
    void WriteUInt32LE(UInt32 v);
    void WriteUInt64LE(UInt64 v);
    // The PDF text of a real number (FormatReal); "0" when it yields nothing.
    void WriteReal(double v);

    // Everything (or at most n bytes; 0: no limit) the reader still delivers.
    UInt64 WriteFilter(FilterReader& reader);
    UInt64 WriteFilter(FilterReader& reader, UInt64 n);

    // Where the next byte goes: the bound filter's position when it can
    // seek, else the bytes it has taken (after a Commit).
    UInt64 Position();

    // Commit, then Flush of the bound filter.
    void Flush();
    // Commit, then Flush of every filter down the chain, in chain order.
    void FlushAll();

private:
    // Fetches a non-empty window or throws "Output stream is corrupt".
    void NextWindow();
};

// Copies n bytes (0: everything) from source to destination, then flushes
// the destination; returns the number copied.
UInt64 CopyFilter(Filter& source, Filter& destination, UInt64 n);

// Flush of the filter and of every filter down its attached chain.
void FlushFilterChain(Filter* filter);

}  // namespace kzr::Filters
