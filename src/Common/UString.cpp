/*
 * Builds, edits, compares and converts a text of UTF-16 units held by the UStringImpl behind each
 * handle, which may share its buffer with other strings. Edits go through that object, which has
 * to give the string a buffer of its own (PrepareWrite, MakeUnique) before units are written in
 * place; pointers used for writing are fetched after that call. Conversions into a caller buffer
 * can be run with null to learn the size and again to fill, and several forms that allocate their
 * result work that way.
 */
#include "Common/UString.h"

#include <cstring>
#include <cwctype>
#include <ostream>
#include <stdexcept>

#include "Common/CharMaps.h"
#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "Common/StringStream.h"
#include "Common/UStringImpl.h"
#include "Common/UnicodeUtils.h"

namespace kzr {

namespace {

// The mask keeps the code inside bits 1 to 6, so no code, however large or negative, can touch the
// ownership bit. UTF-8, code 5, gives 0x80 | 0x0A | 1 = 0x8B.
UInt8 EncodingFlags(int encoding) noexcept {
    if (encoding == UString::e_raw_unrecorded) return UString::kOwnsImpl;
    return static_cast<UInt8>(UString::kOwnsImpl | ((static_cast<unsigned>(encoding) & 0x3Fu) << 1) | 1u);
}

// Results that the interface returns as signed 32-bit counts.
int CheckedCount(UInt64 count) {
    if (count > 0x7FFFFFFFu) throw std::length_error("UString result exceeds the signed 32-bit range");
    return static_cast<int>(count);
}

std::size_t UnitsUpToZero(const Unicode* text) noexcept {
    std::size_t n = 0;
    while (text[n]) ++n;
    return n;
}

// Code points to units: up to 0xFFFE as they are, above through the UTF-16
// encoder (which throws above 0x10FFFF).
void AppendCodePoints(UStringImpl& impl, const UInt32* cps, std::size_t count) {
    CheckUStringLength(count);
    impl.PrepareWrite(count);
    for (std::size_t i = 0; i < count; ++i) {
        const UInt32 cp = cps[i];
        // Surrogate values take this direct path because the encoder throws on them, as it does
        // for PushBackCodePoint. 0x1F600 takes the other path and becomes D83D DE00.
        if (cp <= 0xFFFE) {
            const auto unit = static_cast<Unicode>(cp);
            impl.AppendUnits(&unit, 1);
        } else {
            Unicode pair[5];
            const std::size_t n = Uni::CodePoint_to_UTF16Nat(cp, pair, 5);
            impl.AppendUnits(pair, n);
        }
    }
}

}  // namespace

// Construction ---------------------------------------------------------------------
// The constructors that fill a string delegate to the default one first, so a
// throw while filling runs the destructor, which releases what was built.

UString::UString() : m_impl(new UStringImpl), m_flags(kOwnsImpl) {}

// This constructor does not delegate, so the destructor would not run on a throw and the new
// object is deleted by hand. The copy owns its implementation object even when other only borrows
// one, and a recorded encoding is not taken over.
UString::UString(const UString& other) : m_impl(new UStringImpl), m_flags(kOwnsImpl) {
    try {
        m_impl->ShareFrom(*other.m_impl);
    } catch (...) {
        delete m_impl;
        throw;
    }
}

UString::UString(Unicode unit) : UString() {
    m_impl->AssignUnits(&unit, 1);
}

UString::UString(const Unicode* text) : UString() {
    if (!text) throw std::logic_error("UString: null unit text");
    m_impl->AssignUnits(text, UnitsUpToZero(text));
}

UString::UString(const Unicode* units, int count) : UString() {
    if (count == 0) return;
    if (!units) throw std::logic_error("UString: null units with a non-zero length");
    if (count < 0) throw std::length_error("UString: negative length");
    m_impl->AssignUnits(units, static_cast<std::size_t>(count));
}

UString::UString(const std::basic_string<UInt32>& code_points) : UString() {
    AppendCodePoints(*m_impl, code_points.data(), code_points.size());
}

UString::UString(const UInt32* code_points, int count) : UString() {
    if (count == 0) return;
    if (!code_points) throw std::logic_error("UString: null code points with a non-zero count");
    std::size_t n = static_cast<std::size_t>(count);
    if (count < 0) {
        n = 0;
        while (code_points[n]) ++n;
    }
    AppendCodePoints(*m_impl, code_points, n);
}

UString::UString(const char* bytes, int length, int encoding) : UString() {
    IMPL_KZR_UStringAssignAscii(*this, bytes, length, encoding);
    // EncodingFlags includes kOwnsImpl because this assignment replaces the whole byte; without
    // the bit the destructor would leak the implementation object.
    m_flags = EncodingFlags(encoding);
}

UString::UString(const std::string& bytes, int encoding) : UString() {
    // The size must pass CheckedCount: a length above 0x7FFFFFFF could turn negative and be read
    // as "up to the first zero byte".
    IMPL_KZR_UStringAssignAscii(*this, bytes.data(), CheckedCount(bytes.size()), encoding);
}

UString::UString(StringRef utf8) : UString() {
    if (utf8.data()) IMPL_KZR_UStringAssignAscii(*this, utf8.data(), CheckedCount(utf8.size()), e_utf8);
    m_flags = EncodingFlags(e_utf8);
}

// With flags 0 the destructor leaves impl alone, so its owner must keep it alive for as long as
// this handle is used. Edits through the handle change the owner's text.
UString::UString(UStringImpl* impl) noexcept : m_impl(impl), m_flags(0) {}

UString UString::FromStdStringUtf8(const std::string& utf8) { return UString(utf8.c_str(), -1, e_utf8); }

UString::~UString() {
    if (m_flags & kOwnsImpl) delete m_impl;
}

// Assignment and editing ---------------------------------------------------------------

UString& UString::operator=(const UString& other) { return Assign(other); }

UString& UString::Assign(const UString& other) {
    // Only the units are taken over. m_flags stays, because it tells whether this handle owns its
    // m_impl, and that does not change here.
    if (this != &other) m_impl->ShareFrom(*other.m_impl);
    return *this;
}

UString& UString::operator=(const char* bytes) {
    IMPL_KZR_UStringAssignAscii(*this, bytes, -1, e_raw);
    return *this;
}

UString& UString::Assign(const char* bytes, int length, int encoding) {
    IMPL_KZR_UStringAssignAscii(*this, bytes, length, encoding);
    return *this;
}

// A negative count means zero-terminated here, while the constructor with the same arguments
// throws.
UString& UString::Assign(const Unicode* units, int count) {
    if (count == 0) {
        m_impl->Clear();
        return *this;
    }
    if (!units) throw std::logic_error("UString::Assign: null units with a non-zero length");
    const std::size_t n = count < 0 ? UnitsUpToZero(units) : static_cast<std::size_t>(count);
    m_impl->AssignUnits(units, n);
    return *this;
}

UString& UString::operator+=(const UString& other) {
    m_impl->AppendUnits(other.CGetBuffer(), other.m_impl->Length());
    return *this;
}

UString UString::Concat(const UString& a, const UString& b) {
    UString result(a);
    result += b;
    return result;
}

void UString::PushBack(Unicode unit) { m_impl->AppendUnits(&unit, 1); }

void UString::PushBackCodePoint(UInt32 code_point) {
    Unicode units[2];
    const std::size_t n = Uni::CodePoint_to_UTF16Nat(code_point, units, 2);
    m_impl->AppendUnits(units, n);
}

void UString::Resize(int length, Unicode fill) {
    if (length < 0) throw std::length_error("UString::Resize: negative length");
    const std::size_t n = static_cast<std::size_t>(length);
    CheckUStringLength(n);
    // The old length is read before PrepareWrite and marks where filling starts. Growing "ab" to 4
    // writes units 2 and 3; when shortening, the loop does not run.
    const std::size_t old = m_impl->Length();
    Unicode* units = m_impl->PrepareWrite(n);
    for (std::size_t i = old; i < n; ++i) units[i] = fill;
    m_impl->SetLength(n);
}

void UString::Reserve(int capacity) {
    const std::size_t length = m_impl->Length();
    const std::size_t wanted = capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
    m_impl->PrepareWrite(wanted > length ? wanted : length);
}

void UString::RemoveTrailing(Unicode unit) {
    const Unicode* units = CGetBuffer();
    std::size_t n = m_impl->Length();
    while (n > 0 && units[n - 1] == unit) --n;
    // Leaving before PrepareWrite spares a shared buffer a copy when there is nothing to remove.
    // After that call the units may lie elsewhere, so only the count n is still used.
    if (n == m_impl->Length()) return;
    m_impl->PrepareWrite(m_impl->Length());
    m_impl->SetLength(n);
}

void UString::Replace(Unicode old_unit, Unicode new_unit) {
    // MakeUnique may move the units, so the pointer is fetched after it; writing without it would
    // change every string that shares the buffer. It runs even if old_unit does not occur.
    m_impl->MakeUnique();
    Unicode* units = m_impl->UnitsForWriting();
    const std::size_t n = m_impl->Length();
    for (std::size_t i = 0; i < n; ++i) {
        if (units[i] == old_unit) units[i] = new_unit;
    }
}

// Each unit is tested by itself and replaced by one unit, so the length stays the same and letters
// stored as surrogate pairs are not lowered. iswupper follows the C locale in force, so the set of
// letters that change depends on it.
void UString::ToLower() {
    m_impl->MakeUnique();
    Unicode* units = m_impl->UnitsForWriting();
    const std::size_t n = m_impl->Length();
    for (std::size_t i = 0; i < n; ++i) {
        if (std::iswupper(static_cast<wint_t>(units[i]))) {
            units[i] = static_cast<Unicode>(LowerCaseCodePoint(units[i]));
        }
    }
}

// The flags travel with the pointers, since the ownership bit belongs to the implementation
// object; swapping one without the other could leak an object or delete a borrowed one.
void UString::Swap(UString& other) noexcept {
    UStringImpl* impl = m_impl;
    m_impl = other.m_impl;
    other.m_impl = impl;
    const UInt8 flags = m_flags;
    m_flags = other.m_flags;
    other.m_flags = flags;
}

// Access -----------------------------------------------------------------------------

int UString::GetLength() const noexcept { return static_cast<int>(m_impl->Length()); }

Unicode* UString::GetBuffer() const noexcept { return m_impl->UnitsForWriting(); }

const Unicode* UString::CGetBuffer() const noexcept { return m_impl->Units(); }

UString UString::SubStr(int start, int count) const {
    const int length = GetLength();
    if (start < 0 || start > length) throw std::out_of_range("UString::SubStr: start beyond the end");
    const int left = length - start;
    // Comparing count with left avoids computing start + count, which could overflow. With length
    // 5, SubStr(3, 10) has left = 2 and returns two units; start == length gives an empty string.
    const int n = count < 0 || count > left ? left : count;
    if (start == 0 && n == length) return *this;
    return UString(CGetBuffer() + start, n);
}

int UString::CompareN(const UString& other, int n) const noexcept {
    const std::size_t own = m_impl->Length();
    // Only this string is cut, so "abc" against "abcd" with n = 2 compares two units and returns 2
    // - 4 = -2.
    const std::size_t left = n > 0 && static_cast<std::size_t>(n) < own ? static_cast<std::size_t>(n) : own;
    const std::size_t right = other.m_impl->Length();
    const Unicode* a = CGetBuffer();
    const Unicode* b = other.CGetBuffer();
    const std::size_t common = left < right ? left : right;
    for (std::size_t i = 0; i < common; ++i) {
        // The order is that of units, not of code points: a pair starting with D83D sorts before
        // the single unit FF21, although its code point is higher.
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    const Int64 diff = static_cast<Int64>(left) - static_cast<Int64>(right);
    if (diff > 0x7FFFFFFF) return 0x7FFFFFFF;
    if (diff < -0x7FFFFFFF - 1) return -0x7FFFFFFF - 1;
    return static_cast<int>(diff);
}

bool UString::operator==(const UString& other) const noexcept {
    const std::size_t n = m_impl->Length();
    if (n != other.m_impl->Length()) return false;
    const Unicode* a = CGetBuffer();
    const Unicode* b = other.CGetBuffer();
    return a == b || std::memcmp(a, b, n * sizeof(Unicode)) == 0;
}

// Going through UTF-8 means that a lone low surrogate or a trailing high surrogate throws here,
// while operator== compares such strings unit by unit.
bool UString::EqualsIgnoringLineEnds(const UString& other) const {
    std::string a = ConvertToUtf8();
    std::string b = other.ConvertToUtf8();
    NormalizeLineEnds(a);
    NormalizeLineEnds(b);
    return a == b;
}

UInt32 UString::CodePointIterator::operator*() {
    UInt32 cp = 0;
    std::size_t used = 0;
    Uni::CodePoint_from_UTF16Nat(m_pos, static_cast<std::size_t>(m_end - m_pos), cp, used);
    if (used == 0 && m_pos < m_end) {
        // A high surrogate that ends the string stands for itself, so the
        // walk still moves on.
        cp = *m_pos;
        used = 1;
    }
    m_step = static_cast<UInt32>(used);
    return cp;
}

UString::CodePointIterator& UString::CodePointIterator::operator++() {
    // Without a read since the last step the width is unknown, so it is decoded first. Clearing
    // m_step afterwards makes the next code point get its own width.
    if (m_step == 0) operator*();
    m_pos += m_step;
    m_step = 0;
    return *this;
}

UString::CodePointIterator UString::CodePointBegin() const noexcept {
    // The iterators hold raw pointers into the buffer, so the string must not be edited or
    // destroyed during the walk.
    const Unicode* units = CGetBuffer();
    return CodePointIterator(units, units + m_impl->Length());
}

UString::CodePointIterator UString::CodePointEnd() const noexcept {
    const Unicode* end = CGetBuffer() + m_impl->Length();
    return CodePointIterator(end, end);
}

// Conversions out ------------------------------------------------------------------------

std::string UString::ConvertToUtf8() const {
    std::string out;
    Uni::FromUTF16Native(CGetBuffer(), m_impl->Length(), out);
    return out;
}

int UString::ConvertToUtf8(char* buffer, int size, bool terminate) const {
    if (!buffer) {
        return CheckedCount(UInt64{Uni::CountUTF8BytesFromUTF16Native(CGetBuffer(), m_impl->Length())} + terminate);
    }
    const std::string utf8 = ConvertToUtf8();
    if (terminate) {
        if (size <= 0) return 0;
        // One byte is held back for the terminator: "abc" into size 3 stores "ab" and a zero and
        // returns 3. The cut may fall inside a multi-byte character.
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size) - 1, utf8.size());
        CopyBytes(buffer, utf8.data(), n);
        buffer[n] = 0;
        return static_cast<int>(n + 1);
    }
    const std::size_t room = size > 0 ? static_cast<std::size_t>(size) : 0;
    const std::size_t n = std::min(room, utf8.size());
    CopyBytes(buffer, utf8.data(), n);
    return static_cast<int>(n);
}

