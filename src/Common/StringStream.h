#pragma once
// Byte sinks into which text is written: the interface iStringStream and its
// two sinks, StdStringStream (a standard string) and FlexStringStream<N>
// (a byte vector with N bytes inside the object, for texts built on the stack).
//
// Writers Extend a stream by the full length of what they write and fill the
// bytes returned, so a write costs at most one growth. New bytes are zero.
// FlexStringStream grows by the rules of FlexVector and reports the same
// failures (StorageCapacityException for N = 0, BadAllocException otherwise);
// a failed growth leaves the contents. No stream has locks.
#include <string>

#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr {

class iStringStream {
public:
    // Lengthens the contents by n zero bytes and returns the first of them.
    virtual char* Grow(UInt32 n) = 0;
    // Removes the last n bytes (all of them when n exceeds the length).
    virtual void Shrink(UInt32 n) = 0;
    virtual StringRef GetStringRef() const = 0;
    // Makes the contents empty.
    virtual void Clear() = 0;
    // The same as Grow: the operation through which writers append.
    virtual char* Extend(UInt32 n) = 0;

    // Appends the bytes of the text; nothing for an empty text.
    void Write(StringRef text);

protected:
    // Sinks are destroyed as their own type, never through this interface.
    iStringStream() = default;
    iStringStream(const iStringStream&) = default;
    iStringStream& operator=(const iStringStream&) = default;
    ~iStringStream() = default;
};

// Writes into a standard string.
class StdStringStream final : public iStringStream {
public:
    StdStringStream() = default;
    explicit StdStringStream(std::string initial) : m_string(std::move(initial)) {}

    char* Grow(UInt32 n) override;
    void Shrink(UInt32 n) override;
    StringRef GetStringRef() const override;
    void Clear() override;
    char* Extend(UInt32 n) override { return Grow(n); }

    const std::string& GetString() const noexcept { return m_string; }
    std::string TakeString() { return std::move(m_string); }

private:
    std::string m_string;
};

// Writes into a byte vector with N inline bytes; while the stream has storage
// its contents are followed by zero bytes up to the end of that storage.
template <UInt32 N>
class FlexStringStream final : public iStringStream {
public:
    FlexStringStream() = default;
    FlexStringStream(const FlexStringStream&) = default;
    FlexStringStream& operator=(const FlexStringStream&) = default;
    ~FlexStringStream() = default;

    // A count that wraps past 2^32 (-k) drops the last k bytes instead and
    // returns the old end.
    char* Grow(UInt32 n) override { return m_bytes.GrowText(n); }
    // Shrink(0) makes room for the zero byte behind the contents.
    void Shrink(UInt32 n) override { m_bytes.ShrinkText(n); }
    // Starts at the storage (null for N = 0 before the first growth).
    StringRef GetStringRef() const override { return m_bytes.AsStringRef(); }
    // Keeps a heap block for reuse.
    void Clear() override { m_bytes.ClearText(); }
    char* Extend(UInt32 n) override { return m_bytes.GrowText(n); }

    UInt32 size() const noexcept { return m_bytes.size(); }
    bool empty() const noexcept { return m_bytes.empty(); }
    // The contents as a zero-terminated text (never null).
    const char* c_str() const noexcept {
        const char* data = m_bytes.CharData();
        return data ? data : "";
    }
    const FlexVector<unsigned char, N>& GetBytes() const noexcept { return m_bytes; }

private:
    FlexVector<unsigned char, N> m_bytes;
};

}  // namespace kzr
