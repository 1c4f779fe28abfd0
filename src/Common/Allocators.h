#pragma once
// The allocator interface of the toolkit and its two plain implementations.
//
// Every block comes from the C allocator (malloc, posix_memalign) and goes
// back with free. The source file and line passed to the public slots are the
// calling site's; they only feed the tracking hooks of Mallocator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace kzr {

namespace Common {
struct ReportSite;
}
class StringRef;

// Throws kzr::Common::BadAllocException "Bad Allocation" from the site. Its
// code is the size asked for, or -1 when that does not fit in 32 bits.
[[noreturn]] void ReportBadAlloc(const Common::ReportSite& site, std::uint64_t size);

class BasicAllocator {
public:
    BasicAllocator() = default;
    BasicAllocator(const BasicAllocator&) = delete;
    BasicAllocator& operator=(const BasicAllocator&) = delete;
    virtual ~BasicAllocator();

    // The public entries: each calls the matching Do slot.
    virtual void* Allocate(std::size_t size, const char* file, int line);
    virtual void Deallocate(void* address, const char* file, int line);
    virtual void* Reallocate(void* address, std::size_t old_size, std::size_t new_size,
                             const char* file, int line);

    virtual void* DoAllocate(std::size_t size) = 0;
    virtual void DoDeallocate(void* address) = 0;
    // By default: a new block, a copy of the smaller of the two sizes, the old
    // block given back. Throws kzr::Common::BadAllocException (the old block
    // untouched) when a nonzero size cannot be had.
    virtual void* DoReallocate(void* address, std::size_t old_size, std::size_t new_size);
};

// The C allocator, with the tracking hooks around its public slots. Passes on
// whatever malloc and realloc return, null included.
class Mallocator final : public BasicAllocator {
public:
    // Created on first use, destroyed at program exit. The default allocator
    // of modules that are given none.
    static Mallocator& Instance();

    void* Allocate(std::size_t size, const char* file, int line) override;
    void Deallocate(void* address, const char* file, int line) override;
    void* Reallocate(void* address, std::size_t old_size, std::size_t new_size,
                     const char* file, int line) override;

    void* DoAllocate(std::size_t size) override;
    void DoDeallocate(void* address) override;
    void* DoReallocate(void* address, std::size_t old_size, std::size_t new_size) override;
};

// Blocks aligned to Alignment bytes; DoAllocate returns null when the C
// allocator has nothing.
template <unsigned Alignment>
class AlignedAllocator final : public BasicAllocator {
    static_assert(Alignment >= sizeof(void*) && (Alignment & (Alignment - 1)) == 0,
                  "posix_memalign needs a power of two of at least a pointer's size");

public:
    void* DoAllocate(std::size_t size) override {
        void* block = nullptr;
        if (posix_memalign(&block, Alignment, size) != 0) return nullptr;
        return block;
    }
    void DoDeallocate(void* address) override { std::free(address); }
};

// A copy of the view's bytes followed by a zero byte, on the allocator; the
// result views the copy with the same length. An empty view allocates nothing
// and gives an empty view. Throws kzr::Common::BadAllocException when the
// allocator has no memory.
StringRef AllocateStringCopy(const StringRef& text, BasicAllocator& allocator);

// The deleter of a shared or unique pointer to an object made on a
// BasicAllocator: runs the destructor, then gives the memory back with
// Deallocate, naming the site that made the deleter (the releasing module).
template <class T>
class CustomAllocDeleter {
public:
    explicit CustomAllocDeleter(BasicAllocator* allocator, const char* file = __builtin_FILE(),
                                int line = __builtin_LINE())
        : m_allocator(allocator), m_file(file), m_line(line) {}

    void operator()(T* object) const {
        if (!object) return;
        object->~T();
        m_allocator->Deallocate(object, m_file, m_line);
    }

    BasicAllocator* GetAllocator() const { return m_allocator; }

private:
    BasicAllocator* m_allocator;
    const char* m_file;
    int m_line;
};

// Called once by the toolkit's termination, after its global mutex is gone.
// The allocators hold no global state that needs releasing then; the call
// point stays so that one can be added without touching the termination.
void ShutDownAllocators();

}  // namespace kzr