StringRef UString::ConvertToUtf8(iStringStream& stream) const {
    stream.Clear();
    const std::size_t n = Uni::CountUTF8BytesFromUTF16Native(CGetBuffer(), m_impl->Length());
    if (n > 0xFFFFFFFFu) throw std::length_error("UString::ConvertToUtf8: too long for a stream");
    char* area = stream.Extend(static_cast<UInt32>(n));
    std::size_t consumed = 0;
    std::size_t written = 0;
    Uni::ConvertUTF16NatToUTF8(CGetBuffer(), m_impl->Length(), area, n, consumed, written);
    return stream.GetStringRef();
}

int UString::ConvertToUtf32(UInt32* buffer, int capacity, bool terminate) const {
    const Unicode* units = CGetBuffer();
    const std::size_t n = m_impl->Length();
    // A null buffer or no capacity gives room 0, so the same loop only counts, and its result fits
    // the filling call exactly.
    const std::size_t room = buffer && capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
    std::size_t produced = 0;
    std::size_t i = 0;
    while (i < n) {
        const UInt32 u = units[i];
        UInt32 cp;
        if (u < 0xD800 || u > 0xDBFF) {
            cp = u;
            i += 1;
        } else if (i + 1 == n) {
            cp = 0x81;
            i += 1;
        } else if (units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // For D83D DE00 this is 0x3D * 0x400 + 0x200 + 0x10000 = 0x1F600.
            cp = (u - 0xD800) * 0x400 + (units[i + 1] - 0xDC00u) + 0x10000;
            i += 2;
        } else {
            cp = 0x81;  // the unit after the high surrogate is lost
            i += 2;
        }
        if (produced < room) buffer[produced] = cp;
        ++produced;
    }
    // The terminator is stored only when a place is left, yet it is counted in the result, so a
    // result above capacity tells the caller that something did not fit.
    if (terminate && produced < room) buffer[produced] = 0;
    return static_cast<int>(produced + (terminate ? 1 : 0));
}

