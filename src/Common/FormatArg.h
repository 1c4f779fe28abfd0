#pragma once
// The typed concatenating formatter: a chain of FormatArg items (numbers,
// texts, byte runs in hexadecimal, colours) written back to back into a string
// stream. There is no format string: each item prints by the rule of its kind.
//
// Items live on the caller's stack for one call and own nothing they point to.
// The chain runs backwards through `previous`; writers take the last item.
// The variadic helpers at the end build the chain for you:
//   FlexStringStream<64> s;  FormatWrite(s, "x=", 42u, " y=", -7);
#include <string>

#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr {

class iStringStream;

// A 32-bit number printed in hexadecimal (default "%x").
struct Hex {
    UInt32 value;
};
// A 64-bit number printed in lower-case hexadecimal, no prefix.
struct Hex64 {
    UInt64 value;
};
// A byte run printed as two lower-case hexadecimal digits per byte.
struct HexBytes {
    const void* data;
    UInt32 length;
};
// A colour whose bytes from the lowest up are red, green, blue and alpha:
// "rrggbb" when alpha is 0xFF, else "rrggbbaa".
struct Color32 {
    UInt32 rgba;
};
// From here to the end of the write, numbers of `kind` (1 to 4) use `format`;
// a null format restores the kind's default.
struct FormatOverride {
    const char* format;
    UInt32 kind;
};

class FormatArg {
public:
    enum Kind : UInt32 {
        kNone = 0,
        kDouble = 1,
        kInt32 = 2,
        kUInt32 = 3,
        kHex32 = 4,
        kColor = 5,
        kInt64 = 6,
        kUInt64 = 7,
        kHex64 = 8,
        kText = 9,
        kHexBytes = 10,
        kGroup = 11,
        kOverride = 13,
    };

    FormatArg() noexcept : m_length(0), m_previous(nullptr), m_kind(kNone) { m_value.u64 = 0; }
    FormatArg(double v, const FormatArg* previous = nullptr) noexcept : FormatArg(KindTag{kDouble}, previous) { m_value.d = v; }
    FormatArg(int v, const FormatArg* previous = nullptr) noexcept : FormatArg(KindTag{kInt32}, previous) { m_value.i32 = v; }
    FormatArg(UInt32 v, const FormatArg* previous = nullptr) noexcept : FormatArg(KindTag{kUInt32}, previous) { m_value.u32 = v; }
    FormatArg(Hex v, const FormatArg* previous = nullptr) noexcept : FormatArg(KindTag{kHex32}, previous) { m_value.u32 = v.value; }
    FormatArg(Color32 v, const FormatArg* previous = nullptr) noexcept : FormatArg(KindTag{kColor}, previous) { m_value.u32 = v.rgba; }
    FormatArg(long v, const FormatArg* previous = nullptr) noexcept : FormatArg(KindTag{kInt64}, previous) { m_value.i64 = v; }
    FormatArg(long long v, const FormatArg* previous = nullptr) noexcept : FormatArg(KindTag{kInt64}, previous) { m_value.i64 = v; }
    FormatArg(unsigned long v, const FormatArg* previous = nullptr) noexcept : FormatArg(KindTag{kUInt64}, previous) { m_value.u64 = v; }
    FormatArg(unsigned long long v, const FormatArg* previous = nullptr) noexcept : FormatArg(KindTag{kUInt64}, previous) { m_value.u64 = v; }
    FormatArg(Hex64 v, const FormatArg* previous = nullptr) noexcept : FormatArg(KindTag{kHex64}, previous) { m_value.u64 = v.value; }
    FormatArg(const char* text, const FormatArg* previous = nullptr) noexcept : FormatArg(StringRef(text), previous) {}
    FormatArg(const std::string& text, const FormatArg* previous = nullptr) noexcept : FormatArg(StringRef(text), previous) {}
    FormatArg(StringRef text, const FormatArg* previous = nullptr) noexcept : FormatArg(KindTag{kText}, previous) {
        m_value.bytes = text.data();
        m_length = text.size();
    }
    FormatArg(HexBytes v, const FormatArg* previous = nullptr) noexcept : FormatArg(KindTag{kHexBytes}, previous) {
        m_value.bytes = v.data;
        m_length = v.data ? v.length : 0;
    }
    FormatArg(FormatOverride v, const FormatArg* previous = nullptr) noexcept : FormatArg(KindTag{kOverride}, previous) {
        m_value.bytes = v.format;
        m_length = v.kind;
    }
    // A group: the items of the array in array order, as if they stood in the
    // chain here; their own links are not followed.
    static FormatArg Group(const FormatArg* items, UInt32 count, const FormatArg* previous = nullptr) noexcept {
        FormatArg g(KindTag{kGroup}, previous);
        g.m_value.items = items;
        g.m_length = items ? count : 0;
        return g;
    }

    UInt32 Kind() const noexcept { return m_kind; }
    const FormatArg* Previous() const noexcept { return m_previous; }
    void SetPrevious(const FormatArg* previous) noexcept { m_previous = previous; }

private:
    friend class FormatArgWriter;
    struct KindTag {
        UInt32 kind;
    };
    FormatArg(KindTag tag, const FormatArg* previous) noexcept : m_length(0), m_previous(previous), m_kind(tag.kind) {
        m_value.u64 = 0;
    }

    union {
        double d;
        Int32 i32;
        UInt32 u32;
        Int64 i64;
        UInt64 u64;
        const void* bytes;
        const FormatArg* items;
    } m_value;
    UInt32 m_length;
    const FormatArg* m_previous;
    UInt32 m_kind;
};

// Appends the chain's output to the stream; returns the stream's whole content.
StringRef WriteFormatArgs(const FormatArg& last, iStringStream& stream);
// Clears the stream first, then as WriteFormatArgs.
StringRef ReplaceFormatArgs(const FormatArg& last, iStringStream& stream);
// The chain's output as a new standard string.
std::string FormatArgsToString(const FormatArg& last);
// Clears the stream, writes the chain and returns its zero-terminated content.
const char* FormatArgsToCString(const FormatArg& last, iStringStream& stream);
// The chain's output in a byte vector (text form: a zero byte follows it).
FlexVector<unsigned char, 256> FormatToByteVector(const FormatArg& last);

namespace detail {
template <class... Ts>
struct FormatChain {
    FormatArg items[sizeof...(Ts)];
    explicit FormatChain(const Ts&... args) noexcept : items{FormatArg(args)...} {
        for (std::size_t i = 1; i < sizeof...(Ts); ++i) items[i].SetPrevious(&items[i - 1]);
    }
    const FormatArg& Last() const noexcept { return items[sizeof...(Ts) - 1]; }
};
}  // namespace detail

// Variadic helpers: build the chain from the arguments, in order.
template <class... Ts>
StringRef FormatWrite(iStringStream& stream, const Ts&... args) {
    const detail::FormatChain<Ts...> chain(args...);
    return WriteFormatArgs(chain.Last(), stream);
}
template <class... Ts>
StringRef FormatReplace(iStringStream& stream, const Ts&... args) {
    const detail::FormatChain<Ts...> chain(args...);
    return ReplaceFormatArgs(chain.Last(), stream);
}
template <class... Ts>
std::string FormatToString(const Ts&... args) {
    const detail::FormatChain<Ts...> chain(args...);
    return FormatArgsToString(chain.Last());
}

}  // namespace kzr
