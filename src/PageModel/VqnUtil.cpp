/*
 * Matches wildcard patterns, sorts records, compares and copies byte strings, strips UTF-8 text
 * and frees shared record shapes. A wildcard match fills a Matcher, and Match cuts the pattern at
 * its stars, handing each stretch between them to MatchRun while the marks collect in the Matcher.
 * The name lookup converts both sides to 16-bit units and asks for a whole-text match, entry by
 * entry. The two strip functions share one decode, filter and encode path. The only state kept
 * between calls is the empty attribute list, which is recognised by its address and never freed.
 */
#include "PageModel/VqnUtil.h"

#include "PageModel/VqnStatus.h"
#include "PageModel/VqnString.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace kzr::PageModel {

namespace {

// --- Wildcards -----------------------------------------------------------

bool IsLineEnd(std::uint16_t unit) { return unit == '\n' || unit == '\r'; }

enum class UnitKind { End, Any, Star, MarkStart, MarkEnd, Literal };

struct PatternUnit {
    UnitKind kind;
    std::uint16_t literal;
    std::size_t next;  // index of the unit after this one
};

// The marks flag is set only when both capture outputs were given; otherwise brackets are
// literals. Attempts that fail may still move start and end, so both are meaningful only after
// Match succeeds.
struct Matcher {
    const std::uint16_t* pattern;
    bool marks;
    bool ignoreCase;
    const std::uint16_t* start;
    const std::uint16_t* end;
};

// Decodes one unit and leaves it to the caller to go on from next. For End, next is the index of
// the terminator, so reading there gives End again. The pattern \*a yields a literal star with
// next 2, then a literal a with next 3.
PatternUnit ReadUnit(const Matcher& m, std::size_t at) {
    const std::uint16_t unit = m.pattern[at];
    switch (unit) {
    case 0: return {UnitKind::End, 0, at};
    case '?': return {UnitKind::Any, 0, at + 1};
    case '*': return {UnitKind::Star, 0, at + 1};
    case '^': return {UnitKind::Literal, '\n', at + 1};
    case '$': return {UnitKind::Literal, '\r', at + 1};
    case '\\':
        // A backslash at the very end escapes nothing.
        if (!m.pattern[at + 1]) return {UnitKind::End, 0, at + 1};
        return {UnitKind::Literal, m.pattern[at + 1], at + 2};
    case '[':
        if (m.marks) return {UnitKind::MarkStart, 0, at + 1};
        break;
    case ']':
        if (m.marks) return {UnitKind::MarkEnd, 0, at + 1};
        break;
    default: break;
    }
    return {UnitKind::Literal, unit, at + 1};
}

bool SameUnit(const Matcher& m, std::uint16_t textUnit, std::uint16_t literal) {
    if (textUnit == literal) return true;
    return m.ignoreCase && vqnToLower(textUnit) == vqnToLower(literal);
}

void SetMark(Matcher& m, UnitKind kind, const std::uint16_t* at) {
    if (kind == UnitKind::MarkStart)
        m.start = at;
    else
        m.end = at;
}

// The outcome of matching the units of one run of the pattern, up to its next
// star or its end. Star runs stop with the text at the star; the pattern end
// stops after any line ends that follow in the text.
struct RunResult {
    enum { Fail, AtStar, AtEnd } how;
    const std::uint16_t* text;
    std::size_t star;  // pattern index of the star
};

// Walks pattern and text together and never goes back, which works because no star lies inside a
// run. A line end in the text is stepped over only after it failed to match: the pattern a^b
// consumes a line feed between a and b through its literal, while the pattern ab matches the same
// text by skipping it.
RunResult MatchRun(Matcher& m, const std::uint16_t* t, std::size_t at) {
    for (;;) {
        const PatternUnit u = ReadUnit(m, at);
        switch (u.kind) {
        case UnitKind::MarkStart:
        case UnitKind::MarkEnd:
            SetMark(m, u.kind, t);
            at = u.next;
            continue;
        case UnitKind::End:
            while (IsLineEnd(*t)) ++t;
            return {RunResult::AtEnd, t, 0};
        case UnitKind::Star: return {RunResult::AtStar, t, at};
        default: break;
        }
        if (!*t) return {RunResult::Fail, t, 0};
        if (u.kind == UnitKind::Any || SameUnit(m, *t, u.literal)) {
            ++t;
            at = u.next;
        } else if (IsLineEnd(*t)) {
            ++t;  // the pattern stays
        } else {
            return {RunResult::Fail, t, 0};
        }
    }
}

bool HasStarFrom(const Matcher& m, std::size_t at) {
    for (PatternUnit u = ReadUnit(m, at); u.kind != UnitKind::End; u = ReadUnit(m, u.next))
        if (u.kind == UnitKind::Star) return true;
    return false;
}

const std::uint16_t* UnitEnd(const std::uint16_t* t) {
    while (*t) ++t;
    return t;
}

// The star takes the first occurrence of the unit after it from which the
// rest of the pattern matches the whole text. Matching a run is monotone in
// where it starts (a later start never ends earlier), so when a later star
// exists the first occurrence from which the run reaches it is the one the
// whole match uses, and no star is ever revisited: the work is bounded by
// text length times pattern length.
const std::uint16_t* Match(Matcher& m, const std::uint16_t* text) {
    // The part before the first star is anchored at the start of the text. A pattern without stars
    // may stop before the text ends, as abc does on abcd.
    RunResult run = MatchRun(m, text, 0);
    while (run.how == RunResult::AtStar) {
        // The unit after the star is read straight from the pattern rather than through ReadUnit,
        // because it is compared exactly: in *?x the question mark is searched for as a character.
        std::size_t at = run.star + 1;
        UnitKind mark = UnitKind::End;
        // A mark between the star and its unit has no position until an occurrence is found, so it
        // is remembered here and set on each try.
        if (m.marks && (m.pattern[at] == '[' || m.pattern[at] == ']')) {
            mark = m.pattern[at] == '[' ? UnitKind::MarkStart : UnitKind::MarkEnd;
            ++at;
        }
        const bool escaped = m.pattern[at] == '\\';
        if (escaped) ++at;
        std::uint16_t searched = m.pattern[at];
        if (!searched) {
            const std::uint16_t* end = UnitEnd(run.text);
            if (mark != UnitKind::End) SetMark(m, mark, end);
            return end;
        }
        if (!escaped && searched == '^') searched = '\n';
        if (!escaped && searched == '$') searched = '\r';
        // Without a later star the run must use up the text, so early occurrences can be rejected:
        // for a*b on abcb the first b leaves cb over and the second is accepted. With a later
        // star, reaching it is enough.
        const bool last = !HasStarFrom(m, at + 1);
        RunResult next{RunResult::Fail, nullptr, 0};
        for (const std::uint16_t* q = run.text; *q; ++q) {
            if (*q != searched) continue;
            if (mark != UnitKind::End) SetMark(m, mark, q);
            next = MatchRun(m, q + 1, at + 1);
            if (last ? (next.how == RunResult::AtEnd && !*next.text) : next.how == RunResult::AtStar) break;
            // A run can reach the pattern's end with text left over. Without this reset, a*b on
            // abc would leave AtEnd behind and pass the check after the loop.
            next.how = RunResult::Fail;
        }
        if (next.how == RunResult::Fail) return nullptr;
        run = next;
    }
    return run.how == RunResult::AtEnd ? run.text : nullptr;
}

// --- UTF-8 text rewriting ------------------------------------------------

template <typename Keep>
void StripUtf8(char* text, Keep keep) {
    if (!text || !*text) return;
    std::uint16_t* units = utf8toistrAlloc(text);
    if (!units) return;
    // The decoded text is encoded again and compared before anything changes, since filtering a
    // lossy decoding would damage the characters that stay. A null from any of the conversions
    // also leaves the text as it was.
    char* same = istrtoUTF8Alloc(units);
    const bool isUtf8 = same && std::strcmp(same, text) == 0;
    std::free(same);
    if (isUtf8) {
        std::size_t out = 0;
        for (std::size_t i = 0; units[i]; ++i)
            if (keep(units[i])) units[out++] = units[i];
        units[out] = 0;
        if (char* stripped = istrtoUTF8Alloc(units)) {
            // Never longer than the text: only whole characters were dropped.
            std::memcpy(text, stripped, std::strlen(stripped) + 1);
            std::free(stripped);
        }
    }
    std::free(units);
}

// A string inside the text block is not an allocation of its own, so passing it to free would be
// invalid. The range is half-open: block + size is already outside.
void FreeUnlessInside(char* s, const char* block, std::size_t size) {
    if (!s) return;
    if (block && s >= block && s < block + size) return;
    std::free(s);
}

// The text block goes last, because its address range decides which strings are separate
// allocations. A reference entry leaves tables and text to the entry it refers to, but still frees
// its attributes and any name or value flagged as owned.
void FreeNodeEntry(VqnNodeEntry* entry) {
    const char* block = entry->text;
    const std::size_t size = entry->textSize;
    if (entry->flags & kVqnOwnsName) FreeUnlessInside(entry->name, block, size);
    if (entry->flags & kVqnOwnsValue) FreeUnlessInside(entry->value, block, size);
    vqnAttrListFree(entry->attrs);
    if (!(entry->flags & kVqnNodeReference)) {
        for (std::int32_t i = 0; entry->tables && i < entry->tableCount; ++i) {
            VqnStringTable& table = entry->tables[i];
            for (std::int32_t j = 0; table.strings && j < table.count; ++j)
                FreeUnlessInside(table.strings[j], block, size);
            std::free(table.strings);
        }
        std::free(entry->tables);
        std::free(entry->text);
    }
    std::free(entry);
}

// Holds just the terminator, with no flag bytes behind it, so vqnAttrListFree has to return before
// it looks for flags.
VqnAttr g_emptyAttrList[1] = {{nullptr, nullptr}};

}  // namespace

