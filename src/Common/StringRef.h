#pragma once
// kzr::StringRef: a non-owning view of a run of bytes (pointer and 32-bit
// length), passed by value wherever text or data is looked at without copying.
// The bytes are usually UTF-8 but need not be; every operation works on bytes.
// The view never owns, frees or changes the bytes: the caller keeps them alive.
// The inspecting operations throw nothing except allocation failures of
// ToString, Split and the byte-set searches with large sets. The operations that interpret the bytes (numbers, code
// points, case, Base64, percent escapes, edit distance) live in
// StringRefParse.cpp: parsers report bad text by their result and write their
// out-parameter only on success; malformed UTF-8 met while decoding code points
// raises kzr::Uni::UnicodeException; Base64 and case mapping report text they
// cannot decode through kzr::Common::Exception.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Common/Types.h"

namespace kzr {

class iStringStream;

class StringRef {
public:
    static constexpr UInt32 npos = 0xFFFFFFFFu;

    StringRef() noexcept = default;
    // Normalised: a null pointer carries size 0, size 0 carries a null pointer.
    constexpr StringRef(const char* data, UInt32 size) noexcept
        : m_data(size ? data : nullptr), m_size(data ? size : 0) {}
    // From begin and end; not normalised.
    constexpr StringRef(const char* begin, const char* end) noexcept
        : m_data(begin), m_size(static_cast<UInt32>(end - begin)) {}
    StringRef(const std::string& s) noexcept  // NOLINT: implicit on purpose
        : StringRef(s.data(), static_cast<UInt32>(s.size())) {}
    // A zero-terminated text (null gives an empty view). Constant
    // expressions make constants of namespace scope without a start-up
    // constructor, which would map in their pages in every process.
    constexpr StringRef(const char* text) noexcept  // NOLINT: implicit on purpose
        : StringRef(text, text ? static_cast<UInt32>(std::char_traits<char>::length(text)) : 0) {}
    constexpr StringRef(const StringRef& o) noexcept : StringRef(o.m_data, o.m_size) {}
    StringRef& operator=(const StringRef& o) noexcept = default;

    // Access
    const char* data() const noexcept { return m_data; }
    const char* begin() const noexcept { return m_data; }
    const char* end() const noexcept { return m_data + m_size; }
    UInt32 size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    unsigned char operator[](UInt32 i) const noexcept { return static_cast<unsigned char>(m_data[i]); }
    unsigned Front() const noexcept { return m_size ? static_cast<unsigned char>(m_data[0]) : 0u; }
    unsigned Back() const noexcept { return m_size ? static_cast<unsigned char>(m_data[m_size - 1]) : 0u; }
    std::string ToString() const { return m_size ? std::string(m_data, m_size) : std::string(); }

    // Comparison
    friend bool operator==(StringRef a, StringRef b) noexcept {
        return a.m_size == b.m_size &&
               (a.m_data == b.m_data || a.m_size == 0 || std::memcmp(a.m_data, b.m_data, a.m_size) == 0);
    }
    friend bool operator!=(StringRef a, StringRef b) noexcept { return !(a == b); }
    // Lexicographic by strncmp over the shorter length; then the shorter is less.
    friend bool operator<(StringRef a, StringRef b) noexcept;
    friend bool operator>(StringRef a, StringRef b) noexcept { return b < a; }
    // Three-way order by size first, then memcmp (its raw result).
    int Compare(StringRef other) const noexcept;
    // Equality that passes over bytes of the set where they make a difference.
    bool EqualsIgnoring(StringRef other, StringRef set) const noexcept;
    UInt32 CommonPrefixLength(StringRef other) const noexcept;
    // xxHash32 with the toolkit's seed; 0 for an empty view.
    UInt32 Hash() const noexcept;

