#include "Common/UStringImpl.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "Common/TextEncodingTables.h"
#include "Common/UString.h"
#include "Common/UnicodeUtils.h"

namespace kzr {

namespace {

// The buffer of every empty string: constant-initialised, never counted,
// written or freed.
struct StaticEmptyBuffer {
    UStringBuffer header;
    Unicode zero[4];
};
StaticEmptyBuffer g_empty = {{0, 0, 0}, {0, 0, 0, 0}};

static_assert(sizeof(UStringBuffer) % alignof(Unicode) == 0);

inline UStringBuffer* EmptyBuffer() noexcept { return &g_empty.header; }

// The holder count, always through atomic operations.
inline Int32 Holders(const UStringBuffer* b) noexcept { return __atomic_load_n(&b->holders, __ATOMIC_ACQUIRE); }
inline void SetHolders(UStringBuffer* b, Int32 v) noexcept { __atomic_store_n(&b->holders, v, __ATOMIC_RELAXED); }
inline void AddHolder(UStringBuffer* b) noexcept { __atomic_fetch_add(&b->holders, 1, __ATOMIC_RELAXED); }
// Returns the count before the decrement.
inline Int32 DropHolder(UStringBuffer* b) noexcept { return __atomic_fetch_sub(&b->holders, 1, __ATOMIC_ACQ_REL); }

inline std::size_t BufferBytes(std::size_t capacity) noexcept {
    return sizeof(UStringBuffer) + (capacity + 1) * sizeof(Unicode);
}

UStringBuffer* AllocateBuffer(std::size_t capacity) {
    CheckUStringLength(capacity);
    void* block = std::malloc(BufferBytes(capacity));
    if (!block) throw std::bad_alloc();
    auto* buffer = static_cast<UStringBuffer*>(block);
    buffer->length = 0;
    buffer->capacity = capacity;
    buffer->holders = 0;
    buffer->Units()[0] = 0;
    return buffer;
}

void FreeBuffer(UStringBuffer* buffer) noexcept { std::free(buffer); }

// Moves a buffer that has one holder to a block of another capacity (at
// least its length), keeping its units and count.
UStringBuffer* ResizeBuffer(UStringBuffer* buffer, std::size_t capacity) {
    CheckUStringLength(capacity);
    void* block = std::realloc(buffer, BufferBytes(capacity));
    if (!block) throw std::bad_alloc();
    buffer = static_cast<UStringBuffer*>(block);
    buffer->capacity = capacity;
    return buffer;
}

// A fresh buffer holding a copy of the first `keep` units of `from`, with
// room for capacity units (at least keep).
UStringBuffer* CopyBuffer(const UStringBuffer* from, std::size_t keep, std::size_t capacity) {
    UStringBuffer* fresh = AllocateBuffer(capacity < keep ? keep : capacity);
    if (keep) std::memcpy(fresh->Units(), const_cast<UStringBuffer*>(from)->Units(), keep * sizeof(Unicode));
    fresh->length = keep;
    fresh->Units()[keep] = 0;
    return fresh;
}

// Capacity for a string growing past cap to at least need units.
std::size_t GrownCapacity(std::size_t cap, std::size_t need) noexcept {
    std::size_t grown = cap + cap / 2 + 8;
    if (grown > UStringImpl::kMaxLength) grown = UStringImpl::kMaxLength;
    return grown > need ? grown : need;
}

}  // namespace

void CheckUStringLength(UInt64 length) {
    if (length > UStringImpl::kMaxLength) throw std::length_error("UString length exceeds the largest string");
}

UStringImpl::UStringImpl() noexcept : m_buffer(EmptyBuffer()) {}

UStringImpl::~UStringImpl() { Release(); }

void UStringImpl::Release() noexcept {
    UStringBuffer* buffer = m_buffer;
    m_buffer = EmptyBuffer();
    if (buffer == EmptyBuffer()) return;
    // The holder that finds the previous count at 0 or below was the last.
    if (DropHolder(buffer) <= 0) FreeBuffer(buffer);
}

Int32 UStringImpl::HolderCount() const noexcept { return Holders(m_buffer); }

bool UStringImpl::OnStaticEmptyBuffer() const noexcept { return m_buffer == EmptyBuffer(); }

void UStringImpl::ShareFrom(const UStringImpl& other) {
    UStringBuffer* buffer = other.m_buffer;
    if (buffer == m_buffer) return;
    if (buffer == EmptyBuffer()) {
        Release();
        return;
    }
    if (Holders(buffer) < 0) {
        // Not sharable: someone may be writing through a pointer to it.
        UStringBuffer* fresh = CopyBuffer(buffer, buffer->length, buffer->length);
        Release();
        m_buffer = fresh;
        return;
    }
    AddHolder(buffer);
    Release();
    m_buffer = buffer;
}

void UStringImpl::MakeUnique() {
    if (m_buffer == EmptyBuffer()) return;
    if (Holders(m_buffer) > 0) {
        UStringBuffer* fresh = CopyBuffer(m_buffer, m_buffer->length, m_buffer->length);
        Release();
        m_buffer = fresh;
    }
    SetHolders(m_buffer, -1);
}

Unicode* UStringImpl::PrepareWrite(std::size_t capacity) {
    const bool on_empty = m_buffer == EmptyBuffer();
    if (on_empty && capacity == 0) return m_buffer->Units();
    const bool shared = !on_empty && Holders(m_buffer) > 0;
    if (!on_empty && !shared && m_buffer->capacity < capacity) {
        m_buffer = ResizeBuffer(m_buffer, GrownCapacity(m_buffer->capacity, capacity));
    } else if (on_empty || shared) {
        const std::size_t keep = m_buffer->length < capacity ? m_buffer->length : capacity;
        UStringBuffer* fresh = CopyBuffer(m_buffer, keep, capacity);
        Release();
        m_buffer = fresh;
    }
    SetHolders(m_buffer, 0);
    return m_buffer->Units();
}

Unicode* UStringImpl::PrepareAssign(std::size_t capacity) {
    const bool on_empty = m_buffer == EmptyBuffer();
    const bool shared = !on_empty && Holders(m_buffer) > 0;
    if (on_empty || shared || m_buffer->capacity < capacity) {
        if (capacity == 0) {
            Release();
            return m_buffer->Units();
        }
        UStringBuffer* fresh = AllocateBuffer(capacity);
        Release();
        m_buffer = fresh;
    } else {
        m_buffer->length = 0;
        m_buffer->Units()[0] = 0;
        SetHolders(m_buffer, 0);
    }
    return m_buffer->Units();
}

void UStringImpl::SetLength(std::size_t length) noexcept {
    if (m_buffer == EmptyBuffer()) return;
    m_buffer->length = length;
    m_buffer->Units()[length] = 0;
}

void UStringImpl::Clear() noexcept {
    if (m_buffer == EmptyBuffer()) return;
    if (Holders(m_buffer) > 0) {
        Release();
        return;
    }
    m_buffer->length = 0;
    m_buffer->Units()[0] = 0;
    SetHolders(m_buffer, 0);
}

void UStringImpl::AssignUnits(const Unicode* units, std::size_t count) {
    CheckUStringLength(count);
    if (count == 0) {
        Clear();
        return;
    }
    const bool on_empty = m_buffer == EmptyBuffer();
    const bool shared = !on_empty && Holders(m_buffer) > 0;
    if (on_empty || shared || m_buffer->capacity < count) {
        // Copy before the old buffer goes: the units may lie in it.
        UStringBuffer* fresh = AllocateBuffer(count);
        std::memcpy(fresh->Units(), units, count * sizeof(Unicode));
        fresh->length = count;
        fresh->Units()[count] = 0;
        Release();
        m_buffer = fresh;
        return;
    }
    std::memmove(m_buffer->Units(), units, count * sizeof(Unicode));
    m_buffer->length = count;
    m_buffer->Units()[count] = 0;
    SetHolders(m_buffer, 0);
}

void UStringImpl::AppendUnits(const Unicode* units, std::size_t count) {
    if (count == 0) return;
    const std::size_t length = m_buffer->length;
    CheckUStringLength(UInt64{length} + count);
    const std::size_t need = length + count;
    const bool on_empty = m_buffer == EmptyBuffer();
    const bool shared = !on_empty && Holders(m_buffer) > 0;
    // Units from this buffer must be copied before realloc may move it.
    const auto own = reinterpret_cast<std::uintptr_t>(m_buffer->Units());
    const auto at = reinterpret_cast<std::uintptr_t>(units);
    const bool from_self = at >= own && at - own < (m_buffer->capacity + 1) * sizeof(Unicode);
    if (!on_empty && !shared && m_buffer->capacity < need && !from_self) {
        m_buffer = ResizeBuffer(m_buffer, GrownCapacity(m_buffer->capacity, need));
    } else if (on_empty || shared || m_buffer->capacity < need) {
        const std::size_t capacity =
            m_buffer->capacity < need ? GrownCapacity(m_buffer->capacity, need) : m_buffer->capacity;
        UStringBuffer* fresh = CopyBuffer(m_buffer, length, on_empty ? need : capacity);
        // The old buffer still lives: the units may lie in it.
        std::memcpy(fresh->Units() + length, units, count * sizeof(Unicode));
        fresh->length = need;
        fresh->Units()[need] = 0;
        Release();
        m_buffer = fresh;
        return;
    }
    std::memmove(m_buffer->Units() + length, units, count * sizeof(Unicode));
    m_buffer->length = need;
    m_buffer->Units()[need] = 0;
    SetHolders(m_buffer, 0);
}

void UStringImpl::ShrinkToFit() {
    if (m_buffer == EmptyBuffer() || Holders(m_buffer) > 0) return;
    if (m_buffer->capacity <= 256 || m_buffer->length >= m_buffer->capacity / 2) return;
    m_buffer = ResizeBuffer(m_buffer, m_buffer->length);
}

void UStringImpl::Swap(UStringImpl& other) noexcept {
    UStringBuffer* tmp = m_buffer;
    m_buffer = other.m_buffer;
    other.m_buffer = tmp;
}

// Byte decoding ----------------------------------------------------------------------

namespace {

[[noreturn]] void RefuseNullBytes() {
    Common::ReportText({"buf", 108, __FILE__, "IMPL_KZR_UStringAssignAscii"}, "");
}

[[noreturn]] void RefuseNegativeLength() {
    Common::ReportText({"buf_sz>-1", 156, __FILE__, "IMPL_KZR_UStringAssignAscii"}, "Buffer size is negative");
}

// One unit per byte, through a table or as the byte's value; stops at the
// first byte that gives 0, leaving the rest of the length zero.
void DecodeSingleBytes(UStringImpl& impl, const UInt8* bytes, std::size_t n, const Unicode* table) {
    Unicode* units = impl.PrepareAssign(n);
    std::memset(units, 0, n * sizeof(Unicode));
    impl.SetLength(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Unicode u = table ? table[bytes[i]] : Unicode{bytes[i]};
        if (u == 0) break;
        units[i] = u;
    }
}

// Pairs of bytes; stops at the first pair that gives 0, leaving the rest zero.
void DecodePairs(UStringImpl& impl, const UInt8* bytes, std::size_t n, bool big_endian) {
    const std::size_t count = n / 2;
    Unicode* units = impl.PrepareAssign(count);
    if (count == 0) return;
    std::memset(units, 0, count * sizeof(Unicode));
    impl.SetLength(count);
    for (std::size_t k = 0; k < count; ++k) {
        const UInt32 b0 = bytes[2 * k];
        const UInt32 b1 = bytes[2 * k + 1];
        const auto u = static_cast<Unicode>(big_endian ? (b0 << 8) | b1 : (b1 << 8) | b0);
        if (u == 0) break;
        units[k] = u;
    }
}

void DecodeUtf8(UStringImpl& impl, const char* bytes, std::size_t n) {
    if (n == 0) {
        impl.Clear();
        return;
    }
    Unicode* units = impl.PrepareAssign(n);
    std::size_t written = 0;
    try {
        written = Uni::DecodeUTF8ToUTF16Nat(bytes, n, units);
    } catch (...) {
        impl.SetLength(0);
        throw;
    }
    impl.SetLength(written);
    impl.ShrinkToFit();
}

inline Unicode HexDigit(UInt32 v) noexcept { return static_cast<Unicode>("0123456789ABCDEF"[v & 0xF]); }

// Name bytes that are not well-formed UTF-8: bytes below 0x80 as units,
// bytes from 0x80 up as \xHH, and a backslash before "x" doubled. A backslash
// that comes right before an escape (directly, or through further such
// backslashes) is itself written as \x5C: held plainly it would read as the
// first half of a doubled backslash, and the name would not come back.
void DecodeNameEscaped(UStringImpl& impl, const UInt8* bytes, std::size_t n) {
    FlexVector<UInt8, 128> escape_backslash;
    escape_backslash.Resize(static_cast<UInt32>(n));
    bool next_escaped = false;  // the unit sequence of byte i + 1 starts with an escape
    for (std::size_t i = n; i-- > 0;) {
        const UInt8 b = bytes[i];
        bool escaped = false;
        if (b == '\\') {
            const bool before_x = i + 1 < n && bytes[i + 1] == 'x';
            escaped = !before_x && next_escaped;
            escape_backslash[static_cast<UInt32>(i)] = escaped;
        }
        next_escaped = b >= 0x80 || escaped;
    }
    UInt64 count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const UInt8 b = bytes[i];
        if (b >= 0x80 || (b == '\\' && escape_backslash[static_cast<UInt32>(i)])) {
            count += 4;
        } else if (b == '\\' && i + 1 < n && bytes[i + 1] == 'x') {
            count += 2;
        } else {
            count += 1;
        }
    }
    CheckUStringLength(count);
    Unicode* units = impl.PrepareAssign(static_cast<std::size_t>(count));
    std::size_t o = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const UInt8 b = bytes[i];
        if (b >= 0x80 || (b == '\\' && escape_backslash[static_cast<UInt32>(i)])) {
            units[o++] = '\\';
            units[o++] = 'x';
            units[o++] = HexDigit(b >> 4);
            units[o++] = HexDigit(b);
        } else if (b == '\\' && i + 1 < n && bytes[i + 1] == 'x') {
            units[o++] = '\\';
            units[o++] = '\\';
        } else {
            units[o++] = b;
        }
    }
    impl.SetLength(o);
}

