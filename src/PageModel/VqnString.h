#pragma once
// The engine's 16-bit strings (istr: UTF-16 code units ending with a 0 unit;
// surrogate pairs stay two units), their conversions from and to byte text
// and UTF-8, the engine's character classes, the ligature and symbol table,
// the printable form of istr text for messages, and code-page conversion
// through ICU with an escape for characters a code page cannot hold.
//
// Every output buffer comes with its size (in units for istr buffers, in
// bytes for byte buffers, terminator included); output that does not fit is
// cut and terminated. Byte input is untrusted: nothing here reads past the
// given length or the terminator. Allocation goes through vqnMalloc and is
// released with free. The conversion settings, the converter, its buffer and
// the display scratch area are process-wide and unguarded.

#include <cstddef>
#include <cstdint>

namespace kzr::PageModel {

// --- istr basics ---------------------------------------------------------
// Units before the terminator; 0 for null.
std::size_t istrlen(const std::uint16_t* s);
// 1 when either is null, else the difference of the first differing units.
int istrcmp(const std::uint16_t* a, const std::uint16_t* b);
int istrncmp(const std::uint16_t* a, const std::uint16_t* b, std::size_t n);
// The first unit equal to the byte value c (below 256), or null.
const std::uint16_t* istrchr(const std::uint16_t* s, int c);
std::uint16_t* istrchr(std::uint16_t* s, int c);
// The first occurrence of t in s; null for an empty or null t.
const std::uint16_t* istrstr(const std::uint16_t* s, const std::uint16_t* t);
std::uint16_t* istrstr(std::uint16_t* s, const std::uint16_t* t);
// Copies src into dst (dstSize units with the terminator) and returns the
// units copied without the terminator. A copy that does not fit is cut,
// terminated, and recorded as status 1 ("istrcpy").
std::size_t istrcpy(std::uint16_t* dst, std::size_t dstSize, const std::uint16_t* src);
// At most n units; terminated when fewer than n were copied.
std::size_t istrncpy(std::uint16_t* dst, const std::uint16_t* src, std::size_t n);
// Replaces every unit equal to from by to; returns the count.
int istrReplaceChar(std::uint16_t* s, std::uint16_t from, std::uint16_t to);
// New copy (tag "istrdup"); null for null or on allocation failure.
std::uint16_t* istrdup(const std::uint16_t* s);
// strlen that gives 0 for null.
std::size_t vqnStrLen(const char* text);

// --- Byte text -----------------------------------------------------------
// Converts length bytes into dst (dstSize units with the terminator) and
// returns the units written before the terminator. Bytes starting FE FF are
// big-endian 16-bit pairs after those two bytes, FF FE little-endian pairs
// (an odd last byte is dropped); other text is widened byte by byte (0xE9
// becomes U+00E9). The length is needed because 16-bit text holds zero bytes.
std::size_t istrFromC(std::uint16_t* dst, std::size_t dstSize, const char* bytes, std::size_t length);
// The same for terminated byte text (the length is its strlen).
std::size_t istrFromC(std::uint16_t* dst, std::size_t dstSize, const char* text);
// The same conversions into a new istr (tag "istrdupc"); null for null, and
// on allocation failure with status 4 "istrFromC".
std::uint16_t* istrdupc(const char* text);
std::uint16_t* istrdupc(const char* bytes, std::size_t length);
// Writes s as bytes into dst (size bytes with the terminator): units below 256
// as one byte, others as the escape text (start, 4 hexadecimal digits or the
// decimal value, end). An escape that does not fit ends the output with status
// 1 "istrtoc" and gives 1; plain bytes stop silently when dst is full. 0 else.
int istrtoc(char* dst, std::size_t size, const std::uint16_t* s);

// --- UTF-8 ---------------------------------------------------------------
// Units below 0x80 as 1 byte, below 0x800 as 2, others (lone surrogates too)
// as 3 (tag "istrtoUTF8Alloc"). Null for null or on allocation failure.
char* istrtoUTF8Alloc(const std::uint16_t* s);
// The same for a terminated array of 32-bit values (their low 16 bits).
// The buffer form stops before a character that does not fit.
void wchartoUTF8(char* dst, std::size_t size, const wchar_t* w);
char* wchartoUTF8Alloc(const wchar_t* w);
// UTF-8 without validation and without the 4-byte form: a lead byte below
// 0xC0 is a unit of its own value, below 0xE0 it starts 2 bytes, else 3. A
// sequence cut by the terminator is no sequence: its lead byte is a unit of
// its own value and reading goes on with the next byte (tag "utf8toistrAlloc").
std::uint16_t* utf8toistrAlloc(const char* text);
wchar_t* utf8towcharAlloc(const char* text);

// s for messages, in the display scratch area of the base-library record:
// units 32 to 126 as themselves, U+E500 left out, others as "<%04x>"; at most
// 2,000 characters. Valid until the next call.
const char* istrPrintable(const std::uint16_t* s);

// --- Character classes (code points) -------------------------------------
int vqnIsSpace(std::int32_t c);
int vqnIsAlpha(std::int32_t c);
int vqnIsDigit(std::int32_t c);
int vqnIsAlnum(std::int32_t c);
std::int32_t vqnToLower(std::int32_t c);
int vqnIsRightToLeft(std::int32_t c);
// 0 Latin, Greek and Cyrillic; 1 other scripts and East-Asian punctuation;
// 2 Common, Inherited, surrogates, values above U+10FFFF and ICU failures.
int vqnScriptClass(std::int32_t c);
// 0 when the UTF-8 text holds a character of class 1, else 1.
int vqnIsWesternText(const char* text);
// The expansion of a ligature or symbol code, or null.
const char* vqnLigatureText(std::uint32_t code);

// --- Code pages ----------------------------------------------------------
enum : std::uint32_t {
    kVqnCharDecimalEscapes = 8,
    kVqnCharUtf8Output = 16,
};

struct VqnCharSettings {
    std::uint32_t flags;
    char escapeStart[20];
    std::uint64_t startWord;
    char escapeEnd[24];
    std::uint64_t endWord;
};

const VqnCharSettings& vqnGetCharSettings();
// The escape texts (cut to 19 and 23 bytes) and the decimal flag; nothing in
// the engine calls it, the defaults are empty texts and hexadecimal.
void vqnSetEscapeTexts(const char* start, const char* end, bool decimal);

// Selects the code page for vqnConvertToIstr and vqnConvertFromIstr; an empty
// or null name closes the converter and succeeds. Status 3 for a name ICU
// does not know (but "UTF8", which selects UTF-8 output), 4 when the buffer
// cannot be allocated, 32 when the escape callback cannot be installed.
int vqnSetEncoding(const char* name);
void vqnCloseEncoding();
// Bytes of the selected code page to 16-bit text in the shared conversion
// buffer (at most 65,535 units, terminated), or null when nothing came out.
// Valid until the next call.
const std::uint16_t* vqnConvertToIstr(const char* bytes, std::size_t length);
// 16-bit text to the selected code page, characters it cannot hold written
// as their escapes; returns the bytes written (terminated within dstSize), or
// -1 without a converter or when dst is too small.
std::int64_t vqnConvertFromIstr(char* dst, std::size_t dstSize, const std::uint16_t* s, std::size_t length);

}  // namespace kzr::PageModel