std::basic_string<UInt32> UString::ConvertToUtf32() const {
    const int n = ConvertToUtf32(nullptr, 0, false);
    std::basic_string<UInt32> out(static_cast<std::size_t>(n), 0u);
    ConvertToUtf32(out.data(), n, false);
    return out;
}

std::wstring UString::ConvertToWString() const {
    const std::basic_string<UInt32> cps = ConvertToUtf32();
    std::wstring out(cps.size(), L'\0');
    for (std::size_t i = 0; i < cps.size(); ++i) out[i] = static_cast<wchar_t>(cps[i]);
    return out;
}

// Byte encodings --------------------------------------------------------------------------

int UString::ConvertToPDFText(char* buffer, int size, bool force_utf16) const {
    const Unicode* units = CGetBuffer();
    const std::size_t n = m_impl->Length();
    // One unit without a PDFDocEncoding byte turns the entire string to UTF-16, so the size has to
    // be asked for with the same force_utf16 as the filling call.
    const bool utf16 = force_utf16 || !IsPDFDocEncodable(units, n);
    if (!utf16) {
        if (!buffer) return static_cast<int>(n);
        if (n == 0 || size <= 0) return 0;
        const std::size_t count = std::min(n, static_cast<std::size_t>(size));
        for (std::size_t i = 0; i < count; ++i) buffer[i] = static_cast<char>(PDFDocEncodeUnit(units[i]));
        return static_cast<int>(count);
    }
    if (!buffer) return CheckedCount(2 * UInt64{n} + 2);
    if (size < 2) return 0;
    buffer[0] = static_cast<char>(0xFE);
    buffer[1] = static_cast<char>(0xFF);
    // Rounding down to an even size keeps half units out: size 7 gives limit 6, which holds the
    // mark and two units.
    const std::size_t limit = static_cast<std::size_t>(size) & ~std::size_t{1};
    std::size_t o = 2;
    for (std::size_t i = 0; i < n && o < limit; ++i, o += 2) {
        buffer[o] = static_cast<char>(units[i] >> 8);
        buffer[o + 1] = static_cast<char>(units[i] & 0xFF);
    }
    return static_cast<int>(o);
}

