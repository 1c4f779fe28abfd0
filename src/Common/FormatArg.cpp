/*
 * Turns a backward-linked chain of items into text at the end of a stream. The chain is first
 * flattened into an array in writing order, then an upper bound for the text is summed and the
 * stream is extended once by that amount. Each item prints into this space, overrides change the
 * formats for the items after them, and the unused tail is given back at the end. The public
 * functions differ in whether they clear the stream first and in the form of their result.
 */
#include "Common/FormatArg.h"

#include <cstdlib>
#include <cstring>

#include "Common/Exception.h"
#include "Common/Format.h"
#include "Common/StringStream.h"

namespace kzr {

namespace {

constexpr const char kHexDigits[] = "0123456789abcdef";
// Indexed by kind, 1 to 4; entry 0 is unused. The addresses matter as well as the text: the writer
// compares pointers to see whether a kind still has its default.
constexpr const char* kDefaultFormats[5] = {nullptr, "%g", "%i", "%u", "%x"};

// The pointers to the items in writing order: 32 in place (left
// uninitialised: every slot used is written first), then a heap block.
class ItemList {
public:
    ItemList() = default;
    // The destructor frees the heap block, so a copy would free it a second time.
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;
    ~ItemList() { std::free(m_heap); }

    // Call it once, on a fresh list: a block from an earlier call would be neither released nor
    // carried over. Up to 32 items need no allocation.
    void Resize(UInt32 count) {
        if (count > kInline) {
            m_heap = static_cast<const FormatArg**>(std::malloc(sizeof(const FormatArg*) * count));
            if (!m_heap) {
                Common::ReportText<Common::BadAllocException>(
                    {"allocated_array == 0", 223, __FILE__, "Allocate(UInt32 num_bytes)"}, "Bad Allocation",
                    static_cast<int>(sizeof(const FormatArg*) * count));
            }
        }
        m_size = count;
    }
    UInt32 size() const { return m_size; }
    const FormatArg*& operator[](UInt32 i) { return (m_heap ? m_heap : m_inline)[i]; }

private:
    static constexpr UInt32 kInline = 32;
    const FormatArg* m_inline[kInline];
    const FormatArg** m_heap = nullptr;
    UInt32 m_size = 0;
};

// Upper bounds for the default output of each kind, such as 11 for -2147483648. Text from an
// override may be longer; it is limited only by the end of the whole reservation, not by its
// item's share. Overrides and empty items need no room.
UInt64 Reserve(const FormatArg& item, UInt32 length) {
    switch (item.Kind()) {
        case FormatArg::kDouble: return 16;
        case FormatArg::kInt32: return 11;
        case FormatArg::kUInt32: return 10;
        case FormatArg::kHex32: return 8;
        case FormatArg::kColor: return 8;
        case FormatArg::kInt64: return 21;
        case FormatArg::kUInt64: return 20;
        case FormatArg::kHex64: return 16;
        case FormatArg::kText: return length;
        // The 64-bit factor keeps the doubling from wrapping for lengths of 2^31 and more.
        case FormatArg::kHexBytes: return 2ull * length;
        default: return 0;
    }
}

// Digits of v, right to left, into the end of a buffer; returns the first.
// The base is a constant so the division becomes a multiplication.
template <unsigned Base>
char* UnsignedDigits(UInt64 v, char* end) {
    char* p = end;
    // The test comes after the first digit, so zero prints as 0 instead of as nothing.
    do {
        *--p = kHexDigits[v % Base];
        v /= Base;
    } while (v);
    return p;
}

}  // namespace

// Writes one chain; a friend of FormatArg so it can read the raw fields.
class FormatArgWriter {
public:
    static StringRef Write(const FormatArg& last, iStringStream& stream);

private:
    static void Collect(const FormatArg& last, ItemList& items);
};

// Walks the chain twice, first to count and then to fill, because the links lead from the last
// item to the first. A group counts as its elements, which take their places in the list directly;
// a group found among those elements is not opened.
void FormatArgWriter::Collect(const FormatArg& last, ItemList& items) {
    UInt64 count = 0;
    for (const FormatArg* a = &last; a; a = a->m_previous)
        count += a->m_kind == FormatArg::kGroup ? a->m_length : 1;
    // The sum is kept in 64 bits and tested before it is narrowed, since several large groups
    // together could exceed 32 bits.
    if (count > 0x1FFFFE00ull) {
        Common::ReportText<Common::BadAllocException>({"new_size is over the maximum capacity of AlignedBuffer.", 132,
                                                       __FILE__, "GrowHeapArray(UInt32 old_size, UInt32 new_size)"},
                                                      "Bad Allocation", static_cast<int>(count));
    }
    items.Resize(static_cast<UInt32>(count));
    // Starts one past the end and is lowered before each store. For a chain of four items the last
    // goes to slot 3 and the first to slot 0; both passes count alike, so it ends at exactly 0.
    UInt32 slot = static_cast<UInt32>(count);
    for (const FormatArg* a = &last; a; a = a->m_previous) {
        if (a->m_kind == FormatArg::kGroup) {
            for (UInt32 i = a->m_length; i > 0; --i) items[--slot] = &a->m_value.items[i - 1];
        } else {
            items[--slot] = a;
        }
    }
}

// Measures everything before writing anything, so the stream grows once and the loop works with
// plain pointers.
StringRef FormatArgWriter::Write(const FormatArg& last, iStringStream& stream) {
    ItemList items;
    Collect(last, items);

    UInt64 reserve = 0;
    for (UInt32 i = 0; i < items.size(); ++i) {
        const FormatArg& item = *items[i];
        // A group inside a group writes nothing.
        if (item.m_kind == FormatArg::kGroup) continue;
        reserve += Reserve(item, item.m_length);
    }
    // Must come before the narrowing to 32 bits below, or a huge total would wrap to a small
    // reservation.
    if (reserve > 0xFFFFF000ull) {
        Common::ReportText<StorageCapacityException>(
            {"HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", 71, __FILE__, "GrowHeapArray"},
            "required buffer exceeds maximum size");
    }
    const UInt32 total = static_cast<UInt32>(reserve);
    // These pointers lead into the stream's storage, so the stream must not be changed through
    // other calls until Shrink.
    char* const start = stream.Extend(total);
    char* out = start;
    char* const limit = start + total;  // one byte past it is always writable (the terminator)

    // A fresh copy for each write, so an override ends with the call that contains it.
    const char* formats[5] = {kDefaultFormats[0], kDefaultFormats[1], kDefaultFormats[2],
                              kDefaultFormats[3], kDefaultFormats[4]};
    // Copies no further than the limit. The test for zero matters because an empty text may have a
    // null pointer, which memcpy must not receive.
    auto put = [&](const char* bytes, std::size_t n) {
        const std::size_t room = static_cast<std::size_t>(limit - out);
        if (n > room) n = room;
        if (n) std::memcpy(out, bytes, n);
        out += n;
    };

    for (UInt32 i = 0; i < items.size(); ++i) {
        const FormatArg& item = *items[i];
        // At least 1 even when the space is used up, so the bounded formatter can still place its
        // zero byte. Its result leaves that byte out, and the next item overwrites it.
        const std::size_t room = static_cast<std::size_t>(limit - out) + 1;  // with the zero byte
        switch (item.m_kind) {
            case FormatArg::kDouble:
                out += Common::FormatBounded(out, room, formats[1], item.m_value.d);
                break;
            // With the default formats the integer kinds print exactly as
            // our own digit loop does, without the printf machinery.
            case FormatArg::kInt32:
                if (formats[2] == kDefaultFormats[2]) {
                    char buf[12];
                    char* const end = buf + sizeof buf;
                    const Int32 v = item.m_value.i32;
                    // Negating in unsigned arithmetic keeps -2147483648 exact: its magnitude
                    // 2147483648 does not fit an Int32. Ten digits and a sign fit the 12-byte
                    // buffer.
                    char* p = UnsignedDigits<10>(v < 0 ? 0u - static_cast<UInt32>(v) : static_cast<UInt32>(v), end);
                    if (v < 0) *--p = '-';
                    put(p, static_cast<std::size_t>(end - p));
                } else {
                    out += Common::FormatBounded(out, room, formats[2], item.m_value.i32);
                }
                break;
            case FormatArg::kUInt32:
            case FormatArg::kHex32: {
                const bool hex = item.m_kind == FormatArg::kHex32;
                // The two kind values, 3 and 4, serve directly as indexes into the format table.
                const char* format = formats[item.m_kind];
                if (format == kDefaultFormats[item.m_kind]) {
                    char buf[12];
                    char* const end = buf + sizeof buf;
                    const char* p = hex ? UnsignedDigits<16>(item.m_value.u32, end) : UnsignedDigits<10>(item.m_value.u32, end);
                    put(p, static_cast<std::size_t>(end - p));
                } else {
                    out += Common::FormatBounded(out, room, format, item.m_value.u32);
                }
                break;
            }
            case FormatArg::kColor: {
                const UInt32 v = item.m_value.u32;
                // The lowest byte is written first: 0xFF336699 gives 996633, and 0x80336699 gives
                // 99663380 because its top byte is not 0xFF.
                const unsigned bytes = (v >> 24) == 0xFF ? 3 : 4;
                char digits[8];
                for (unsigned b = 0; b < bytes; ++b) {
                    const unsigned byte = (v >> (8 * b)) & 0xFF;
                    digits[2 * b] = kHexDigits[byte >> 4];
                    digits[2 * b + 1] = kHexDigits[byte & 15];
                }
                put(digits, 2 * bytes);
                break;
            }
            case FormatArg::kInt64: {
                // Room for 20 digits and a sign. The 64-bit kinds have no entry in the format
                // table, so overrides do not affect them.
                char buf[24];
                char* const end = buf + sizeof buf;
                const Int64 v = item.m_value.i64;
                // The magnitude in unsigned arithmetic, so the most negative value is exact.
                const UInt64 magnitude = v < 0 ? 0 - static_cast<UInt64>(v) : static_cast<UInt64>(v);
                char* p = UnsignedDigits<10>(magnitude, end);
                if (v < 0) *--p = '-';
                put(p, static_cast<std::size_t>(end - p));
                break;
            }
            case FormatArg::kUInt64:
            case FormatArg::kHex64: {
                char buf[24];
                char* const end = buf + sizeof buf;
                const char* p = item.m_kind == FormatArg::kHex64 ? UnsignedDigits<16>(item.m_value.u64, end)
                                                                 : UnsignedDigits<10>(item.m_value.u64, end);
                put(p, static_cast<std::size_t>(end - p));
                break;
            }
            case FormatArg::kText:
                // Copied by length, so zero bytes inside the text are kept.
                put(static_cast<const char*>(item.m_value.bytes), item.m_length);
                break;
            case FormatArg::kHexBytes: {
                const auto* bytes = static_cast<const unsigned char*>(item.m_value.bytes);
                // Goes on only while a whole pair fits, so a byte is never left with one digit.
                for (UInt32 b = 0; b < item.m_length && limit - out >= 2; ++b) {
                    *out++ = kHexDigits[bytes[b] >> 4];
                    *out++ = kHexDigits[bytes[b] & 15];
                }
                break;
            }
            case FormatArg::kOverride:
                // Prints nothing itself, and kinds outside 1 to 4 are ignored. A null format puts
                // back the default pointer, which also brings the integer kinds back to the digit
                // loop. Groups are already flattened, so an override inside one also applies after
                // it.
                if (item.m_length >= 1 && item.m_length <= 4) {
                    const char* format = static_cast<const char*>(item.m_value.bytes);
                    formats[item.m_length] = format ? format : kDefaultFormats[item.m_length];
                }
                break;
            default:
                break;
        }
        *out = '\0';
    }

    // Gives back what the upper bounds left over: a lone 42u reserves 10 bytes, uses 2 and returns
    // 8.
    stream.Shrink(static_cast<UInt32>(limit - out));
    return stream.GetStringRef();
}

StringRef WriteFormatArgs(const FormatArg& last, iStringStream& stream) {
    return FormatArgWriter::Write(last, stream);
}

// No item may point into the stream's old content, which is cleared before the items are read.
StringRef ReplaceFormatArgs(const FormatArg& last, iStringStream& stream) {
    stream.Clear();
    return FormatArgWriter::Write(last, stream);
}

std::string FormatArgsToString(const FormatArg& last) {
    StdStringStream stream;
    FormatArgWriter::Write(last, stream);
    return stream.TakeString();
}

const char* FormatArgsToCString(const FormatArg& last, iStringStream& stream) {
    stream.Clear();
    FormatArgWriter::Write(last, stream);
    const StringRef content = stream.GetStringRef();
    // Replaces a null data pointer, so the caller gets a string even when nothing was written.
    // Otherwise the pointer is the stream's own and must not be used after the stream changes or
    // ends.
    return content.data() ? content.data() : "";
}

FlexVector<unsigned char, 256> FormatToByteVector(const FormatArg& last) {
    FlexStringStream<256> stream;
    ReplaceFormatArgs(last, stream);
    return FlexVector<unsigned char, 256>(stream.GetStringRef());
}

}  // namespace kzr