const std::uint16_t* vqnWildMatch(const std::uint16_t* text, const std::uint16_t* pattern,
                                  const std::uint16_t** captureStart, const std::uint16_t** captureEnd,
                                  int ignoreCase) {
    if (captureStart) *captureStart = nullptr;
    if (captureEnd) *captureEnd = nullptr;
    if (!text || !pattern) return nullptr;
    Matcher m{pattern, captureStart && captureEnd, ignoreCase != 0, text, nullptr};
    const std::uint16_t* result = Match(m, text);
    if (result && m.marks) {
        *captureStart = m.start;
        *captureEnd = m.end ? m.end : result;
    }
    return result;
}

int vqnWildMatchAll(const std::uint16_t* text, const std::uint16_t* pattern, int ignoreCase) {
    const std::uint16_t* end = vqnWildMatch(text, pattern, nullptr, nullptr, ignoreCase);
    return end && !*end ? 1 : 0;
}

void* vqnFindBestMatch(const VqnNamePattern* list, const char* name) {
    if (!list || !name) return nullptr;
    std::uint16_t* wideName = istrdupc(name);
    if (!wideName) return nullptr;
    void* best = nullptr;
    std::size_t bestLength = 0;
    // Kept apart from best and bestLength, because a matching entry may hold a null value and an
    // empty pattern has length 0.
    bool found = false;
    for (const VqnNamePattern* entry = list; entry; entry = entry->next) {
        if (!entry->pattern) continue;
        const std::size_t length = std::strlen(entry->pattern);
        // Length counts the pattern's bytes, wildcards included. For the name abc, ab* with 3
        // bytes beats a* with 2, and a later pattern of 3 bytes is skipped before it is converted.
        if (found && length <= bestLength) continue;
        std::uint16_t* widePattern = istrdupc(entry->pattern);
        if (widePattern && vqnWildMatchAll(wideName, widePattern, 1)) {
            best = entry->value;
            bestLength = length;
            found = true;
        }
        std::free(widePattern);
    }
    std::free(wideName);
    return best;
}