    // Searching: byte indexes into the view, or npos.
    UInt32 Find(char c) const noexcept;
    UInt32 Find(char c, UInt32 from) const noexcept;
    UInt32 RFind(char c) const noexcept;
    UInt32 Find(StringRef needle) const noexcept;
    UInt32 Find(StringRef needle, UInt32 from) const noexcept;
    // The search in the window [start, limit) (limit cut to the size); npos
    // when start exceeds limit.
    UInt32 Find(StringRef needle, UInt32 start, UInt32 limit) const noexcept;
    bool Contains(char c) const noexcept { return Find(c) != npos; }
    bool Contains(StringRef needle) const noexcept { return Find(needle) != npos; }
    UInt32 Count(char c) const noexcept;
    bool StartsWith(char c) const noexcept { return m_size && m_data[0] == c; }
    bool EndsWith(char c) const noexcept { return m_size && m_data[m_size - 1] == c; }
    bool StartsWith(StringRef prefix) const noexcept {
        return prefix.m_size <= m_size && (prefix.m_size == 0 || std::memcmp(m_data, prefix.m_data, prefix.m_size) == 0);
    }
    bool EndsWith(StringRef suffix) const noexcept {
        return suffix.m_size <= m_size &&
               (suffix.m_size == 0 || std::memcmp(m_data + m_size - suffix.m_size, suffix.m_data, suffix.m_size) == 0);
    }
    bool StartsWithAnyOf(StringRef set) const noexcept { return m_size && set.Contains(m_data[0]); }
    // Byte sets: order and repetition of the set's bytes do not matter.
    // Index of the first byte at or after start that is in the set; npos for
    // an empty set or a start at or past the end. A set of more than eight
    // bytes is sorted into a copy (on the stack up to 128 bytes), the one case
    // that may throw an allocation failure.
    UInt32 FindFirstOf(StringRef set, UInt32 start = 0) const;
    bool ContainsAnyOf(StringRef set) const { return FindFirstOf(set, 0) != npos; }
    // The text between the first `open` and the first `close` after it, trimmed of `trim`.
    StringRef FindBetween(StringRef open, StringRef close, StringRef trim) const noexcept;

    // Consuming: these change the view; those that report success leave it
    // unchanged on failure.
    bool Consume(char c) noexcept;
    bool Consume(StringRef prefix) noexcept;
    bool ConsumeBack(StringRef suffix) noexcept;
    unsigned PopFront() noexcept;
    StringRef TakeFront(UInt32 n) noexcept;  // caller guarantees n <= size
    StringRef TakeUntil(char c) noexcept;
    void Skip(UInt32 n) noexcept { m_data += n; m_size -= n; }  // caller guarantees n <= size
    void DropBack(UInt32 n) noexcept { m_size -= n; }          // caller guarantees n <= size
    void DropBackAtMost(UInt32 n) noexcept { m_size -= n < m_size ? n : m_size; }
    // The bytes before the first byte of the set (all when there is none); the
    // view keeps that byte at its front.
    StringRef ConsumeUntilAnyOf(StringRef set);

    // Pieces, trimming and splitting
    // At most count bytes from start; a negative start counts from the end.
    StringRef SubStr(Int64 start, UInt32 count = npos) const noexcept;
    StringRef Trim(char c) const noexcept;
    StringRef TrimLeft(StringRef set) const noexcept;
    StringRef TrimRight(StringRef set) const noexcept;
    StringRef Trim(StringRef set) const noexcept { return TrimLeft(set).TrimRight(set); }
    std::pair<StringRef, StringRef> SplitAt(char separator) const noexcept;
    std::pair<StringRef, StringRef> SplitAt(StringRef separator) const noexcept;
    std::pair<StringRef, StringRef> SplitAtCaseChange() const noexcept;
    // (token, rest): leading set bytes are skipped, the token runs to the next
    // set byte, and the rest starts after that one byte with its own leading
    // set bytes skipped. Without a further set byte the rest is empty.
    std::pair<StringRef, StringRef> SplitAtAnyOf(StringRef set) const;
    std::vector<StringRef> Split(char separator) const;