void DecodeName(UStringImpl& impl, const char* bytes, std::size_t n) {
    const StringRef view(bytes, static_cast<UInt32>(n));
    if (GuessUTF8Encoding(view) != 1) {
        DecodeNameEscaped(impl, reinterpret_cast<const UInt8*>(bytes), n);
        return;
    }
    if (view.Find(StringRef("\\x", 2u)) == StringRef::npos) {
        DecodeUtf8(impl, bytes, n);
        return;
    }
    // Well-formed with "\x" in it: double the backslash of each such pair, so
    // that the text cannot be read as an escape.
    FlexVector<char, 128> copy;
    copy.Reserve(static_cast<UInt32>(n + n / 2 + 1 < 0xFFFFFFFFu ? n + n / 2 + 1 : 0xFFFFFFFFu));
    for (std::size_t i = 0; i < n; ++i) {
        if (bytes[i] == '\\' && i + 1 < n && bytes[i + 1] == 'x') copy.PushBack('\\');
        copy.PushBack(bytes[i]);
    }
    DecodeUtf8(impl, copy.data(), copy.size());
}

}  // namespace

void IMPL_KZR_UStringAssignAscii(UString& target, const char* bytes, int length, int encoding) {
    UStringImpl& impl = target.GetImpl();
    impl.Clear();
    if (!bytes) RefuseNullBytes();
    std::size_t n;
    if (length < 0) {
        n = std::strlen(bytes);
        // A zero-terminated text beyond the signed 32-bit range cannot be a string.
        if (n > 0x7FFFFFFFu) RefuseNegativeLength();
    } else {
        n = static_cast<std::size_t>(length);
    }
    if (n == 0) return;
    const auto* b = reinterpret_cast<const UInt8*>(bytes);
    switch (encoding) {
        case UString::e_raw:
        case UString::e_raw_unrecorded:
            DecodeSingleBytes(impl, b, n, nullptr);
            return;
        case UString::e_pdfdoc:
            DecodeSingleBytes(impl, b, n, TextEncodings::kPDFDocDecode);
            return;
        case UString::e_cp1252:
            DecodeSingleBytes(impl, b, n, TextEncodings::kCP1252Decode);
            return;
        case UString::e_pdftext:
            if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
                DecodePairs(impl, b + 2, n - 2, true);
            } else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
                DecodePairs(impl, b + 2, n - 2, false);
            } else if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
                DecodeUtf8(impl, bytes + 3, n - 3);
            } else {
                DecodeSingleBytes(impl, b, n, TextEncodings::kPDFDocDecode);
            }
            return;
        case UString::e_utf16be:
            if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
                DecodePairs(impl, b + 2, n - 2, true);
            } else {
                DecodePairs(impl, b, n, true);
            }
            return;
        case UString::e_utf8:
            DecodeUtf8(impl, bytes, n);
            return;
        case UString::e_name:
            DecodeName(impl, bytes, n);
            return;
        default:
            return;  // unknown codes leave the string empty
    }
}

int GuessUTF8Encoding(StringRef bytes) noexcept {
    const UInt32 n = bytes.size();
    if (n == 0) return 10;
    const auto* b = reinterpret_cast<const UInt8*>(bytes.data());
    UInt32 i = 0;
    while (i < n) {
        const UInt32 lead = b[i];
        if (lead == 0) return 10;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        UInt32 follow;
        if (lead >= 0xC2 && lead <= 0xDF) {
            follow = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            follow = 2;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            follow = 3;
        } else {
            return 10;
        }
        if (n - i - 1 < follow) return 10;
        for (UInt32 k = 1; k <= follow; ++k) {
            if ((b[i + k] & 0xC0) != 0x80) return 10;
        }
        i += follow + 1;
    }
    return 1;
}

}  // namespace kzr