// An insertion sort over shrinking gaps. Elements move as raw bytes, so they must not hold
// pointers into themselves, and equal elements may change their order because wide gaps carry them
// past each other.
void shell_sort(void* base, std::size_t count, std::size_t size, VqnSortCompare compare) {
    if (!base || count < 2 || size == 0 || !compare) return;
    unsigned char stackTemp[128];
    unsigned char* temp = stackTemp;
    if (size > sizeof stackTemp) {
        temp = static_cast<unsigned char*>(vqnMalloc(size, "shell_sort"));
        if (!temp) return;
    }
    auto* bytes = static_cast<unsigned char*>(base);
    std::size_t gap = count;
    while (gap > 1) {
        // For 100 elements the gaps are 45, 20, 9, 4 and 1. The cut at 4 ensures a last pass with
        // gap 1, which makes the result sorted; the formula alone would give 0 for a gap of 2.
        gap = gap <= 4 ? 1 : (5 * gap - 1) / 11;
        for (std::size_t i = gap; i < count; ++i) {
            std::memcpy(temp, bytes + i * size, size);
            std::size_t j = i;
            while (j >= gap && compare(bytes + (j - gap) * size, temp) > 0) {
                std::memcpy(bytes + j * size, bytes + (j - gap) * size, size);
                j -= gap;
            }
            if (j != i) std::memcpy(bytes + j * size, temp, size);
        }
    }
    if (temp != stackTemp) std::free(temp);
}

