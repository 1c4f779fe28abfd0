/*
 * Keeps settings in memory as a linked list of named sections, each holding a list of key and
 * UTF-16 value pairs, and writes two other structures, a markup table and a character output map,
 * into that store. The text, number, flag and copying setters build an allocated string and pass
 * it to vqnPrefsSetIstr, which links it in and takes ownership. The output map holds one optional
 * replacement text per 16-bit code, which vqnOutputMapApply uses to rewrite a character array.
 * Most setters return 0 for success or an engine status.
 */
#include "PageModel/VqnPrefs.h"

#include "PageModel/VqnStatus.h"
#include "PageModel/VqnString.h"
#include "PageModel/VqnUtil.h"
#include "PageModel/ZQCharArray.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kzr::PageModel {

namespace {

// Indexed by markup kind: vqnMarkupToPrefs files table[kind] under the name at the same index, so
// the order here must follow the kinds.
constexpr const char* kMarkupSections[kVqnMarkupKinds] = {
    "BOLD MARKUP",       "ITALIC MARKUP",        "MONO SPACED MARKUP",   "SERIF MARKUP",       "SANS SERIF MARKUP",
    "SUPER SCRIPT MARKUP", "SUB SCRIPT MARKUP",  "HIGHLIGHT",            "COLOUR",             "COLOUR_ID",
    "IS_RAW_CHAR",       "CLASS SPAN",           "FOOTNOTE REFERENCE",   "PARA MARKUP",        "TABLE MARKUP",
    "ROW MARKUP",        "CELL MARKUP",          "STORY MARKUP",         "UNDERLINE MARKUP",   "DECORATION MARKUP",
    "FONT MARKUP",       "FONT SIZE MARKUP",     "DOC MARKUP",           "TEXT RISE MARKUP",   "TEXT SCALE MARKUP",
    "BULLET LIST",       "LIST ITEM",            "CHARSTYLE_DEFS MARKUP", "CHARSTYLE_USE MARKUP", "SEGMENTS MARKUP",
    "GALLEY_DEFS MARKUP", "IS RAW CHAR MARKUP",  "HREF MARKUP",
};

constexpr std::int32_t kCodes = 65536;
constexpr std::uint16_t kPrivateNul = 0xE502;  // stands for code 0 in character arrays

// The name as the section's field holds it.
void CutName(char (&out)[60], const char* name) { vqnStrNCopy(out, name ? name : "", sizeof out - 1); }

// Text of a fixed field that may fill it without a terminator.
template <std::size_t N>
void FieldText(char (&out)[N + 1], const char (&field)[N]) {
    // The field may use all N bytes, so out has one more to hold the terminator.
    std::memcpy(out, field, N);
    out[N] = '\0';
}

void FreeEntries(VqnPrefsEntry* entry) {
    while (entry) {
        // The link is read before the entry that holds it is freed.
        VqnPrefsEntry* next = entry->next;
        std::free(entry->value);
        std::free(entry);
        entry = next;
    }
}

// Sets a value the wrapper made itself: freed unless the store took it.
int SetOwned(VqnPrefs* store, const char* section, const char* key, std::uint16_t* value) {
    // A null value means the conversion or copy before it failed. The fallback status keeps the
    // result nonzero even if that call set none.
    if (!value) return vqnGetError() ? vqnGetError() : kVqnNoMemory;
    const int status = vqnPrefsSetIstr(store, section, key, value);
    if (status) std::free(value);
    return status;
}

}  // namespace

VqnPrefs* vqnPrefsCreate() {
    auto* store = static_cast<VqnPrefs*>(vqnMalloc(sizeof(VqnPrefs), "Prefs"));
    if (store) store->sections = nullptr;
    return store;
}

// The wanted name is cut just as a stored one is, so an overlong name still finds its section. The
// comparison is case-sensitive.
VqnPrefsSection* vqnPrefsFindSection(const VqnPrefs* store, const char* section) {
    if (!store) return nullptr;
    char name[60];
    CutName(name, section);
    for (VqnPrefsSection* s = store->sections; s; s = s->next)
        if (std::strcmp(s->name, name) == 0) return s;
    return nullptr;
}

