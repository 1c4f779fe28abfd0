#include "Common/RefCounted.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace kzr {

namespace {

void* AllocateBlock(std::size_t bytes) {
    void* block = nullptr;
    if (posix_memalign(&block, 16, bytes) != 0) return nullptr;
    return block;
}

}  // namespace

RefCountedObject::~RefCountedObject() = default;

RefCountedObject* RefCountedObject::AddRef() {
    const Int32 before = m_ref_count.fetch_add(1, std::memory_order_relaxed);
    return before < 0 ? nullptr : this;
}

RefCountedObject* RefCountedObject::Release() {
    // One compare-and-swap loop decides both cases: two threads dropping the
    // last two references at once must not both step past 1 without either
    // of them seeing it and deleting the object.
    Int32 current = m_ref_count.load(std::memory_order_acquire);
    for (;;) {
        if (current == 1) {
            if (m_ref_count.compare_exchange_weak(current, kDyingCount, std::memory_order_acq_rel)) {
                delete this;
                return nullptr;
            }
        } else if (m_ref_count.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel)) {
            return this;
        }
    }
}

static_assert(sizeof(RefCountedBuffer) == 16, "the data follows a 16-byte header");

RefCountedBuffer* RefCountedBuffer::Create(UInt32 size) {
    void* block = AllocateBlock(sizeof(RefCountedBuffer) + std::size_t{size});
    if (!block) return nullptr;
    auto* buffer = new (block) RefCountedBuffer(size);
    buffer->AddRef();
    return buffer;
}

RefCountedBuffer::~RefCountedBuffer() = default;

const char* RefCountedBuffer::RefCountedClassName() const { return "RefCountedBuffer"; }

void RefCountedBuffer::operator delete(void* block) noexcept { std::free(block); }

static_assert(sizeof(RefCountedLargeBuffer) <= RefCountedLargeBuffer::kHeaderSize &&
                  RefCountedLargeBuffer::kHeaderSize % 16 == 0,
              "the data starts at the first 16-byte boundary behind the object");

RefCountedLargeBuffer* RefCountedLargeBuffer::Create(UInt64 size) {
    if (size > SIZE_MAX - kHeaderSize) return nullptr;
    void* block = AllocateBlock(kHeaderSize + static_cast<std::size_t>(size));
    if (!block) return nullptr;
    auto* buffer = new (block) RefCountedLargeBuffer(size);
    buffer->AddRef();
    return buffer;
}

RefCountedLargeBuffer::~RefCountedLargeBuffer() = default;

const char* RefCountedLargeBuffer::RefCountedClassName() const { return "RefCountedLargeBuffer"; }

void RefCountedLargeBuffer::operator delete(void* block) noexcept { std::free(block); }

}  // namespace kzr
