#pragma once
// LargeBufferRef: a counted reference (kzr::Common::CountedRef) to a
// kzr::RefCountedLargeBuffer. The memory filter and the shared-buffer input
// filter hold their bytes through it, so a block lives as long as any filter
// that reads it.
#include <utility>

#include "Common/RefCounted.h"

namespace kzr::Filters {

class LargeBufferRef : public Common::CountedRef<RefCountedLargeBuffer> {
public:
    using CountedRef::CountedRef;
    LargeBufferRef(Common::CountedRef<RefCountedLargeBuffer>&& other) noexcept : CountedRef(std::move(other)) {}
    static LargeBufferRef Adopt(RefCountedLargeBuffer* buffer) noexcept { return CountedRef::Adopt(buffer); }

    unsigned char* GetData() const noexcept { return Get() ? Get()->GetData() : nullptr; }
    UInt64 GetSize() const noexcept { return Get() ? Get()->GetSize() : 0; }
};

}  // namespace kzr::Filters
