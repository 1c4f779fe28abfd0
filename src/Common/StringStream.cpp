#include "Common/StringStream.h"

#include <cstdint>
#include <cstring>

#include "Common/Exception.h"

namespace kzr {

void iStringStream::Write(StringRef text) {
    if (text.empty()) return;
    // The text may be a chunk of this stream, which growth can move.
    const StringRef own = GetStringRef();
    const std::uintptr_t own_first = reinterpret_cast<std::uintptr_t>(own.data());
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(text.data());
    const bool inside = own_first != 0 && first >= own_first && first - own_first < own.size();
    const std::uintptr_t offset = inside ? first - own_first : 0;
    // Extend takes a count that wraps as a request to shorten; a text that
    // long is a size beyond any block instead.
    if (UInt64{own.size()} + text.size() > 0xFFFFFFFFu) {
        KZR_THROW(StorageCapacityException, "own.size() + text.size() <= 0xFFFFFFFF",
                  "required buffer exceeds maximum size");
    }
    char* out = Extend(text.size());
    const char* from = inside ? GetStringRef().data() + offset : text.data();
    std::memcpy(out, from, text.size());
}

char* StdStringStream::Grow(UInt32 n) {
    const UInt64 length = m_string.size();
    const UInt64 sum = length + n;
    if (sum > 0xFFFFFFFFu) {
        // A count that wraps (-k) shortens by k, as in FlexStringStream.
        m_string.resize(static_cast<UInt32>(sum));
        return m_string.data() + length;
    }
    m_string.resize(sum, '\0');
    return m_string.data() + length;
}

void StdStringStream::Shrink(UInt32 n) {
    const std::string::size_type length = m_string.size();
    m_string.resize(length - (n < length ? n : length));
}

StringRef StdStringStream::GetStringRef() const {
    return StringRef(m_string.data(), m_string.data() + m_string.size());
}

void StdStringStream::Clear() { m_string.clear(); }

}  // namespace kzr
