// Fuzz target for the page-model engine's text helpers: UTF-8 to and from
// 16-bit text, byte text (with and without byte-order marks) to 16-bit text
// and back, wildcard matching with captures, and space stripping.
// Input: an option byte, then the text, a 0xFF byte, and the pattern.
// Contract: returns normally; no sanitizer report; time bounded by text
// length times pattern length (the input is capped at 8 KiB).
// Traps when a decoded text does not encode and decode back to itself, when
// a match or capture lies outside the text, when a match with captures
// differs from the match without them for a pattern without marks, or when
// stripping spaces grows the text or leaves a space in text it changed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PageModel/VqnString.h"
#include "PageModel/VqnUtil.h"

using namespace kzr::PageModel;

namespace {

// A terminated copy in a block of exactly its size, so a read past the
// terminator is a sanitizer report.
char* ExactCopy(const std::string& s) {
    char* copy = static_cast<char*>(std::malloc(s.size() + 1));
    std::memcpy(copy, s.data(), s.size());
    copy[s.size()] = '\0';
    return copy;
}

bool Within(const std::uint16_t* p, const std::uint16_t* begin, const std::uint16_t* end) {
    return p && p >= begin && p <= end;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 8192) return 0;
    const std::uint8_t options = data[0];
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t split = rest.find('\xFF');
    const std::string textBytes = rest.substr(0, split);
    const std::string patternBytes = split == std::string::npos ? std::string("*") : rest.substr(split + 1);

    // UTF-8 decoding of text that may be cut anywhere.
    char* text = ExactCopy(textBytes);
    std::uint16_t* units = utf8toistrAlloc(text);
    if (!units || istrlen(units) > std::strlen(text)) __builtin_trap();
    char* utf8 = istrtoUTF8Alloc(units);
    std::uint16_t* again = utf8toistrAlloc(utf8);
    if (!again || istrcmp(units, again) != 0) __builtin_trap();
    wchar_t* wide = utf8towcharAlloc(text);
    if (!wide) __builtin_trap();
    for (std::size_t i = 0; units[i] || wide[i]; ++i)
        if (static_cast<std::uint32_t>(wide[i]) != units[i]) __builtin_trap();
    char* wideUtf8 = wchartoUTF8Alloc(wide);
    if (!wideUtf8 || std::strcmp(wideUtf8, utf8) != 0) __builtin_trap();
    std::free(wideUtf8);
    std::free(wide);

    // Byte text with its length: 16-bit forms hold zero bytes.
    std::vector<std::uint16_t> fromBytes(textBytes.size() + 1);
    const std::size_t n = istrFromC(fromBytes.data(), fromBytes.size(), textBytes.data(), textBytes.size());
    if (n > textBytes.size()) __builtin_trap();
    std::uint16_t* dup = istrdupc(textBytes.data(), textBytes.size());
    if (!dup || istrcmp(dup, fromBytes.data()) != 0) __builtin_trap();
    const std::size_t outSize = options & 0x3F;
    std::vector<char> out(outSize + 1, '\x7F');
    istrtoc(out.data(), outSize, dup);
    if (outSize && std::strlen(out.data()) >= outSize) __builtin_trap();
    if (out[outSize] != '\x7F') __builtin_trap();
    istrPrintable(dup);
    std::free(dup);

    // Wildcards over the decoded text.
    char* pattern = ExactCopy(patternBytes);
    std::uint16_t* wildPattern = (options & 0x40) ? utf8toistrAlloc(pattern) : istrdupc(pattern);
    if (!wildPattern) __builtin_trap();
    const int ignoreCase = options >> 7;
    const std::uint16_t* begin = units;
    const std::uint16_t* end = units + istrlen(units);
    const std::uint16_t* captureStart = nullptr;
    const std::uint16_t* captureEnd = nullptr;
    const std::uint16_t* withCaptures = vqnWildMatch(units, wildPattern, &captureStart, &captureEnd, ignoreCase);
    const std::uint16_t* plain = vqnWildMatch(units, wildPattern, nullptr, nullptr, ignoreCase);
    if (withCaptures) {
        if (!Within(withCaptures, begin, end) || !Within(captureStart, begin, end) || !Within(captureEnd, begin, end))
            __builtin_trap();
    } else if (captureStart || captureEnd) {
        __builtin_trap();
    }
    if (plain && !Within(plain, begin, end)) __builtin_trap();
    if (!istrchr(wildPattern, '[') && !istrchr(wildPattern, ']') && plain != withCaptures) __builtin_trap();
    vqnWildMatchAll(units, wildPattern, ignoreCase);

    // Stripping works in place and never grows the text.
    const std::size_t before = std::strlen(text);
    std::string original(text);
    vqnStripSpaces(text);
    if (std::strlen(text) > before) __builtin_trap();
    if (original != text && std::strchr(text, ' ')) __builtin_trap();
    vqnStripToAlnum(pattern);

    std::free(wildPattern);
    std::free(pattern);
    std::free(again);
    std::free(utf8);
    std::free(units);
    std::free(text);
    return 0;
}