void UString::ConvertToPDFText(FlexVector<char, 128>& out, bool force_utf16) const {
    const int n = ConvertToPDFText(nullptr, 0, force_utf16);
    out.Resize(static_cast<UInt32>(n));
    ConvertToPDFText(out.data(), n, force_utf16);
}

int UString::ConvertToAscii(char* buffer, int size, bool terminate, bool allow_eight_bit) const {
    const Unicode* units = CGetBuffer();
    const std::size_t n = m_impl->Length();
    const UInt32 threshold = allow_eight_bit ? 255 : 127;
    if (!buffer) {
        UInt64 count = n + (terminate ? 1 : 0);
        // n already counts one byte for each unit, so an escape of six bytes adds five.
        for (std::size_t i = 0; i < n; ++i) count += units[i] > threshold ? 5 : 0;
        return CheckedCount(count);
    }
    if (size <= 0) return 0;
    const std::size_t room = static_cast<std::size_t>(size);
    std::size_t o = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const UInt32 u = units[i];
        const std::size_t need = u > threshold ? 6 : 1;
        // An escape is written whole or not at all, and with terminate one byte stays free for the
        // zero. At threshold 127 the unit 00E9 takes six bytes: with the terminator it fits room 7
        // but not room 6.
        if (o + need > room || (terminate && o + need == room)) break;
        if (need == 6) {
            static const char kHex[] = "0123456789ABCDEF";
            buffer[o] = '\\';
            buffer[o + 1] = 'U';
            buffer[o + 2] = kHex[(u >> 12) & 0xF];
            buffer[o + 3] = kHex[(u >> 8) & 0xF];
            buffer[o + 4] = kHex[(u >> 4) & 0xF];
            buffer[o + 5] = kHex[u & 0xF];
        } else {
            buffer[o] = static_cast<char>(u);
        }
        o += need;
    }
    if (terminate) {
        buffer[o] = 0;
        return static_cast<int>(o + 1);
    }
    return static_cast<int>(o);
}