    // Number parsing: true and the value on success; the out-parameter is left
    // alone otherwise.
    // Strict decimal: leading spaces and zeros skipped ("0" alone is the only
    // zero), a space ends the number, anything else after a digit fails.
    bool ToUInt(UInt32& value) const noexcept;
    // Strict hexadecimal token of at most 8 significant digits, no prefix.
    bool ToUIntFromHex(UInt32& value) const noexcept;
    // strtol with base 0 over the whole view (at most 32 bytes); low 32 bits.
    bool ToInt(Int32& value) const noexcept;
    // Hexadecimal digits only (at most 30), parsed as if prefixed with "0x".
    bool ToIntFromHex(Int32& value) const noexcept;
    // strtod over the whole view (at most 511 bytes); empty gives 0.0.
    bool ToDouble(double& value) const noexcept;
    // "false", "f", "true" or "t" in any case, as the first word after spaces.
    bool ToBool(bool& value) const;

    // Consuming parsers: on success the parsed bytes are dropped from the front.
    bool ConsumeUInt(UInt32& value) noexcept;
    bool ConsumeDouble(double& value) noexcept;

    // Code points (UTF-8). A sequence cut off by the end of the view is taken
    // as nothing and gives 0; malformed sequences throw UnicodeException.
    UInt32 ConsumeCodePoint();
    // Stores the code point (0 when nothing was taken) and returns its length.
    UInt32 ConsumeCodePoint(UInt32& code_point);
    UInt32 ConsumeCodePointBack();
    // (code point, byte offset after it) of the index-th code point; past the
    // end the last one with the size; (0, 0) for an empty view or npos.
    std::pair<UInt32, UInt32> CodePointAt(UInt32 index) const;

    // Equality after the simple lower-case map, code point by code point;
    // undecodable rests are compared bytewise.
    bool EqualsIgnoreCase(StringRef other) const;
    // Byte edit distance; with substitute a replaced byte costs 1, else only
    // insertions and deletions count.
    UInt32 EditDistance(StringRef other, bool substitute) const;

    // Appending transformations: each writes into the stream and returns a
    // view of what it appended, valid until the stream changes.
    using CodePointMap = UInt32 (*)(UInt32 code_point);
    StringRef ToLower(iStringStream& stream) const;
    StringRef ToUpper(iStringStream& stream) const;
    StringRef Transform(iStringStream& stream, CodePointMap mapping) const;
    // The bytes of Base64 text (standard alphabet, padding optional); throws
    // kzr::Common::Exception for a byte outside the alphabet or a bad length.
    StringRef Base64Decoded(iStringStream& stream) const;
    // "%" and two hex digits become one byte; a malformed escape gives an
    // empty view. Returns the stream's whole content (meant to start empty).
    StringRef PercentDecoded(iStringStream& stream) const;

private:
    const char* m_data = nullptr;
    UInt32 m_size = 0;
};

// A view whose bytes are known to be followed by a zero byte.
class CStringRef : public StringRef {
public:
    using StringRef::StringRef;
    CStringRef(const std::string& s) noexcept : StringRef(s) {}  // NOLINT
    // Never null: an empty view gives an empty zero-terminated text.
    const char* c_str() const noexcept { return data() ? data() : ""; }
};

// Walks a view token by token. The delimiter is a byte sequence (not a set);
// the trim set's bytes are stripped from both ends of every token.
class StringRefTokenizer {
public:
    enum : UInt32 {
        kMergeDelimiters = 1u,       // repeated delimiters count as one
        kSkipLeadingDelimiters = 2u, // leading delimiters are dropped
    };
    // The delimiter must not be empty. Reads the first token.
    StringRefTokenizer(StringRef text, StringRef delimiter, StringRef trim_set, UInt32 flags);
    // Reads the next token; false when the text is exhausted (token then empty).
    bool Next();
    StringRef Token() const noexcept { return m_token; }
    // Whether the constructor found a first token.
    bool HasToken() const noexcept { return m_has_token; }

private:
    StringRef m_token;
    StringRef m_rest;
    StringRef m_delimiter;
    StringRef m_trim;
    UInt32 m_flags;
    bool m_has_token = false;
};

struct StringRefHasher {
    std::size_t operator()(StringRef s) const noexcept { return s.Hash(); }
};

}  // namespace kzr
