#pragma once
// The text export's settings: a preference store of named sections holding
// key/value pairs with 16-bit values, the markup table (start and end texts
// and nesting of 33 kinds of markup) and the output character map (what
// replaces each 16-bit code on output). The store lives in memory only.
// Every value handed to the store becomes the store's, also when the call
// stores nothing. Keys and section names are cut to what their fields hold.

#include <cstdint>

namespace kzr::PageModel {

struct ZQCharArray;

struct VqnPrefsEntry {
    char key[32];
    std::uint16_t* value;
    VqnPrefsEntry* next;
};

struct VqnPrefsSection {
    char name[60];
    VqnPrefsEntry* first;
    VqnPrefsSection* next;
};

struct VqnPrefs {
    // Newest first.
    VqnPrefsSection* sections;
};

// A section of this name keeps keys that differ only in case, and repeats.
constexpr const char* kVqnPrefsFilterSection = "FILTER:";

VqnPrefs* vqnPrefsCreate();
// Finds or makes the section; without a key or a value nothing more. A key
// already in an ordinary section (ignoring case) is replaced, and the new
// entry goes at the end. 4 when memory runs out, else 0.
int vqnPrefsSetIstr(VqnPrefs* store, const char* section, const char* key, std::uint16_t* value);
int vqnPrefsSetText(VqnPrefs* store, const char* section, const char* key, const char* utf8);
int vqnPrefsSetInt(VqnPrefs* store, const char* section, const char* key, std::int32_t value);
int vqnPrefsSetBool(VqnPrefs* store, const char* section, const char* key, int flag);
int vqnPrefsCopyIstr(VqnPrefs* store, const char* section, const char* key, const std::uint16_t* value);
VqnPrefsSection* vqnPrefsFindSection(const VqnPrefs* store, const char* section);
// The first value under the key (exact), or null.
const std::uint16_t* vqnPrefsGetIstr(const VqnPrefs* store, const char* section, const char* key);
void vqnPrefsFree(VqnPrefs* store);

// --- Markup table ---------------------------------------------------------
struct VqnMarkupEntry {
    std::uint64_t reserved;
    void* text;  // this and `extra` are their owners' business
    std::uint16_t* start;
    std::uint16_t* end;
    void* extra;
    std::int32_t number;
    std::int32_t nesting;
    std::uint64_t reserved2;
};

constexpr int kVqnMarkupKinds = 33;
// The section of a markup kind ("BOLD MARKUP" ...), null outside 0 to 32.
const char* vqnMarkupSectionName(int kind);
// Start, End and Nesting Level of each kind into the section of its name.
int vqnMarkupToPrefs(const VqnMarkupEntry* table, VqnPrefs* store);
void vqnMarkupEntryClear(VqnMarkupEntry* entry);
void vqnMarkupFree(VqnMarkupEntry* table, int count);

// --- Output character map ---------------------------------------------------
enum : std::uint8_t {
    kVqnOutputMapDecimal = 0x08,  // double-byte codes in decimal, else hexadecimal
    kVqnOutputMapUtf8 = 0x10,
};

struct VqnOutputMap {
    std::uint16_t* texts[65536];
    std::uint64_t reserved;
    char escapeStart[20];
    char escapeEnd[20];
    std::uint8_t flags;
    char encoding[64];
};

// A zero-filled map (no replacements).
VqnOutputMap* vqnOutputMapCreate();
int vqnOutputMapToPrefs(const VqnOutputMap* map, VqnPrefs* store);
// Frees the map and its texts and closes the process-wide code-page converter.
void vqnOutputMapFree(VqnOutputMap* map);
// The first code mapped to exactly this text, or -1.
std::int32_t vqnOutputMapFind(const VqnOutputMap* map, const std::uint16_t* text);
// Copies the replacement (cut to capacity - 1 units) and returns its copied
// length; -1 without one (and status 19 for a code outside 16 bits). With
// capacity 0 the length of the buffer's current text.
std::int32_t vqnOutputMapGet(const VqnOutputMap* map, std::int32_t code, std::uint16_t* buffer,
                             std::int32_t capacity);
// An allocated replacement for a code the map has none for, or null.
using VqnOutputMapFallback = std::uint16_t* (*)(std::uint16_t code, void* data);
// Maps the input's characters into the output, one entry per replacement
// unit; 1 (status 1) when the output fills up, else 0.
int vqnOutputMapApply(const VqnOutputMap* map, ZQCharArray* output, const ZQCharArray* input,
                      VqnOutputMapFallback fallback, void* data);

}  // namespace kzr::PageModel