std::string UString::ConvertToAscii(bool allow_eight_bit) const {
    const int n = ConvertToAscii(nullptr, 0, false, allow_eight_bit);
    std::string out(static_cast<std::size_t>(n), '\0');
    if (n) ConvertToAscii(out.data(), n, false, allow_eight_bit);
    return out;
}

std::ostream& operator<<(std::ostream& os, const UString& text) {
    const std::string ascii = text.ConvertToAscii(false);
    return os.write(ascii.data(), static_cast<std::streamsize>(ascii.size()));
}

namespace {

// Writes units as UTF-8 into the stream (an empty run extends it by 0).
void WriteRun(iStringStream& stream, const Unicode* units, std::size_t count) {
    const std::size_t n = Uni::CountUTF8BytesFromUTF16Native(units, count);
    if (n > 0xFFFFFFFFu) throw std::length_error("UString::ConvertToName: too long for a stream");
    char* area = stream.Extend(static_cast<UInt32>(n));
    std::size_t consumed = 0;
    std::size_t written = 0;
    if (count) Uni::ConvertUTF16NatToUTF8(units, count, area, n, consumed, written);
}

// Declared noreturn, so ConvertToName goes on after its checks as if they held; that relies on
// ReportText throwing.
[[noreturn]] void RaiseBadName() {
    Common::ReportText({"!bad_name_encoding", 509, __FILE__, "ConvertToName"}, "UString does not represent a name");
}

}  // namespace

