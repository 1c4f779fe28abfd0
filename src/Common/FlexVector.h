#pragma once
// FlexVector<T, N>: the growable array of the toolkit. N items live inside
// the object (none when N is 0); beyond them the items move to one 16-byte
// aligned heap block from the C allocator that doubles as it grows. Counts are
// unsigned 32-bit and no block exceeds kMaxAlignedBufferBytes.
//
// Items may be of any type that is movable or copyable (owning pointers,
// standard strings): they are constructed and destroyed in place and moved on
// growth. A failed growth throws and leaves the vector as it was. Heap-only
// vectors report a size limit with kzr::StorageCapacityException, stack-backed
// ones with kzr::Common::BadAllocException.
//
// Byte vectors (single-byte integral items) also serve as text: every byte
// from the count to the end of the active area is zero, so the contents are
// followed by a zero byte once a text operation (Assign, Append, copy) has
// reserved room for it. Growth zeroes a new block past the kept bytes, and
// operations that drop bytes zero them.
#include <cstring>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "Common/AlignedBufferStorage.h"
#include "Common/Exception.h"
#include "Common/StackBackedStorage.h"
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr {

// Throws std::runtime_error("Out of bounds access in FlexVector").
[[noreturn]] void ThrowFlexVectorOutOfBounds();

template <class T, UInt32 N = 0>
class FlexVector {
    using Storage = std::conditional_t<N == 0, AlignedBufferStorage<T>, StackBackedStorage<T, N>>;
    static constexpr bool kIsByte = kIsByteItem<T>;
    static constexpr bool kTrivial = std::is_trivially_copyable_v<T>;

    template <class, UInt32>
    friend class FlexVector;

public:
    using value_type = T;
    using size_type = UInt32;
    using iterator = T*;
    using const_iterator = const T*;
    static constexpr UInt32 kInlineCount = N;

    FlexVector() noexcept = default;

    // Byte vectors copy as text (room for the zero byte is reserved).
    FlexVector(const FlexVector& other) {
        if constexpr (kIsByte) {
            AppendBytes(other.data(), other.m_count);
        } else {
            try {
                AppendRange(other.begin(), other.end());
            } catch (...) {
                DestroyFrom(0);  // no destructor runs for a half-made object
                throw;
            }
        }
    }

    // Byte vectors: a copy of the text (nothing is allocated for an empty view).
    template <class U = T, class = std::enable_if_t<kIsByteItem<U>>>
    explicit FlexVector(StringRef text) {
        if (!text.empty()) AppendBytes(text.data(), text.size());
    }

    FlexVector(FlexVector&& other) noexcept(std::is_nothrow_move_constructible_v<T>) {
        TakeFrom(other);
    }

    FlexVector& operator=(const FlexVector& other) {
        if (this == &other) return *this;
        if constexpr (kIsByte) {
            AssignBytes(other.data(), other.m_count);
        } else {
            FlexVector copy(other);
            *this = std::move(copy);
        }
        return *this;
    }

    FlexVector& operator=(FlexVector&& other) noexcept(std::is_nothrow_move_constructible_v<T>) {
        if (this == &other) return *this;
        Clear();
        TakeFrom(other);
        return *this;
    }

    ~FlexVector() {
        if constexpr (!std::is_trivially_destructible_v<T>) DestroyFrom(0);
        m_storage.Free();
    }

    // Access ------------------------------------------------------------------

    UInt32 size() const noexcept { return m_count; }
    bool empty() const noexcept { return m_count == 0; }
    UInt32 capacity() const noexcept { return m_storage.Capacity(); }
    bool HasHeapBlock() const noexcept { return m_storage.HasHeapBlock(); }

    T* data() noexcept { return m_storage.Data(); }
    const T* data() const noexcept { return m_storage.Data(); }
    T* begin() noexcept { return data(); }
    T* end() noexcept { return data() + m_count; }
    const T* begin() const noexcept { return data(); }
    const T* end() const noexcept { return data() + m_count; }

    // Unchecked access: the index must be below size().
    T& operator[](UInt32 index) noexcept { return data()[index]; }
    const T& operator[](UInt32 index) const noexcept { return data()[index]; }
    T& front() noexcept { return data()[0]; }
    const T& front() const noexcept { return data()[0]; }
    T& back() noexcept { return data()[m_count - 1]; }
    const T& back() const noexcept { return data()[m_count - 1]; }

    // Checked access: throws std::runtime_error for an index not below size().
    T& At(UInt32 index) {
        CheckIndex(index);
        return data()[index];
    }
    const T& At(UInt32 index) const {
        CheckIndex(index);
        return data()[index];
    }

    // Items ------------------------------------------------------------------

    void PushBack(const T& item) {
        if (m_count < capacity()) {
            ::new (static_cast<void*>(data() + m_count)) T(item);
        } else {
            // The item may live in this vector: copy it before the block moves.
            T copy(item);
            Grow(UInt64{m_count} + 1);
            ::new (static_cast<void*>(data() + m_count)) T(std::move(copy));
        }
        ++m_count;
    }

    void PushBack(T&& item) {
        if (m_count < capacity()) {
            ::new (static_cast<void*>(data() + m_count)) T(std::move(item));
        } else {
            T moved(std::move(item));
            Grow(UInt64{m_count} + 1);
            ::new (static_cast<void*>(data() + m_count)) T(std::move(moved));
        }
        ++m_count;
    }

    template <class... Args>
    T& EmplaceBack(Args&&... args) {
        if (m_count < capacity()) {
            ::new (static_cast<void*>(data() + m_count)) T(std::forward<Args>(args)...);
        } else {
            T made(std::forward<Args>(args)...);
            Grow(UInt64{m_count} + 1);
            ::new (static_cast<void*>(data() + m_count)) T(std::move(made));
        }
        return data()[m_count++];
    }

    // Destroys the last item; the vector must not be empty.
    void PopBack() noexcept {
        --m_count;
        data()[m_count].~T();
        if constexpr (kIsByte) data()[m_count] = 0;
    }

    // Appends copies of the items begin..end (which may lie in this vector).
    void AppendRange(const T* first, const T* last) {
        if (first == last) return;
        const UInt64 n = static_cast<UInt64>(last - first);
        const UInt64 required = m_count + n;
        if (required > capacity()) {
            const std::ptrdiff_t offset = OffsetInActiveArea(first);
            Grow(required);
            if (offset >= 0) first = data() + offset;
        }
        T* to = data() + m_count;
        if constexpr (kTrivial) {
            std::memmove(static_cast<void*>(to), first, static_cast<std::size_t>(n) * sizeof(T));
            m_count += static_cast<UInt32>(n);
        } else {
            // The count follows each item, so a throwing copy leaves whole items.
            for (UInt64 i = 0; i < n; ++i) {
                ::new (static_cast<void*>(to + i)) T(first[i]);
                ++m_count;
            }
        }
    }

    // Growing: new items are value-initialised (zero bytes, null pointers).
    // Shrinking: items are destroyed from the back, the count following each.
    // Items that cannot be default-constructed only shrink.
    void Resize(UInt32 n) {
        if (n > m_count) {
            if constexpr (!std::is_default_constructible_v<T>) {
                KZR_FAIL("Resize(%u) cannot make items of this type", n);
            } else {
                GrowTo(n);
            }
        } else {
            DestroyFrom(n);
        }
    }

    // Makes room for n items without changing the contents.
    void Reserve(UInt32 n) {
        if (n > capacity()) Grow(n);
    }

    // Destroys the items, last first, and releases the heap block; the inline
    // slots are active again.
    void Clear() noexcept {
        DestroyFrom(0);
        m_storage.Free();
    }

    // Exchanges the contents. Plain items exchange the inline slots (when at
    // least one side has no heap block), the heap blocks and the counts.
    void Swap(FlexVector& other) noexcept(std::is_nothrow_move_constructible_v<T>) {
        if (this == &other) return;
        if constexpr (kTrivial) {
            if constexpr (N > 0) {
                if (!HasHeapBlock() || !other.HasHeapBlock()) {
                    unsigned char tmp[N * sizeof(T)];
                    std::memcpy(tmp, m_storage.InlineData(), sizeof tmp);
                    std::memcpy(static_cast<void*>(m_storage.InlineData()), other.m_storage.InlineData(),
                                sizeof tmp);
                    std::memcpy(static_cast<void*>(other.m_storage.InlineData()), tmp, sizeof tmp);
                }
            }
            m_storage.SwapHeap(other.m_storage);
            std::swap(m_count, other.m_count);
        } else {
            FlexVector tmp(std::move(other));
            other = std::move(*this);
            *this = std::move(tmp);
        }
    }

    // Text (byte vectors) -----------------------------------------------------

    // Makes the contents a copy of the bytes; nothing when they are exactly
    // the present contents (same start, same length). The bytes may lie in
    // this vector. Room is made before anything changes, so a failed growth
    // leaves the contents.
    template <class U = T, class = std::enable_if_t<kIsByteItem<U>>>
    void AssignBytes(const void* bytes, UInt32 length) {
        const unsigned char* src = static_cast<const unsigned char*>(bytes);
        if (src == ByteData() && length == m_count) return;
        const std::ptrdiff_t offset = OffsetInActiveArea(bytes);
        if (UInt64{length} + 1 > capacity()) Grow(UInt64{length} + 1);
        unsigned char* d = ByteData();
        if (offset >= 0) {
            // A chunk of our own area: move it to the front in place.
            std::memmove(d, d + offset, length);
            std::memset(d + length, 0, capacity() - length);
        } else {
            std::memset(d, 0, capacity());
            if (length) std::memcpy(d, src, length);
        }
        m_count = length;
    }

    template <class U = T, class = std::enable_if_t<kIsByteItem<U>>>
    void Assign(StringRef text) {
        AssignBytes(text.data(), text.size());
    }

    // Appends the bytes (which may lie in this vector), reserving room for
    // the zero byte behind them.
    template <class U = T, class = std::enable_if_t<kIsByteItem<U>>>
    void AppendBytes(const void* bytes, UInt32 length) {
        const unsigned char* src = static_cast<const unsigned char*>(bytes);
        const UInt64 required = UInt64{m_count} + length + 1;
        if (required > capacity()) {
            const std::ptrdiff_t offset = OffsetInActiveArea(bytes);
            Grow(required);
            if (offset >= 0) src = ByteData() + offset;
        }
        if (length) std::memmove(ByteData() + m_count, src, length);
        m_count += length;
    }

    template <class U = T, class = std::enable_if_t<kIsByteItem<U>>>
    void Append(StringRef text) {
        AppendBytes(text.data(), text.size());
    }

    template <class U = T, class = std::enable_if_t<kIsByteItem<U>>>
    void Append(const char* first, const char* last) {
        const UInt64 length = static_cast<UInt64>(last - first);
        if (length > kMaxAlignedBufferBytes) Grow(m_count + length + 1);  // throws the size report
        AppendBytes(first, static_cast<UInt32>(length));
    }

    template <UInt32 M, class U = T, class = std::enable_if_t<kIsByteItem<U>>>
    void Append(const FlexVector<T, M>& other) {
        AppendBytes(other.data(), other.size());
    }

    // Stream growth: lengthens the contents by n zero bytes, keeping a zero
    // byte behind them, and returns the first new byte. A count that wraps
    // past 2^32 (-k) instead drops the last k bytes, zeroing them, and returns
    // the old end.
    template <class U = T, class = std::enable_if_t<kIsByteItem<U>>>
    char* GrowText(UInt32 n) {
        const UInt64 sum = UInt64{m_count} + n;
        if (sum > 0xFFFFFFFFu) {
            const UInt32 kept = static_cast<UInt32>(sum);
            char* old_end = reinterpret_cast<char*>(ByteData() + m_count);
            std::memset(ByteData() + kept, 0, m_count - kept);
            m_count = kept;
            return old_end;
        }
        if (sum + 1 > capacity()) Grow(sum + 1);
        char* first = reinterpret_cast<char*>(ByteData() + m_count);
        m_count = static_cast<UInt32>(sum);
        return first;
    }

    // Stream shrink: drops the last n bytes (all when n exceeds the length),
    // zeroing them; with nothing to drop, makes room for the zero byte.
    template <class U = T, class = std::enable_if_t<kIsByteItem<U>>>
    void ShrinkText(UInt32 n) {
        if (n > m_count) n = m_count;
        if (n) {
            m_count -= n;
            std::memset(ByteData() + m_count, 0, n);
        } else if (UInt64{m_count} + 1 > capacity()) {
            Grow(UInt64{m_count} + 1);
        }
    }

    // Stream clear: zeroes the whole active area and empties the contents;
    // a heap block stays.
    template <class U = T, class = std::enable_if_t<kIsByteItem<U>>>
    void ClearText() noexcept {
        if (unsigned char* d = ByteData()) std::memset(d, 0, capacity());
        m_count = 0;
    }

    // A view of the contents, starting at the active area (null for a heap
    // vector without a block) even when empty.
    template <class U = T, class = std::enable_if_t<kIsByteItem<U>>>
    StringRef AsStringRef() const noexcept {
        const char* first = CharData();
        return StringRef(first, first + m_count);
    }

    // The contents as characters (null for a heap vector without a block).
    template <class U = T, class = std::enable_if_t<kIsByteItem<U>>>
    const char* CharData() const noexcept {
        return reinterpret_cast<const char*>(data());
    }

private:
    unsigned char* ByteData() const noexcept {
        return reinterpret_cast<unsigned char*>(m_storage.Data());
    }

    void CheckIndex(UInt32 index) const {
        if (index >= m_count) ThrowFlexVectorOutOfBounds();
    }

    // Resize's growth: value-initialised items up to n (n > m_count).
    void GrowTo(UInt32 n) {
        if (n > capacity()) Grow(n);
        T* d = data();
        if constexpr (std::is_trivially_default_constructible_v<T> && kTrivial) {
            std::memset(static_cast<void*>(d + m_count), 0, std::size_t{n - m_count} * sizeof(T));
            m_count = n;
        } else {
            for (; m_count < n; ++m_count) ::new (static_cast<void*>(d + m_count)) T();
        }
    }

    // Grows the storage to hold required items, keeping the present ones.
    void Grow(UInt64 required) { m_storage.GrowHeapArray(m_count, required); }

    // Offset in items of p from the start of the active area when p lies
    // inside it, else -1. Compared as addresses: p may belong to anything.
    std::ptrdiff_t OffsetInActiveArea(const void* p) const noexcept {
        const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(m_storage.Data());
        const std::uintptr_t q = reinterpret_cast<std::uintptr_t>(p);
        if (b == 0 || q < b || q - b >= std::uintptr_t{capacity()} * sizeof(T)) return -1;
        return static_cast<std::ptrdiff_t>((q - b) / sizeof(T));
    }

    // Destroys the items from the last down to slot n; byte vectors zero the
    // dropped bytes.
    void DestroyFrom(UInt32 n) noexcept {
        if (n >= m_count) return;
        if constexpr (std::is_trivially_destructible_v<T>) {
            if constexpr (kIsByte) std::memset(ByteData() + n, 0, m_count - n);
            m_count = n;
        } else {
            T* d = data();
            while (m_count > n) {
                --m_count;
                d[m_count].~T();
            }
        }
    }

    // Moves other's contents into this empty vector and empties other.
    void TakeFrom(FlexVector& other) noexcept(std::is_nothrow_move_constructible_v<T>) {
        if (other.HasHeapBlock()) {
            m_storage.SwapHeap(other.m_storage);
        } else if (other.m_count) {
            Storage::tItemMover::Relocate(other.data(), other.m_count, data());
            if constexpr (kIsByte) {
                if (unsigned char* bytes = other.ByteData()) std::memset(bytes, 0, other.m_count);
            }
        }
        m_count = other.m_count;
        other.m_count = 0;
    }

    Storage m_storage;
    UInt32 m_count = 0;
};

// A text with 16 bytes of inline storage (15 bytes and the zero behind).
using FlexString = FlexVector<char, 16>;

// Three-way order of a text with a view by StringRef::Compare (length first).
inline int CompareToRef(const FlexString& item, StringRef ref) noexcept { return item.AsStringRef().Compare(ref); }

}  // namespace kzr