// Links value itself, not a copy, so it must come from malloc and must not already be held by the
// store. When an allocation fails the value stays with the caller.
int vqnPrefsSetIstr(VqnPrefs* store, const char* section, const char* key, std::uint16_t* value) {
    if (!store) return 0;
    VqnPrefsSection* s = vqnPrefsFindSection(store, section);
    // The section is made before key and value are checked, so a call with a null key just creates
    // it. It also stays, empty, if the entry's allocation fails afterwards.
    if (!s) {
        s = static_cast<VqnPrefsSection*>(vqnMalloc(sizeof(VqnPrefsSection), "Prefs Section"));
        if (!s) return kVqnNoMemory;
        std::memset(s, 0, sizeof *s);
        CutName(s->name, section);
        s->next = store->sections;
        store->sections = s;
    }
    if (!key || !value) return 0;

    char cut[32];
    // Keys are cut to the field's size before any comparison, so two keys that differ only after
    // 31 characters count as the same key.
    vqnStrNCopy(cut, key, sizeof cut - 1);
    // Allocated before the old entry is removed, so running out of memory leaves the previous
    // value in place.
    auto* entry = static_cast<VqnPrefsEntry*>(vqnMalloc(sizeof(VqnPrefsEntry), "Prefs Section Entry"));
    if (!entry) return kVqnNoMemory;
    std::memset(entry, 0, sizeof *entry);
    std::memcpy(entry->key, cut, sizeof cut);
    entry->value = value;

    // This one section may hold the same key several times; vqnPrefsGetIstr then returns the
    // earliest entry.
    const bool keepRepeats = std::strcmp(s->name, kVqnPrefsFilterSection) == 0;
    VqnPrefsEntry** link = &s->first;
    // Walking by the address of the link removes the first entry like any other. After a removal
    // link stays put, as it already leads to the next entry. The loop ends at the tail, where the
    // new entry goes: setting B in A, B, C gives A, C, B.
    while (*link) {
        VqnPrefsEntry* at = *link;
        if (!keepRepeats && vqnStrCaseCmp(at->key, cut) == 0) {
            *link = at->next;
            std::free(at->value);
            std::free(at);
            continue;
        }
        link = &at->next;
    }
    *link = entry;
    return 0;
}

int vqnPrefsSetText(VqnPrefs* store, const char* section, const char* key, const char* utf8) {
    if (!utf8) return 0;
    if (!key) return vqnPrefsSetIstr(store, section, nullptr, nullptr);
    return SetOwned(store, section, key, utf8toistrAlloc(utf8));
}

int vqnPrefsSetInt(VqnPrefs* store, const char* section, const char* key, std::int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return vqnPrefsSetText(store, section, key, text);
}

int vqnPrefsSetBool(VqnPrefs* store, const char* section, const char* key, int flag) {
    return vqnPrefsSetText(store, section, key, flag ? "true" : "false");
}

int vqnPrefsCopyIstr(VqnPrefs* store, const char* section, const char* key, const std::uint16_t* value) {
    if (!value || !key) return 0;
    return SetOwned(store, section, key, istrdup(value));
}

// The result still belongs to the store and is valid until its key is set again or the store is
// freed. The match is case-sensitive, so read a key with the spelling last stored.
const std::uint16_t* vqnPrefsGetIstr(const VqnPrefs* store, const char* section, const char* key) {
    const VqnPrefsSection* s = vqnPrefsFindSection(store, section);
    if (!s || !key) return nullptr;
    char cut[32];
    vqnStrNCopy(cut, key, sizeof cut - 1);
    for (const VqnPrefsEntry* e = s->first; e; e = e->next)
        if (std::strcmp(e->key, cut) == 0) return e->value;
    return nullptr;
}

void vqnPrefsFree(VqnPrefs* store) {
    if (!store) return;
    VqnPrefsSection* s = store->sections;
    while (s) {
        VqnPrefsSection* next = s->next;
        FreeEntries(s->first);
        std::free(s);
        s = next;
    }
    std::free(store);
}

const char* vqnMarkupSectionName(int kind) {
    return kind >= 0 && kind < kVqnMarkupKinds ? kMarkupSections[kind] : nullptr;
}

// Stops at the first failure, leaving what was already stored. A null start or end adds no entry,
// but the nesting level is written for each kind.
int vqnMarkupToPrefs(const VqnMarkupEntry* table, VqnPrefs* store) {
    if (!table || !store) return 0;
    for (int kind = 0; kind < kVqnMarkupKinds; ++kind) {
        const char* section = kMarkupSections[kind];
        const VqnMarkupEntry& entry = table[kind];
        if (int status = vqnPrefsCopyIstr(store, section, "Start", entry.start)) return status;
        if (int status = vqnPrefsCopyIstr(store, section, "End", entry.end)) return status;
        if (int status = vqnPrefsSetInt(store, section, "Nesting Level", entry.nesting)) return status;
    }
    return 0;
}

// Frees the strings but not the entry, which may be an element of a table. Nulling the pointers
// makes a second clear harmless.
void vqnMarkupEntryClear(VqnMarkupEntry* entry) {
    if (!entry) return;
    std::free(entry->text);
    std::free(entry->start);
    std::free(entry->end);
    std::free(entry->extra);
    entry->text = nullptr;
    entry->start = nullptr;
    entry->end = nullptr;
    entry->extra = nullptr;
}

void vqnMarkupFree(VqnMarkupEntry* table, int count) {
    if (!table) return;
    for (int k = 0; k < count; ++k) vqnMarkupEntryClear(&table[k]);
    std::free(table);
}

// Zeroing matters: a null slot in texts means the code has no replacement.
VqnOutputMap* vqnOutputMapCreate() {
    auto* map = static_cast<VqnOutputMap*>(vqnMalloc(sizeof(VqnOutputMap), "VqnOutputMap"));
    if (map) std::memset(map, 0, sizeof *map);
    return map;
}

