#pragma once
// kzr::AppendingByteStream: a string stream that appends to a byte vector
// the caller owns, starting at the vector's length when the stream was made.
// Decoders that write through iStringStream (Base64Decoded) fill a vector in
// place this way. Growth follows the vector's rules and failures.
#include "Common/FlexVector.h"
#include "Common/StringStream.h"
#include "Common/Types.h"

namespace kzr {

template <class Vector>
class AppendingByteStream final : public iStringStream {
public:
    explicit AppendingByteStream(Vector& bytes) : m_bytes(bytes), m_start(bytes.size()) {}
    AppendingByteStream(const AppendingByteStream&) = delete;
    AppendingByteStream& operator=(const AppendingByteStream&) = delete;
    ~AppendingByteStream() = default;

    // n more zero bytes behind what was written; n = 0 gives null.
    char* Grow(UInt32 n) override {
        if (n == 0) return nullptr;
        const UInt64 length = UInt64{m_start} + m_reserved + n;
        if (length > 0xFFFFFFFFull) Common::ReportText<Common::BadAllocException>(
            Common::ReportSite{"length <= 0xFFFFFFFF", __LINE__, __FILE__, "Grow"}, "Bad Allocation");
        m_bytes.Resize(static_cast<UInt32>(length));
        char* at = reinterpret_cast<char*>(m_bytes.data()) + m_start + m_reserved;
        m_reserved += n;
        return at;
    }
    char* Extend(UInt32 n) override { return Grow(n); }
    // Gives back the last n written bytes (all of them when n is larger).
    void Shrink(UInt32 n) override {
        m_reserved -= n < m_reserved ? n : m_reserved;
        m_bytes.Resize(m_start + m_reserved);
    }
    // What was written through this stream.
    StringRef GetStringRef() const override {
        return StringRef(reinterpret_cast<const char*>(m_bytes.data()) + m_start, m_reserved);
    }
    void Clear() override {
        m_bytes.Resize(m_start);
        m_reserved = 0;
    }

    UInt32 Written() const noexcept { return m_reserved; }

private:
    Vector& m_bytes;
    UInt32 m_start;
    UInt32 m_reserved = 0;
};

}  // namespace kzr
