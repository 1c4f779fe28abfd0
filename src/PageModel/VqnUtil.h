#pragma once
// Small helpers of the engine's base library: wildcard matching of 16-bit
// text with capture marks, the best match over a list of name patterns, a
// Shell sort for fixed-size records, case-insensitive byte-string compares,
// bounded copies, font subset prefixes, the removal of spaces or punctuation
// from UTF-8 text, and the release of a few shared record shapes.
// Outputs take their size; nothing here reads past a terminator.

#include <cstddef>
#include <cstdint>

namespace kzr::PageModel {

// --- Wildcards -----------------------------------------------------------
// '?' one unit, '*' a run (the unit after it, literal after '\', is searched
// exactly and the rest matched from each occurrence until the whole text
// matches), '\' the next unit literal, '^' a line feed, '$' a carriage
// return, '[' and ']' (only with both capture outputs) mark the capture. A
// text line feed or carriage return that does not match is skipped. Returns
// the text position after the match (the end when the whole text matched),
// or null; on no match the captures are null. Without marks the capture runs
// from the start of the text to the end of the match. The match is iterative:
// its time is bounded by text length times pattern length.
const std::uint16_t* vqnWildMatch(const std::uint16_t* text, const std::uint16_t* pattern,
                                  const std::uint16_t** captureStart, const std::uint16_t** captureEnd,
                                  int ignoreCase);
int vqnWildMatchAll(const std::uint16_t* text, const std::uint16_t* pattern, int ignoreCase);

// An entry of a list of name patterns (the pattern is UTF-8 and may hold
// wildcards); the list owns nothing.
struct VqnNamePattern {
    char* pattern;
    void* value;
    VqnNamePattern* next;
};

// The value of the entry whose pattern matches the whole name ignoring case,
// the longest such pattern winning (the first of equal length); null for none.
void* vqnFindBestMatch(const VqnNamePattern* list, const char* name);

// --- Sorting and comparison ----------------------------------------------
using VqnSortCompare = int (*)(const void* a, const void* b);
// In place; with elements over 128 bytes a failed temporary allocation leaves
// the array unsorted (status 4).
void shell_sort(void* base, std::size_t count, std::size_t size, VqnSortCompare compare);

// Bytes lowered through vqnToLower; null reads as an empty text.
int vqnStrCaseCmp(const char* a, const char* b);
// 0 when the first n bytes are equal ignoring case, else the difference of
// the two bytes as they are at the first difference.
int vqnStrNCaseCmp(const char* a, const char* b, std::size_t n);
void vqnStrLower(char* text);
const char* vqnStrCaseStr(const char* text, const char* pattern);

// --- Small utilities -----------------------------------------------------
int vqnHexValue(int character);
int vqnIsAscii(const char* text);
// Copies src into dst (dstSize bytes with the terminator) and returns the
// bytes copied; a copy that does not fit is cut and terminated. 0 and no copy
// for a null argument.
std::size_t vqnStrCopy(char* dst, std::size_t dstSize, const char* src);
// At most n bytes and a terminator (dst holds n + 1 bytes).
std::size_t vqnStrNCopy(char* dst, const char* src, std::size_t n);
// The name after a six-character subset tag and '+', except "XXXXXX+FPEF".
const char* vqnSkipSubsetTag(const char* fontName);
// Remove, in place, every U+0020, or everything but letters and digits, from
// UTF-8 text. Text that is not UTF-8 (its decoding does not encode back to
// the same bytes) stays as it is.
void vqnStripSpaces(char* text);
void vqnStripToAlnum(char* text);

// --- Shared records and their release ------------------------------------
// A 32-bit count and that many owned blocks.
struct VqnPtrArray {
    std::int32_t count;
    void* blocks[1];
};
void vqnPtrArrayFree(VqnPtrArray* array);

struct VqnItem {
    void* data;
    void (*release)(void* data);  // frees the data when set
    std::uint8_t ownsData;        // else data is freed with free when set
};

struct VqnItemNode {
    VqnItemNode* next;
};

constexpr int kVqnItemTableSize = 150;

struct VqnItemTable {
    VqnItem* items[kVqnItemTableSize];
    std::int32_t count;
    VqnItemNode* nodes;
};
void vqnItemTableFree(VqnItemTable* table);

// An attribute list: (name, value) pairs ended by a null name, then one flag
// byte per pair in the same block (0x80 name owned, 0x40 value owned).
struct VqnAttr {
    char* name;
    char* value;
};
enum : std::uint8_t { kVqnOwnsName = 0x80, kVqnOwnsValue = 0x40 };
// The shared empty list, never freed.
VqnAttr* vqnEmptyAttrList();
// A block for count pairs, their terminator and their flags, zero-filled.
VqnAttr* vqnAttrListAlloc(std::size_t count);
std::uint8_t* vqnAttrListFlags(VqnAttr* list);
void vqnAttrListFree(VqnAttr* list);

// A named entry of the server shell's trees.
struct VqnStringTable {
    std::int32_t count;
    char** strings;
};

enum : std::uint32_t { kVqnNodeReference = 0x01 };

struct VqnNodeEntry {
    VqnNodeEntry* left;
    VqnNodeEntry* right;
    std::uint32_t flags;  // kVqnOwnsName, kVqnOwnsValue, kVqnNodeReference
    char* name;
    char* value;
    VqnAttr* attrs;  // always owned
    // Owned unless the entry refers to another one; strings inside text are
    // not freed on their own.
    VqnStringTable* tables;
    std::int32_t tableCount;
    char* text;
    std::size_t textSize;
};
// Frees the whole tree, without recursion.
void vqnNodeTreeFree(VqnNodeEntry* tree);

}  // namespace kzr::PageModel