int vqnOutputMapToPrefs(const VqnOutputMap* map, VqnPrefs* store) {
    if (!map || !store) return 0;
    static constexpr const char* kSection = "CHAR MAP";
    for (std::int32_t code = 0; code < kCodes; ++code) {
        if (!map->texts[code]) continue;
        char key[16];
        // Code 65, if alphanumeric, gets the key 'A' with its quotes; code 10 gets the octal key
        // 012.
        if (vqnIsAlnum(code))
            std::snprintf(key, sizeof key, "'%c'", static_cast<char>(code & 0xFF));
        else
            std::snprintf(key, sizeof key, "%03o", static_cast<unsigned>(code));
        if (int status = vqnPrefsCopyIstr(store, kSection, key, map->texts[code])) return status;
    }
    char start[21], end[21];
    FieldText(start, map->escapeStart);
    FieldText(end, map->escapeEnd);
    char encoding[sizeof map->encoding + 1];
    FieldText(encoding, map->encoding);
    const struct {
        const char* key;
        const char* text;
    } settings[] = {
        {"Dbl Byte Esc Start", start},
        {"Dbl Byte Esc End", end},
        {"Dbl Byte Format", (map->flags & kVqnOutputMapDecimal) ? "dec" : "hex"},
        {"UTF-8 Output", (map->flags & kVqnOutputMapUtf8) ? "true" : "false"},
        {"Encoding", encoding},
    };
    for (const auto& setting : settings)
        if (int status = vqnPrefsSetText(store, kSection, setting.key, setting.text)) return status;
    return 0;
}

void vqnOutputMapFree(VqnOutputMap* map) {
    if (map) {
        for (std::uint16_t* text : map->texts) std::free(text);
        std::free(map);
    }
    vqnCloseEncoding();
}

// Searches upwards, so the lowest code wins when several share a text.
std::int32_t vqnOutputMapFind(const VqnOutputMap* map, const std::uint16_t* text) {
    if (!map || !text) return -1;
    for (std::int32_t code = 0; code < kCodes; ++code)
        if (map->texts[code] && istrcmp(map->texts[code], text) == 0) return code;
    return -1;
}

std::int32_t vqnOutputMapGet(const VqnOutputMap* map, std::int32_t code, std::uint16_t* buffer,
                             std::int32_t capacity) {
    // Only a code out of range sets an error; an unmapped one returns the same -1 without it.
    if (code < 0 || code >= kCodes) {
        VQN_SET_ERROR(kVqnOutOfRange, "Character code '%d'", code);
        return -1;
    }
    if (!map || !map->texts[code]) return -1;
    if (capacity <= 0 || !buffer) return buffer ? static_cast<std::int32_t>(istrlen(buffer)) : 0;
    const std::uint16_t* text = map->texts[code];
    std::int32_t length = 0;
    // One unit is kept for the terminator: with capacity 4, a text of five units is cut to three
    // and 3 is returned.
    while (length < capacity - 1 && text[length]) {
        buffer[length] = text[length];
        ++length;
    }
    buffer[length] = 0;
    return length;
}

// Output must not share storage with input, since a replacement longer than one unit would
// overwrite entries not yet read. On failure output->count keeps its old value, though entries may
// have been written.
int vqnOutputMapApply(const VqnOutputMap* map, ZQCharArray* output, const ZQCharArray* input,
                      VqnOutputMapFallback fallback, void* data) {
    if (!output || !input) return 0;
    const std::uint64_t inputCount = input->count < input->capacity ? input->count : input->capacity;
    const ZQCharEntry* in = zqCharEntries(input);
    ZQCharEntry* out = zqCharEntries(output);
    std::uint64_t written = 0;
    for (std::uint64_t k = 0; k < inputCount; ++k) {
        const ZQCharEntry& entry = in[k];
        const std::uint16_t lookup = entry.code == kPrivateNul ? 0 : entry.code;
        const std::uint16_t* replacement = map ? map->texts[lookup] : nullptr;
        if (written >= output->capacity) {
            VQN_SET_ERROR(kVqnBufferTooSmall, "Output mapping ran out of space");
            return 1;
        }
        std::uint16_t* owned = nullptr;
        // Text from the fallback is freed here, so it must be a malloc allocation of its own.
        if (!replacement && fallback) replacement = owned = fallback(entry.code, data);
        if (!replacement) {
            // With a fallback that returns null the character is kept unchanged; with no fallback
            // at all it is dropped.
            if (fallback) out[written++] = entry;
            continue;
        }
        const std::uint16_t* unit = replacement;
        // Each unit copies the whole source entry and then changes its code, so the other fields
        // carry over. An empty replacement writes nothing and so deletes the character.
        for (; *unit && written < output->capacity; ++unit) {
            out[written] = entry;
            out[written].code = *unit;
            ++written;
        }
        // Read before the free, because unit may point into owned. With one place left and a
        // three-unit replacement, one unit is written and cut is true.
        const bool cut = *unit != 0;
        std::free(owned);
        // A replacement that does not fit is reported like a full output,
        // not passed off as a whole mapping.
        if (cut) {
            VQN_SET_ERROR(kVqnBufferTooSmall, "Output mapping ran out of space");
            return 1;
        }
    }
    output->count = written;
    return 0;
}

}  // namespace kzr::PageModel
