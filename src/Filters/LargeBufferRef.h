#pragma once
// A counted reference to a kzr::RefCountedLargeBuffer: the memory filter and
// the shared-buffer input filter hold their bytes through it, so a block
// lives as long as any filter that reads it.
#include <utility>

#include "Common/RefCounted.h"

namespace kzr::Filters {

class LargeBufferRef {
public:
    LargeBufferRef() noexcept = default;
    // Takes a further reference on `buffer` (which may be null).
    explicit LargeBufferRef(RefCountedLargeBuffer* buffer) noexcept : m_buffer(buffer) {
        if (m_buffer) m_buffer->AddRef();
    }
    // Takes over the creator's reference (the one Create returns).
    static LargeBufferRef Adopt(RefCountedLargeBuffer* buffer) noexcept {
        LargeBufferRef ref;
        ref.m_buffer = buffer;
        return ref;
    }
    LargeBufferRef(const LargeBufferRef& other) noexcept : LargeBufferRef(other.m_buffer) {}
    LargeBufferRef(LargeBufferRef&& other) noexcept : m_buffer(std::exchange(other.m_buffer, nullptr)) {}
    LargeBufferRef& operator=(LargeBufferRef other) noexcept {
        std::swap(m_buffer, other.m_buffer);
        return *this;
    }
    ~LargeBufferRef() { Reset(); }

    void Reset() noexcept {
        if (RefCountedLargeBuffer* buffer = std::exchange(m_buffer, nullptr)) buffer->Release();
    }

    RefCountedLargeBuffer* Get() const noexcept { return m_buffer; }
    explicit operator bool() const noexcept { return m_buffer != nullptr; }
    unsigned char* GetData() const noexcept { return m_buffer ? m_buffer->GetData() : nullptr; }
    UInt64 GetSize() const noexcept { return m_buffer ? m_buffer->GetSize() : 0; }

private:
    RefCountedLargeBuffer* m_buffer = nullptr;
};

}  // namespace kzr::Filters
