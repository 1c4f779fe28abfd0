#pragma once
// kzr::UString: the toolkit's Unicode text value. It holds UTF-16 code units
// in native byte order in one shared, copy-on-write, reference-counted buffer
// (see UStringImpl.h), so copies, by-value arguments and results cost a
// counter increment rather than a copy of the text.
//
// The units need not be valid UTF-16: lone surrogates and zero units are kept
// as they are. Lengths and indexes are signed 32-bit counts of units.
//
// Failures: misuse of lengths and positions throws the standard library's
// exceptions (std::logic_error, std::length_error, std::out_of_range); bad
// code points and malformed UTF-8/UTF-16 throw kzr::Uni::UnicodeException
// (UnicodeUtils.h); byte decoding reports through kzr::Common::Exception;
// out of memory throws std::bad_alloc. A string that throws is unchanged
// unless the operation says otherwise.
//
// Threads: a UString object is not synchronised, but distinct strings that
// share a buffer may be used, copied and destroyed on different threads.
#include <iosfwd>
#include <string>

#include "Common/StringRef.h"
#include "Common/UnicodeFwd.h"

namespace kzr {

class iStringStream;
template <class T, UInt32 N>
class FlexVector;

class UString {
public:
    // Text-encoding codes of the byte constructors and Assign.
    enum TextEncoding : int {
        e_raw = 0,          // each byte is the unit of the same value
        e_pdfdoc = 1,       // PDFDocEncoding
        e_cp1252 = 2,       // Windows code page 1252
        e_pdftext = 3,      // a PDF text string: byte-order mark decides, else PDFDocEncoding
        e_utf16be = 4,      // big-endian pairs, optional FE FF mark
        e_utf8 = 5,         // UTF-8
        e_name = 6,         // the bytes of a PDF name (UTF-8 or escaped bytes)
        e_raw_unrecorded = 7,  // as e_raw, the code is not recorded in the flags
    };
    // Flags: bit 7, the handle owns its implementation object; bit 0, built
    // from bytes with an explicit encoding other than 7; bits 1 to 6, that code.
    static constexpr UInt8 kOwnsImpl = 0x80;

    // Construction -------------------------------------------------------------

    UString();
    UString(const UString& other);
    explicit UString(Unicode unit);
    // Units up to the first zero unit; null throws std::logic_error.
    explicit UString(const Unicode* text);
    // count units; 0 gives the empty string whatever the pointer; null with a
    // non-zero count throws std::logic_error, a negative count std::length_error.
    UString(const Unicode* units, int count);
    // Code points: up to 0xFFFE as one unit each (surrogate values kept),
    // above as UTF-16; above 0x10FFFF throws UnicodeException.
    explicit UString(const std::basic_string<UInt32>& code_points);
    // The same; a negative count means up to the first zero code point.
    UString(const UInt32* code_points, int count);
    // Bytes in the given encoding (see TextEncoding); a negative length means
    // up to the first zero byte. Records the encoding unless it is 7.
    UString(const char* bytes, int length = -1, int encoding = e_raw_unrecorded);
    // All bytes of the string, zero bytes included; records no encoding.
    UString(const std::string& bytes, int encoding);
    // The view's bytes as UTF-8; a null view gives the empty string.
    explicit UString(StringRef utf8);
    // A handle on an existing implementation object that it does not own.
    explicit UString(UStringImpl* impl) noexcept;
    // UTF-8 up to the first zero byte.
    static UString FromStdStringUtf8(const std::string& utf8);
    ~UString();

    // Assignment and editing -----------------------------------------------------

    UString& operator=(const UString& other);
    UString& Assign(const UString& other);
    // Bytes up to the first zero byte, each byte the unit of the same value.
    UString& operator=(const char* bytes);
    UString& Assign(const char* bytes, int length, int encoding);
    // count units (negative: up to the first zero unit); the units may lie in
    // this string.
    UString& Assign(const Unicode* units, int count);
    UString& operator+=(const UString& other);
    static UString Concat(const UString& a, const UString& b);
    void PushBack(Unicode unit);
    // One or two units; a surrogate or a value above 0x10FFFF throws.
    void PushBackCodePoint(UInt32 code_point);
    // Shortens, or lengthens with copies of fill; negative throws std::length_error.
    void Resize(int length, Unicode fill = 0);
    void Reserve(int capacity);
    void RemoveTrailing(Unicode unit);
    void Replace(Unicode old_unit, Unicode new_unit);
    // Lower-cases, in place, every unit for which iswupper holds.
    void ToLower();
    void Swap(UString& other) noexcept;

    // Access ------------------------------------------------------------------------

    int GetLength() const noexcept;
    bool Empty() const noexcept { return GetLength() == 0; }
    // The index must be below the length.
    Unicode GetAt(int index) const noexcept { return CGetBuffer()[index]; }
    // Never null. Write through GetBuffer only after UStringImpl::MakeUnique.
    Unicode* GetBuffer() const noexcept;
    const Unicode* CGetBuffer() const noexcept;
    UStringImpl& GetImpl() const noexcept { return *m_impl; }
    UInt8 GetFlags() const noexcept { return m_flags; }