int vqnStrCaseCmp(const char* a, const char* b) {
    const auto* x = reinterpret_cast<const unsigned char*>(a ? a : "");
    const auto* y = reinterpret_cast<const unsigned char*>(b ? b : "");
    for (;; ++x, ++y) {
        const int lx = vqnToLower(*x);
        const int ly = vqnToLower(*y);
        if (lx != ly || !*x) return lx - ly;
    }
}

int vqnStrNCaseCmp(const char* a, const char* b, std::size_t n) {
    const auto* x = reinterpret_cast<const unsigned char*>(a ? a : "");
    const auto* y = reinterpret_cast<const unsigned char*>(b ? b : "");
    for (std::size_t i = 0; i < n; ++i) {
        if (vqnToLower(x[i]) != vqnToLower(y[i])) return static_cast<int>(x[i]) - static_cast<int>(y[i]);
        if (!x[i]) break;
    }
    return 0;
}

void vqnStrLower(char* text) {
    for (; text && *text; ++text) {
        const std::int32_t lower = vqnToLower(static_cast<unsigned char>(*text));
        if (lower < 256) *text = static_cast<char>(lower);
    }
}

// An empty pattern finds nothing, unlike with strstr. A compare begun near the end of the text
// stops at the text's terminator, which differs from the pattern byte there.
const char* vqnStrCaseStr(const char* text, const char* pattern) {
    if (!text || !pattern || !*pattern) return nullptr;
    const std::size_t length = std::strlen(pattern);
    for (; *text; ++text)
        if (vqnStrNCaseCmp(text, pattern, length) == 0) return text;
    return nullptr;
}

int vqnHexValue(int character) {
    if (character >= '0' && character <= '9') return character - '0';
    if (character >= 'a' && character <= 'f') return character - 'a' + 10;
    if (character >= 'A' && character <= 'F') return character - 'A' + 10;
    return -1;
}

// The limit is 126, so the delete character 127 also gives 0. An empty text gives 1.
int vqnIsAscii(const char* text) {
    if (!text) return 0;
    for (; *text; ++text)
        if (static_cast<unsigned char>(*text) > 126) return 0;
    return 1;
}

std::size_t vqnStrCopy(char* dst, std::size_t dstSize, const char* src) {
    if (!dst || !src || dstSize == 0) return 0;
    std::size_t n = 0;
    // The n + 1 keeps a byte for the terminator: with dstSize 4, hello becomes hel and 3 is
    // returned.
    for (; src[n] && n + 1 < dstSize; ++n) dst[n] = src[n];
    dst[n] = '\0';
    return n;
}