const char* UString::ConvertToName(iStringStream& stream) {
    const std::size_t n = m_impl->Length();
    if (n == 0) {
        stream.Extend(0);
        return stream.GetStringRef().data();
    }
    m_impl->MakeUnique();
    const Unicode* units = CGetBuffer();
    bool has_escape = false;
    for (std::size_t j = 0; j + 1 < n && !has_escape; ++j) has_escape = units[j] == '\\' && units[j + 1] == 'x';
    if (!has_escape) {
        WriteRun(stream, units, n);
        return stream.GetStringRef().data();
    }
    // Units from run_start up to j are plain text that still has to be written. previous tells a
    // real escape from one whose backslash was doubled.
    std::size_t run_start = 0;
    Unicode previous = 0;  // the last unit consumed
    std::size_t j = 0;
    while (j < n) {
        if (!(units[j] == '\\' && j + 1 < n && units[j + 1] == 'x')) {
            previous = units[j];
            ++j;
            continue;
        }
        WriteRun(stream, units + run_start, j - run_start);
        // With two backslashes before x41, the first is in the run just written and the second is
        // dropped by starting the next run at the x, so the output is one backslash and x41.
        if (previous == '\\') {
            // The doubled form: the first backslash went out with the run.
            run_start = j + 1;
            previous = 'x';
            j += 2;
            continue;
        }
        // An escape puts out its byte as it is, not as UTF-8: the digits FF give the single byte
        // FF. A zero value is refused like a bad digit.
        UInt32 value = 0;
        if (j + 3 >= n) RaiseBadName();  // cut off
        const char digits[2] = {static_cast<char>(units[j + 2] & 0xFF), static_cast<char>(units[j + 3] & 0xFF)};
        if (!StringRef(digits, 2u).ToUIntFromHex(value) || value == 0) RaiseBadName();
        *stream.Extend(1) = static_cast<char>(value);
        j += 4;
        run_start = j;
        // The escape's units do not count as plain text, so a backslash that follows an escaped 5C
        // starts a new escape and is not taken as doubled.
        previous = 0;
    }
    WriteRun(stream, units + run_start, n - run_start);
    return stream.GetStringRef().data();
}

// Free functions ----------------------------------------------------------------------------

bool IsWhiteSpace(const UString& text) noexcept {
    const Unicode* units = text.CGetBuffer();
    const int n = text.GetLength();
    for (int i = 0; i < n; ++i) {
        const Unicode u = units[i];
        const bool space = (u >= 0x0001 && u <= 0x0020) || u == 0x00A0 || (u >= 0x2000 && u <= 0x200F) ||
                           (u >= 0x2028 && u <= 0x202F) || (u >= 0x206A && u <= 0x206F);
        if (!space) return false;
    }
    return true;
}

// Works in place: o never passes i, so no unread byte is overwritten. CR CR LF becomes LF LF, as
// the first CR turns into LF, the second is dropped and the LF stays.
void NormalizeLineEnds(std::string& text) {
    std::size_t o = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '\r') {
            if (i + 1 < n && text[i + 1] == '\n') continue;  // CR LF: the LF stays
            text[o++] = '\n';
        } else {
            text[o++] = c;
        }
    }
    text.resize(o);
}

}  // namespace kzr