    // Units from start; count is clamped, negative means to the end; a start
    // above the length (or negative) throws std::out_of_range.
    UString SubStr(int start, int count = -1) const;
    // Three-way: this string cut to n units when n > 0 against the whole of
    // other; -1 or 1 at the first different unit, else the length difference.
    int CompareN(const UString& other, int n) const noexcept;
    bool operator==(const UString& other) const noexcept;
    bool operator!=(const UString& other) const noexcept { return !(*this == other); }
    // Equal UTF-8 forms after NormalizeLineEnds.
    bool EqualsIgnoringLineEnds(const UString& other) const;

    // Code points, decoded as they are walked (CodePoint_from_UTF16Nat's
    // rules; a high surrogate that ends the string stands for itself).
    class CodePointIterator {
    public:
        CodePointIterator(const Unicode* pos, const Unicode* end) noexcept : m_pos(pos), m_end(end) {}
        UInt32 operator*();
        CodePointIterator& operator++();
        bool operator==(const CodePointIterator& o) const noexcept { return m_pos == o.m_pos; }
        bool operator!=(const CodePointIterator& o) const noexcept { return m_pos != o.m_pos; }
        UInt32 Step() const noexcept { return m_step; }

    private:
        UInt32 m_step = 0;
        const Unicode* m_pos;
        const Unicode* m_end;
    };
    struct CodePointRange {
        CodePointIterator first;
        CodePointIterator last;
        CodePointIterator begin() const noexcept { return first; }
        CodePointIterator end() const noexcept { return last; }
    };
    CodePointIterator CodePointBegin() const noexcept;
    CodePointIterator CodePointEnd() const noexcept;
    CodePointRange CodePoints() const noexcept { return {CodePointBegin(), CodePointEnd()}; }

    // Conversions out -------------------------------------------------------------

    // UTF-8. Throws UnicodeException for a lone low surrogate and for a high
    // surrogate at the end; a high surrogate before another unit is joined
    // with it.
    std::string ConvertToUtf8() const;
    std::string ToStdStringUtf8() const { return ConvertToUtf8(); }
    // Into a caller buffer: with null, the bytes needed (+1 to terminate);
    // otherwise the bytes stored (+1 for the terminator), cut in bytes.
    int ConvertToUtf8(char* buffer, int size, bool terminate) const;
    // Replaces the stream's contents by the UTF-8 form and returns a view of it.
    StringRef ConvertToUtf8(iStringStream& stream) const;
    std::basic_string<UInt32> ConvertToUtf32() const;
    std::wstring ConvertToWString() const;
    // Into a caller buffer of capacity code points; returns the code points
    // (+1 to terminate) whether they fitted or not. A high surrogate that is
    // not followed by a low one gives 0x81 (and takes the next unit with it).
    int ConvertToUtf32(UInt32* buffer, int capacity, bool terminate) const;

    // Byte encodings ----------------------------------------------------------------

    // A PDF text string: PDFDocEncoding when every unit has a byte (and UTF-16
    // is not forced), else FE FF and UTF-16BE. With null, the bytes needed.
    int ConvertToPDFText(char* buffer, int size, bool force_utf16) const;
    void ConvertToPDFText(FlexVector<char, 128>& out, bool force_utf16) const;
    // Units above 127 (255 when eight-bit output is allowed) as \uXXXX.
    std::string ConvertToAscii(bool allow_eight_bit) const;
    int ConvertToAscii(char* buffer, int size, bool terminate, bool allow_eight_bit) const;
    // Appends the bytes of the PDF name this string stands for (encoding
    // e_name) and returns the stream's data. Throws kzr::Common::Exception for
    // a bad \x escape; the stream keeps what was written.
    const char* ConvertToName(iStringStream& stream);

private:
    UStringImpl* m_impl;
    UInt8 m_flags;
};

// Escaped ASCII with threshold 127.
std::ostream& operator<<(std::ostream& os, const UString& text);

// True when every unit is white space (0x0001-0x0020, 0x00A0, 0x2000-0x200F,
// 0x2028-0x202F, 0x206A-0x206F); true for the empty string.
bool IsWhiteSpace(const UString& text) noexcept;

// Removes the CR of every CR LF pair, then turns every other CR into LF.
void NormalizeLineEnds(std::string& text);

// Replaces target's units by the bytes decoded in the given encoding (a
// negative length: up to the first zero byte). Null bytes throw
// kzr::Common::Exception; codes above 7 leave the string empty.
void IMPL_KZR_UStringAssignAscii(UString& target, const char* bytes, int length, int encoding);

// The light UTF-8 test: 1 when the bytes are well-formed by lead and
// continuation bytes alone (no zero byte, not empty), else 10.
int GuessUTF8Encoding(StringRef bytes) noexcept;
inline bool IsUTF8EncodingCode(int code) noexcept { return code < 2; }

}  // namespace kzr