std::size_t vqnStrNCopy(char* dst, const char* src, std::size_t n) {
    if (!dst || !src) return 0;
    std::size_t i = 0;
    for (; i < n && src[i]; ++i) dst[i] = src[i];
    dst[i] = '\0';
    return i;
}

// The result points into the argument and lives only as long as it does. ABCDEF+Serif gives Serif;
// the six characters themselves are not checked, only the plus at index 6.
const char* vqnSkipSubsetTag(const char* fontName) {
    if (!fontName || std::strlen(fontName) <= 6 || fontName[6] != '+') return fontName;
    if (std::strcmp(fontName + 6, "+FPEF") == 0) return fontName;
    return fontName + 7;
}

void vqnStripSpaces(char* text) {
    StripUtf8(text, [](std::uint16_t unit) { return unit != 0x20; });
}

void vqnStripToAlnum(char* text) {
    StripUtf8(text, [](std::uint16_t unit) { return vqnIsAlpha(unit) || vqnIsDigit(unit); });
}

void vqnPtrArrayFree(VqnPtrArray* array) {
    if (!array) return;
    for (std::int32_t i = 0; i < array->count; ++i) std::free(array->blocks[i]);
    std::free(array);
}

void vqnItemTableFree(VqnItemTable* table) {
    if (!table) return;
    for (VqnItemNode* node = table->nodes; node;) {
        VqnItemNode* next = node->next;
        std::free(node);
        node = next;
    }
    // Clamped to the array, so a count of 200 visits 150 slots and a negative one none.
    const std::int32_t count = table->count < 0 ? 0 : table->count > kVqnItemTableSize ? kVqnItemTableSize : table->count;
    for (std::int32_t i = 0; i < count; ++i) {
        VqnItem* item = table->items[i];
        if (!item) continue;
        if (item->release)
            item->release(item->data);
        else if (item->ownsData)
            std::free(item->data);
        std::free(item);
    }
    std::free(table);
}

VqnAttr* vqnEmptyAttrList() { return g_emptyAttrList; }

VqnAttr* vqnAttrListAlloc(std::size_t count) {
    if (count >= (SIZE_MAX / sizeof(VqnAttr)) - 2) return nullptr;
    // The terminator takes a pair and a flag byte too: with 16-byte pairs, count 3 needs 64 + 4 =
    // 68 bytes.
    const std::size_t size = (count + 1) * sizeof(VqnAttr) + count + 1;
    auto* list = static_cast<VqnAttr*>(vqnMalloc(size, "vqnAttrListAlloc"));
    if (list) std::memset(list, 0, size);
    return list;
}

// The flags are found by counting to the first null name, so their address moves while names are
// being filled in; set flags only after the last name. A list allocated for 3 pairs but holding 2
// has its flags right behind the third slot.
std::uint8_t* vqnAttrListFlags(VqnAttr* list) {
    if (!list) return nullptr;
    std::size_t pairs = 0;
    while (list[pairs].name) ++pairs;
    return reinterpret_cast<std::uint8_t*>(list + pairs + 1);
}

void vqnAttrListFree(VqnAttr* list) {
    if (!list || list == g_emptyAttrList) return;
    const std::uint8_t* flags = vqnAttrListFlags(list);
    for (std::size_t i = 0; list[i].name; ++i) {
        if (flags[i] & kVqnOwnsValue) std::free(list[i].value);
        if (flags[i] & kVqnOwnsName) std::free(list[i].name);
    }
    std::free(list);
}

void vqnNodeTreeFree(VqnNodeEntry* tree) {
    // Rotating each left child up turns the tree into a right spine that is
    // freed from the top, so depth never reaches the stack.
    VqnNodeEntry* at = tree;
    while (at) {
        if (VqnNodeEntry* left = at->left) {
            // With A as the left child of B, A moves above B and takes it as right child, while
            // A's former right subtree becomes B's left. Each rotation adds one node to the right
            // spine, so the total work stays linear.
            at->left = left->right;
            left->right = at;
            at = left;
            continue;
        }
        VqnNodeEntry* right = at->right;
        FreeNodeEntry(at);
        at = right;
    }
}

}  // namespace kzr::PageModel
