/*
 * Reads hyphenation dictionaries written in TeX form and tells, for a word, between which letters
 * it may be divided. A load gathers the text of the pattern and exception blocks in two buffers,
 * \input files included, then parses their words into entries made of letters and gap digits. The
 * patterns are sorted, merged and indexed in that order, as each step relies on the one before. A
 * lookup takes an exception's digits if the whole word has one; otherwise it lays the matching
 * patterns over the word and keeps the largest digit at each gap, where an odd digit permits a
 * break. Entries, letters, digits and index live in the dictionary's chain and go with it.
 */
#include "PageModel/VqnHyphen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "Filters/StdFile.h"
#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnFile.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/VqnString.h"
#include "PageModel/ZQGlobal.h"

namespace kzr::PageModel {

namespace {

// Records the failure and gives its code.
#define VQN_HYPHEN_FAIL(code, ...) (VQN_SET_ERROR((code), __VA_ARGS__), (code))

// The TeX file hyph-en-gb, generated into the build tree from the committed
// src/PageModel/gen/hyph-en-gb.tex.
const char kBuiltInDictionary[] =
#include "VqnHyphEnGb.inc"
    ;

constexpr std::size_t kReadPiece = 2048;
constexpr std::uint64_t kFileBuffer = 65536;

// What the reader gathered: the text of every patterns block and of every
// exceptions block, each piece followed by a space.
struct HyphenSections {
    // Both buffers hold 16-bit units without an end mark, so the parser takes half the byte length
    // as the count of units.
    VqnBuffer* patterns;
    VqnBuffer* exceptions;
    // Bytes read so far from the dictionary and its \input files together. Each file gets what is
    // left of kVqnHyphenMaxTextBytes, so splitting a text over files does not raise the limit.
    std::int64_t textBytes;
    // Counts \input files over the whole load, whatever their depth.
    int includes;
};

// The block that the line reader is in. It carries over from line to line within one file; an
// included file starts again at kNone.
enum class Block { kNone, kPatterns, kExceptions };

// Accent sequences replaced in patterns, tried in this order.
struct Accent {
    const char* sequence;
    std::uint16_t character;
};
constexpr Accent kAccents[] = {
    {"\\`a", 0x00E0},  {"\\^a", 0x00E2},  {"\\c{c}", 0x00E7}, {"\\`e", 0x00E8}, {"\\'e", 0x00E9},
    {"\\^e", 0x00EA},  {"\\\"e", 0x00EB}, {"\\^i", 0x00EE},   {"\\\"i", 0x00EF}, {"\\^o", 0x00F4},
    {"\\oe", 0x0153},  {"\\oeOT", 0x0153}, {"\\`u", 0x00F9},  {"\\^u", 0x00FB}, {"\\\"u", 0x00FC},
    {"\\\"y", 0x00FF}, {"\"a", 0x00E4},   {"\"o", 0x00F6},    {"\"u", 0x00FC},
};

// An apostrophe or a digit does not end a word, but a hyphen does. vqnHyphenateWord and Hyphenate
// share this test and must go on doing so, since Hyphenate cuts out a word that vqnHyphenateWord
// then measures again.
bool IsWordEnd(std::uint16_t c) {
    return c == 0 || c == ' ' || c == '.' || c == ',' || c == ';' || c == ':' || c == '-';
}

// The first occurrence of the ASCII text needle in s[0, length), or -1.
std::int64_t Find(const std::uint16_t* s, std::int64_t length, const char* needle) {
    const auto n = static_cast<std::int64_t>(std::strlen(needle));
    for (std::int64_t i = 0; i + n <= length; ++i) {
        std::int64_t k = 0;
        while (k < n && s[i + k] == static_cast<unsigned char>(needle[k])) ++k;
        if (k == n) return i;
    }
    return -1;
}

bool HasUnit(const std::uint16_t* s, std::int64_t length, std::uint16_t c) {
    return std::find(s, s + length, c) != s + length;
}

// Gives -1 for a unit that is no hex digit, by which ParsePattern tells a ^^ code from plain
// carets.
int HexValue(std::uint16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Appends the bytes of filter to text, at most `room` in all.
int ReadFilter(Filters::Filter& filter, VqnBuffer* text, std::int64_t room) {
    try {
        Filters::FilterReader reader(&filter);
        unsigned char piece[kReadPiece];
        for (;;) {
            const std::uint64_t got = reader.Read(piece, kReadPiece);
            // The test comes before the append, so text never grows past room. The subtraction
            // cannot go below zero for the same reason.
            if (static_cast<std::int64_t>(got) > room - vqnBufferLength(text))
                return VQN_HYPHEN_FAIL(kVqnLimitExceeded, "Hyphenation dictionary larger than %lld bytes",
                            static_cast<long long>(kVqnHyphenMaxTextBytes));
            if (got && vqnBufferAdd(text, piece, got) != 0) return kVqnNoMemory;
            // A piece that is not full marks the end of the data. A text of exactly 2048 bytes
            // takes one more read, which gives 0.
            if (got < kReadPiece) break;
        }
        reader.Commit();
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) return VQN_HYPHEN_FAIL(kVqnNoMemory, "Hyphenation dictionary");
        return VQN_HYPHEN_FAIL(kVqnReadFailed, "Cannot read hyphenation dictionary: %s", e.GetMessage());
    } catch (const std::bad_alloc&) {
        return VQN_HYPHEN_FAIL(kVqnNoMemory, "Hyphenation dictionary");
    }
    return 0;
}

int AppendContent(VqnBuffer* to, const std::uint16_t* content, std::int64_t length) {
    static const std::uint16_t kSpace = ' ';
    if (vqnBufferAdd(to, content, static_cast<std::size_t>(length) * 2) != 0) return kVqnNoMemory;
    // The space keeps the last word of one line apart from the first word of the next, as the
    // newline is not stored.
    return vqnBufferAdd(to, &kSpace, 2) != 0 ? kVqnNoMemory : 0;
}

int ReadHyphenText(HyphenSections* sections, Filters::Filter* filter, const char* folder, int depth);

// "\input name": name.tex in the dictionary's own folder, read into the same
// sections. folder is null for a dictionary read from memory, which has no
// folder to take a file from.
int IncludeFile(HyphenSections* sections, const std::uint16_t* name, std::int64_t length, const char* folder,
                int depth) {
    if (!folder) return VQN_HYPHEN_FAIL(kVqnBadFormat, "\\input in a hyphenation dictionary read from memory");
    // The depth limit also ends a file that includes itself: each round goes one level deeper
    // until the limit gives an error.
    if (depth >= kVqnHyphenMaxIncludeDepth)
        return VQN_HYPHEN_FAIL(kVqnBadFormat, "\\input nested deeper than %d files", kVqnHyphenMaxIncludeDepth);
    if (++sections->includes > kVqnHyphenMaxIncludes)
        return VQN_HYPHEN_FAIL(kVqnBadFormat, "More than %d \\input files", kVqnHyphenMaxIncludes);
    // The name is copied into a fixed array just below, so its length has to be checked first.
    if (length > kVqnHyphenMaxLetters)
        return VQN_HYPHEN_FAIL(kVqnBadFormat, "\\input name longer than %lld units",
                    static_cast<long long>(kVqnHyphenMaxLetters));
    std::uint16_t units[kVqnHyphenMaxLetters + 1];
    std::copy(name, name + length, units);
    units[length] = 0;
    char* utf8 = istrtoUTF8Alloc(units);
    if (!utf8) return kVqnNoMemory;
    // A slash or two dots could lead out of the dictionary's folder, so such names are refused
    // before a path is built.
    if (std::strchr(utf8, '/') || std::strstr(utf8, "..")) {
        VQN_SET_ERROR(kVqnBadFormat, "\\input name '%s' is not a file name", utf8);
        std::free(utf8);
        return kVqnBadFormat;
    }
    // The 6 extra bytes are the slash, the four characters of ".tex" and the ending 0.
    const std::size_t size = std::strlen(folder) + std::strlen(utf8) + 6;
    char* path = static_cast<char*>(vqnMalloc(size, "hyphenation include"));
    if (!path) {
        std::free(utf8);
        return kVqnNoMemory;
    }
    std::snprintf(path, size, "%s/%s.tex", folder, utf8);
    std::free(utf8);
    int status = 0;
    try {
        Filters::StdFile file(path, Filters::StdFile::e_read_mode, kFileBuffer);
        // The included file adds to the same sections and may include others from the same folder.
        // Its blocks land in the buffers before the rest of the including line is looked at.
        status = ReadHyphenText(sections, &file, folder, depth + 1);
    } catch (const Common::Exception& e) {
        status = Common::IsResourceFailure(e) ? VQN_HYPHEN_FAIL(kVqnNoMemory, "Hyphenation dictionary")
                                              : VQN_HYPHEN_FAIL(kVqnOpenFailed, "Cannot open hyphenation file '%s'", path);
    } catch (const std::bad_alloc&) {
        status = VQN_HYPHEN_FAIL(kVqnNoMemory, "Hyphenation dictionary");
    }
    // Freed after the handlers, because the message for a failed open still prints the path.
    std::free(path);
    return status;
}

// One line outside any block: its \input files, then the start of a block,
// whose content on this line is returned (null when no block starts).
int ReadOutsideLine(HyphenSections* sections, const std::uint16_t* line, std::int64_t length, const char* folder,
                    int depth, Block* block, const std::uint16_t** content, std::int64_t* contentLength) {
    *content = nullptr;
    // Each round handles one \input and then moves line past its name, so several on a line are
    // taken from left to right and a block opening is looked for in what remains.
    for (std::int64_t at; (at = Find(line, length, "\\input")) >= 0;) {
        std::int64_t i = at + 6;
        while (i < length && vqnIsSpace(line[i])) ++i;
        const std::int64_t start = i;
        while (i < length && !vqnIsSpace(line[i])) ++i;
        // \input with nothing but white space after it has no name and fails the whole load.
        if (i == start) return VQN_HYPHEN_FAIL(kVqnBadFormat, "/input - parse error");
        if (const int status = IncludeFile(sections, line + start, i - start, folder, depth)) return status;
        line += i;
        length -= i;
    }
    for (const auto& [opening, kind] : {std::pair{"\\patterns{", Block::kPatterns},
                                        std::pair{"\\hyphenation{", Block::kExceptions}}) {
        const std::int64_t at = Find(line, length, opening);
        if (at < 0) continue;
        const auto skip = at + static_cast<std::int64_t>(std::strlen(opening));
        *block = kind;
        *content = line + skip;
        *contentLength = length - skip;
        return 0;
    }
    return 0;
}

// A line inside a block; a closing brace on a line without an opening one
// ends the block after it.
int ReadBlockLine(HyphenSections* sections, const std::uint16_t* content, std::int64_t length, Block* block) {
    if (length <= 0) return 0;
    Block next = *block;
    // With "a1b } tail" the length is cut to the four units before the brace, "a1b " is stored,
    // "tail" is dropped and the block ends. The block changes after the append, since the append
    // still needs to know which buffer the text belongs to.
    if (!HasUnit(content, length, '{') && HasUnit(content, length, '}')) {
        length = std::find(content, content + length, '}') - content;
        next = Block::kNone;
    }
    const int status =
        AppendContent(*block == Block::kPatterns ? sections->patterns : sections->exceptions, content, length);
    *block = next;
    return status;
}

int ReadHyphenLines(HyphenSections* sections, std::uint16_t* text, const char* folder, int depth) {
    // The length has to be taken before the newlines become zeros; afterwards istrlen would stop
    // at the first line.
    const auto length = static_cast<std::int64_t>(istrlen(text));
    for (std::int64_t i = 0; i < length; ++i)
        if (text[i] == '\n') text[i] = 0;
    Block block = Block::kNone;
    for (std::int64_t start = 0, end; start < length; start = end + 1) {
        end = start;
        while (end < length && text[end]) ++end;
        const std::uint16_t* line = text + start;
        std::int64_t lineLength = end - start;
        // A percent sign starts a TeX comment, inside a block as well as outside, and the line
        // ends there. A line with nothing before it is skipped.
        lineLength = std::find(line, line + lineLength, '%') - line;
        if (lineLength == 0) continue;
        if (block != Block::kNone) {
            if (const int status = ReadBlockLine(sections, line, lineLength, &block)) return status;
            continue;
        }
        const std::uint16_t* content = nullptr;
        std::int64_t contentLength = 0;
        if (const int status =
                ReadOutsideLine(sections, line, lineLength, folder, depth, &block, &content, &contentLength))
            return status;
        if (!content) continue;
        // The rest of the opening line goes through the block reader too, so
        // "\hyphenation{ta-ble}" opens and closes its block on one line.
        if (const int status = ReadBlockLine(sections, content, contentLength, &block)) return status;
    }
    return 0;
}

// Reads one dictionary text (the filter's, or the built-in one without a
// filter) into the sections; folder is where its \input files are taken from.
int ReadHyphenText(HyphenSections* sections, Filters::Filter* filter, const char* folder, int depth) {
    std::uint16_t* text = nullptr;
    if (filter) {
        VqnBuffer* bytes = vqnBufferCreate();
        if (!bytes) return kVqnNoMemory;
        int status = ReadFilter(*filter, bytes, kVqnHyphenMaxTextBytes - sections->textBytes);
        if (status == 0) {
            // Counted before the lines are read, because reading them may include files whose room
            // depends on this total.
            sections->textBytes += vqnBufferLength(bytes);
            static const char kEmpty[1] = {0};
            const void* data = vqnBufferData(bytes);
            text = utf8toistrAlloc(data ? static_cast<const char*>(data) : kEmpty);
            if (!text) status = kVqnNoMemory;
        }
        vqnBufferFree(bytes);
        if (status) return status;
    } else {
        vqnLog(nullptr, "Loading default hyphenation dictionary - hyph-en-gb\n");
        text = utf8toistrAlloc(kBuiltInDictionary);
        if (!text) return kVqnNoMemory;
    }
    const int status = ReadHyphenLines(sections, text, folder, depth);
    std::free(text);
    return status;
}

// Counts the white-space separated words of units[0, length).
std::int64_t CountWords(const std::uint16_t* units, std::int64_t length) {
    std::int64_t words = 0;
    bool inWord = false;
    for (std::int64_t i = 0; i < length; ++i) {
        const bool space = vqnIsSpace(units[i]) != 0;
        if (!space && !inWord) ++words;
        inWord = !space;
    }
    return words;
}

VqnHyphenEntry* AllocateEntries(VqnChainBlock* chain, std::int64_t count) {
    if (count <= 0) return nullptr;
    const auto bytes = static_cast<std::size_t>(count) * sizeof(VqnHyphenEntry);
    auto* entries = static_cast<VqnHyphenEntry*>(chain ? vqnChainAlloc(chain, bytes)
                                                       : vqnMalloc(bytes, "allocateHyphenEntry"));
    if (entries) std::memset(entries, 0, bytes);
    return entries;
}

// The letters get an ending 0, which istrcmp needs. There is one digit more than there are
// letters: values[k] belongs to the gap before letter k, and values[count] to the gap after the
// last. On failure, whatever was allocated stays in the chain until that is freed.
bool StoreEntry(VqnChainBlock* chain, VqnHyphenEntry* entry, const std::uint16_t* letters, const std::int32_t* values,
                std::int64_t count) {
    auto* l = static_cast<std::uint16_t*>(vqnChainAlloc(chain, static_cast<std::size_t>(count + 1) * 2));
    auto* v = static_cast<std::int32_t*>(vqnChainAlloc(chain, static_cast<std::size_t>(count + 1) * 4));
    if (!l || !v) return false;
    std::copy(letters, letters + count, l);
    l[count] = 0;
    std::copy(values, values + count + 1, v);
    entry->letterCount = count;
    entry->letters = l;
    entry->values = v;
    return true;
}

// One pattern word; 0 letters or more than the limit: nothing stored (*stored false).
bool ParsePattern(VqnChainBlock* chain, const std::uint16_t* w, std::int64_t length, VqnHyphenEntry* entry,
                  bool* stored) {
    std::uint16_t letters[kVqnHyphenMaxLetters];
    std::int32_t values[kVqnHyphenMaxLetters + 1] = {};
    std::int64_t count = 0;
    *stored = false;
    for (std::int64_t i = 0; i < length;) {
        std::uint16_t letter = 0;
        bool isLetter = true;
        const Accent* accent = nullptr;
        // Accents are tried before digits and plain letters, or a backslash would be stored as a
        // letter. A sequence must lie wholly within the word: one cut short by the word's end does
        // not match.
        for (const Accent& a : kAccents) {
            const auto n = static_cast<std::int64_t>(std::strlen(a.sequence));
            std::int64_t k = 0;
            while (k < n && i + k < length && w[i + k] == static_cast<unsigned char>(a.sequence[k])) ++k;
            if (k == n) {
                accent = &a;
                i += n;
                break;
            }
        }
        if (accent) {
            letter = accent->character;
        } else if (w[i] >= '0' && w[i] <= '9') {
            isLetter = false;
            // The digit is stored at the number of letters so far, which is the gap before the
            // next one. Of two digits in a row the second replaces the first.
            values[count] = w[i] - '0';
            ++i;
        } else if (i + 3 < length && w[i] == '^' && w[i + 1] == '^' && HexValue(w[i + 2]) >= 0 &&
                   HexValue(w[i + 3]) >= 0) {
            // TeX's ^^ notation with two hex digits: "^^e9" gives 14 * 16 + 9 = 233, the letter
            // U+00E9.
            letter = static_cast<std::uint16_t>(HexValue(w[i + 2]) * 16 + HexValue(w[i + 3]));
            i += 4;
        } else {
            letter = w[i++];
        }
        if (!isLetter) continue;
        // No word holds a 0 unit (it ends a word), nor more letters than the limit.
        if (letter == 0 || count == kVqnHyphenMaxLetters) return true;
        letters[count++] = letter;
    }
    if (count == 0) return true;
    if (!StoreEntry(chain, entry, letters, values, count)) return false;
    *stored = true;
    return true;
}

// One exception word: ".", its letters and digits with a 1 before each
// letter that follows a '-', then ".".
bool ParseException(VqnChainBlock* chain, const std::uint16_t* w, std::int64_t length, VqnHyphenEntry* entry,
                    bool* stored) {
    std::uint16_t letters[kVqnHyphenMaxLetters + 2];
    std::int32_t values[kVqnHyphenMaxLetters + 3] = {};
    *stored = false;
    std::int64_t i = 0;
    while (i < length && !vqnIsAlnum(w[i]) && w[i] != '-') ++i;
    std::int64_t count = 0;
    letters[count++] = '.';
    std::int32_t pending = 0;
    // count starts at 1 for the opening dot, so at most kVqnHyphenMaxLetters letters are kept and
    // the arrays still have room for the closing dot. Letters beyond that are cut off.
    for (; i < length && count <= kVqnHyphenMaxLetters; ++i) {
        if (w[i] == '-') {
            pending = 1;
        } else if (vqnIsAlnum(w[i])) {
            values[count] = pending;
            letters[count++] = w[i];
            pending = 0;
        } else {
            break;
        }
    }
    // Just the opening dot is there, so the word held no letter or digit and nothing is stored.
    if (count == 1) return true;
    letters[count++] = '.';
    if (!StoreEntry(chain, entry, letters, values, count)) return false;
    *stored = true;
    return true;
}

using ParseFunction = bool (*)(VqnChainBlock*, const std::uint16_t*, std::int64_t, VqnHyphenEntry*, bool*);

// Parses every word of buffer into entries from the chain; the count of
// entries stored goes to *count. False when memory ran out.
bool ParseEntries(VqnChainBlock* chain, const VqnBuffer* buffer, ParseFunction parse, VqnHyphenEntry** entries,
                  std::int32_t* count) {
    const auto* units = static_cast<const std::uint16_t*>(vqnBufferData(buffer));
    const std::int64_t length = vqnBufferLength(buffer) / 2;
    *entries = nullptr;
    *count = 0;
    const std::int64_t words = CountWords(units, length);
    if (words == 0) return true;
    *entries = AllocateEntries(chain, words);
    if (!*entries) return false;
    std::int32_t stored = 0;
    for (std::int64_t i = 0; i < length;) {
        while (i < length && vqnIsSpace(units[i])) ++i;
        const std::int64_t start = i;
        while (i < length && !vqnIsSpace(units[i])) ++i;
        if (i == start) continue;
        bool kept = false;
        if (!parse(chain, units + start, i - start, *entries + stored, &kept)) return false;
        // A dropped word does not move stored on, so the next word uses the same slot and the
        // entries stay without holes.
        if (kept) ++stored;
    }
    *count = stored;
    return true;
}

// Shorter patterns come first, then the order of the letters. FillLengthIndex needs the lengths in
// one rising sequence, and MergeDuplicatePatterns needs equal patterns side by side.
bool PatternLess(const VqnHyphenEntry& a, const VqnHyphenEntry& b) {
    if (a.letterCount != b.letterCount) return a.letterCount < b.letterCount;
    return istrcmp(a.letters, b.letters) < 0;
}

// The lookup in vqnHyphenateWord searches by this same order. Exceptions given twice are both
// kept, and the search lands on the first of them.
bool ExceptionLess(const VqnHyphenEntry& a, const VqnHyphenEntry& b) { return istrcmp(a.letters, b.letters) < 0; }

// A pattern given twice applies as both would: the larger digit at each place.
std::int32_t MergeDuplicatePatterns(VqnHyphenEntry* entries, std::int32_t count) {
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        if (kept > 0 && entries[kept - 1].letterCount == entries[i].letterCount &&
            istrcmp(entries[kept - 1].letters, entries[i].letters) == 0) {
            for (std::int64_t k = 0; k <= entries[i].letterCount; ++k)
                entries[kept - 1].values[k] = std::max(entries[kept - 1].values[k], entries[i].values[k]);
            continue;
        }
        entries[kept++] = entries[i];
    }
    return kept;
}

}  // namespace

// The patterns sorted by their letters alone: those sharing a prefix are
// then one run, and a pattern comes right before the longer ones it begins,
// so a word position narrows one run letter by letter and stops as soon as
// no pattern goes on. first[c] and last[c] bound the run of each first
// ASCII unit c.
struct VqnHyphenPrefixIndex {
    // Positions in the dictionary's patterns, which stay in their order by length. Moving or
    // merging patterns after this is built would make it point at the wrong ones.
    std::int32_t* order;
    std::int32_t first[128];
    std::int32_t last[128];
};

namespace {

bool BuildPrefixIndex(VqnHyphenDict* dict) {
    auto* index = static_cast<VqnHyphenPrefixIndex*>(vqnChainAlloc(dict->chain, sizeof(VqnHyphenPrefixIndex)));
    if (!index) return false;
    const auto count = static_cast<std::size_t>(dict->patternCount);
    index->order = count ? static_cast<std::int32_t*>(vqnChainAlloc(dict->chain, count * sizeof(std::int32_t)))
                         : nullptr;
    if (count && !index->order) return false;
    for (std::int32_t i = 0; i < dict->patternCount; ++i) index->order[i] = i;
    const VqnHyphenEntry* patterns = dict->patterns;
    std::sort(index->order, index->order + count, [patterns](std::int32_t a, std::int32_t b) {
        return istrcmp(patterns[a].letters, patterns[b].letters) < 0;
    });
    // at moves forward once through the sorted patterns. For "ab", "abc" and "b" the run of a is
    // [0, 2) and that of b is [2, 3); a unit that starts no pattern gets an empty run. The order
    // istrcmp gives must be that of the unit values, here and in NarrowRun.
    std::int32_t at = 0;
    for (std::uint16_t c = 0; c < 128; ++c) {
        while (at < dict->patternCount && patterns[index->order[at]].letters[0] < c) ++at;
        index->first[c] = at;
        while (at < dict->patternCount && patterns[index->order[at]].letters[0] == c) ++at;
        index->last[c] = at;
    }
    dict->prefixIndex = index;
    return true;
}

// lengthIndex[n - 1] is the first pattern with n letters, -1 stands for no such length and -2
// marks the place after the longest. Patterns with 2, 2 and 4 letters give 0 at index 1, 2 at
// index 3 and -2 at index 4. The table needs a slot for each length up to kVqnHyphenMaxLetters.
void FillLengthIndex(VqnHyphenDict* dict) {
    std::fill(std::begin(dict->lengthIndex), std::end(dict->lengthIndex), -1);
    std::int64_t longest = 0;
    for (std::int32_t i = 0; i < dict->patternCount; ++i) {
        const std::int64_t length = dict->patterns[i].letterCount;
        if (length != longest) {
            dict->lengthIndex[length - 1] = i;
            longest = length;
        }
    }
    if (longest < 256) dict->lengthIndex[longest] = -2;
}

// The filter is borrowed and stays the caller's to delete. Returns null on failure, with the
// sections freed on each way out.
VqnHyphenDict* LoadHyphenationDict(const char* folder, Filters::Filter* filter) {
    auto* sections = static_cast<HyphenSections*>(vqnMalloc(sizeof(HyphenSections), "loadMergeRemoveComments"));
    if (sections) {
        *sections = HyphenSections{vqnBufferCreate(), vqnBufferCreate(), 0, 0};
        if (!sections->patterns || !sections->exceptions) {
            vqnBufferFree(sections->patterns);
            vqnBufferFree(sections->exceptions);
            std::free(sections);
            sections = nullptr;
        }
    }
    if (!sections) {
        VQN_SET_ERROR(kVqnNoMemory, "Hyphen file sections");
        return nullptr;
    }
    auto freeSections = [&] {
        vqnBufferFree(sections->patterns);
        vqnBufferFree(sections->exceptions);
        std::free(sections);
    };
    if (ReadHyphenText(sections, filter, folder, 0) != 0) {
        freeSections();
        return nullptr;
    }
    auto* dict = static_cast<VqnHyphenDict*>(vqnMalloc(sizeof(VqnHyphenDict), "loadHyphenationDict"));
    VqnChainBlock* chain = dict ? vqnChainCreate(4096) : nullptr;
    if (!dict || !chain) {
        std::free(dict);
        freeSections();
        VQN_SET_ERROR(kVqnNoMemory, "Could not allocate memory for hyphens");
        return nullptr;
    }
    // The zeros matter for the failure path: vqnHyphenFree may get a dictionary whose loading
    // stopped halfway.
    std::memset(dict, 0, sizeof *dict);
    dict->chain = chain;
    bool ok = ParseEntries(chain, sections->patterns, ParsePattern, &dict->patterns, &dict->patternCount);
    if (ok) {
        // Sort, merge, then index: the merge looks at neighbours alone, and both indexes hold
        // positions that the merge would shift.
        std::sort(dict->patterns, dict->patterns + dict->patternCount, PatternLess);
        dict->patternCount = MergeDuplicatePatterns(dict->patterns, dict->patternCount);
        FillLengthIndex(dict);
        ok = BuildPrefixIndex(dict) &&
             ParseEntries(chain, sections->exceptions, ParseException, &dict->exceptions, &dict->exceptionCount);
    }
    if (ok) std::sort(dict->exceptions, dict->exceptions + dict->exceptionCount, ExceptionLess);
    // The entries hold copies of their letters in the chain, so the buffers can go whether or not
    // parsing succeeded.
    freeSections();
    if (!ok) {
        vqnHyphenFree(dict);
        VQN_SET_ERROR(kVqnNoMemory, "Could not allocate memory for hyphens");
        return nullptr;
    }
    vqnClearError();
    return dict;
}

// The folder of path for its \input files: "." for a bare file name.
char* FolderOf(const char* path) {
    // Two bytes more than the path leave room for "." and its ending 0 even when the path is
    // empty.
    const std::size_t size = std::strlen(path) + 2;
    char* folder = static_cast<char*>(vqnMalloc(size, "hyphenation folder"));
    if (!folder) return nullptr;
    vqnSplitPath(folder, size, nullptr, 0, path);
    // A path without a slash has its files in the current folder. An empty folder part despite a
    // slash, as for "/hyph.tex", means the root.
    if (!std::strchr(path, '/')) std::snprintf(folder, size, ".");
    else if (!folder[0]) std::snprintf(folder, size, "/");
    return folder;
}

// The file found on the resource folders, else a path given with a folder
// as it is; a bare name is looked for nowhere else.
VqnHyphenDict* LoadFromPath(const char* path) {
    Filters::StdFile* file = nullptr;
    char* found = nullptr;
    try {
        file = zqResourceOpenFilter(path, &found);
        if (!file && std::strchr(path, '/')) {
            file = new Filters::StdFile(path, Filters::StdFile::e_read_mode, kFileBuffer);
            // The path is kept for its folder, from which \input files are taken. If the copy
            // fails, no folder is made and the load gives null.
            found = vqnStrdup(path);
        }
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) VQN_SET_ERROR(kVqnNoMemory, "Hyphenation dictionary");
        else VQN_SET_ERROR(kVqnOpenFailed, "Cannot open hyphenation file '%s'", path);
    } catch (const std::bad_alloc&) {
        VQN_SET_ERROR(kVqnNoMemory, "Hyphenation dictionary");
    }
    VqnHyphenDict* dict = nullptr;
    char* folder = file && found ? FolderOf(found) : nullptr;
    if (folder) dict = LoadHyphenationDict(folder, file);
    std::free(folder);
    std::free(found);
    // The file can go now, since its text was read in full during the load.
    delete file;
    return dict;
}

// Keeps of [*lo, *hi), patterns that share their first k letters and all
// have more, those whose letter k is c.
void NarrowRun(const VqnHyphenEntry* patterns, const std::int32_t** lo, const std::int32_t** hi, std::int64_t k,
               std::uint16_t c) {
    *lo = std::lower_bound(*lo, *hi, c, [patterns, k](std::int32_t i, std::uint16_t v) {
        return patterns[i].letters[k] < v;
    });
    *hi = std::upper_bound(*lo, *hi, c, [patterns, k](std::uint16_t v, std::int32_t i) {
        // upper_bound passes the value first and the element second, the reverse of lower_bound,
        // hence the swapped parameters.
        return v < patterns[i].letters[k];
    });
}

}  // namespace

// A filter wins over a path, and without either the built-in dictionary is loaded. Neither the
// filter's text nor the built-in one has a folder, so an \input in them fails the load. The caller
// frees the result with vqnHyphenFree.
VqnHyphenDict* vqnHyphenLoad(const char* path, Filters::Filter* filter) {
    if (filter) return LoadHyphenationDict(nullptr, filter);
    if (path) return LoadFromPath(path);
    return LoadHyphenationDict(nullptr, nullptr);
}

// values[j] receives the digit of the gap after letter j, so a word of n letters needs room for n
// - 1 values. The result is 1 if at least one of them is odd. On an early return of 0 the values
// are left as they were.
int vqnHyphenateWord(const VqnHyphenDict* dict, const std::uint16_t* word, std::int32_t* values) {
    if (!dict || !word || !values) return 0;
    std::size_t n = 0;
    while (n <= kVqnHyphenMaxWord && !IsWordEnd(word[n])) ++n;
    // A single letter has no gap to break at. The count stops one past the limit, which is enough
    // to know a word as too long for the arrays below.
    if (n > kVqnHyphenMaxWord || n < 2) return 0;
    // The word framed by dots, lower-cased, and a value for each gap.
    std::uint16_t work[kVqnHyphenMaxWord + 3];
    std::int32_t gaps[kVqnHyphenMaxWord + 3] = {};
    const auto length = static_cast<std::int64_t>(n + 2);
    work[0] = '.';
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t lower = vqnToLower(word[i]);
        // A lower-case form that does not fit in one 16-bit unit leaves the letter as it was,
        // which keeps one unit for each letter and the gaps in step with the word.
        work[i + 1] = lower >= 0 && lower <= 0xFFFF ? static_cast<std::uint16_t>(lower) : word[i];
    }
    work[n + 1] = '.';
    work[n + 2] = 0;
    const VqnHyphenEntry* exception = nullptr;
    if (dict->exceptionCount > 0) {
        const VqnHyphenEntry* begin = dict->exceptions;
        const VqnHyphenEntry* end = begin + dict->exceptionCount;
        const std::uint16_t* key = work;
        const VqnHyphenEntry* at = std::lower_bound(begin, end, key,
                                                    [](const VqnHyphenEntry& e, const std::uint16_t* w) {
                                                        return istrcmp(e.letters, w) < 0;
                                                    });
        if (at != end && istrcmp(at->letters, work) == 0) exception = at;
    }
    if (exception) {
        // Equal letters mean equal length, so the entry has exactly length + 1 values. The
        // patterns are not consulted at all.
        std::copy(exception->values, exception->values + length + 1, gaps);
    } else {
        const VqnHyphenPrefixIndex* index = dict->prefixIndex;
        const VqnHyphenEntry* patterns = dict->patterns;
        // Tries the patterns from each start in the framed word. For "table" and the pattern
        // "a1b", p = 2 is the a of ".table."; the pattern's 1 goes to gaps[3] and comes out as
        // values[1], a break after "ta".
        for (std::int64_t p = 0; index && p < length; ++p) {
            // [lo, hi): the patterns whose letters begin with work[p, p + l).
            const std::uint16_t c = work[p];
            const std::int32_t* lo = index->order;
            const std::int32_t* hi = index->order + dict->patternCount;
            if (c < 128) {
                lo = index->order + index->first[c];
                hi = index->order + index->last[c];
            } else {
                // Starts outside ASCII have no ready run, so theirs is searched for in the whole
                // order.
                NarrowRun(patterns, &lo, &hi, 0, c);
            }
            for (std::int64_t l = 1; lo < hi && l <= kVqnHyphenMaxLetters; ++l) {
                // After duplicates merged, at most one pattern is the prefix itself.
                const VqnHyphenEntry& shortest = patterns[*lo];
                // The pattern that ends after l letters sorts before those that go on. It is
                // applied, then left out of the run, so that each remaining pattern has a letter
                // at index l for NarrowRun to compare.
                if (shortest.letterCount == l) {
                    for (std::int64_t k = 0; k <= l; ++k) gaps[p + k] = std::max(gaps[p + k], shortest.values[k]);
                    ++lo;
                }
                // The word is used up, and the patterns still in the run are longer than what is
                // left of it.
                if (p + l >= length) break;
                NarrowRun(patterns, &lo, &hi, l, work[p + l]);
            }
        }
    }
    int any = 0;
    for (std::size_t j = 0; j + 1 < n; ++j) {
        // gaps[0] and gaps[1] lie before the first letter and the last two after the final one.
        // They are left out, as no break can fall there.
        values[j] = gaps[j + 2];
        any |= values[j] & 1;
    }
    return any;
}

// The chain takes the entries, letters, digits and index with it; the dictionary struct was
// allocated apart and is freed by itself. Null is ignored.
void vqnHyphenFree(VqnHyphenDict* dict) {
    if (!dict) return;
    vqnChainFree(dict->chain, __FILE__, __LINE__);
    std::free(dict);
}

void vqnHyphenFreeDefault() {
    VqnGlobal& global = vqnGetGlobal();
    vqnHyphenFree(global.defaultHyphenDict);
    std::free(global.defaultHyphenAux1);
    std::free(global.defaultHyphenAux2);
    // The pointers are cleared so that a second call does not free the same memory again.
    global.defaultHyphenDict = nullptr;
    global.defaultHyphenAux1 = nullptr;
    global.defaultHyphenAux2 = nullptr;
}

VqnHyphenDict* CreateHyphenator(const char* patternFile, Filters::Filter* input) {
    return vqnHyphenLoad(patternFile, input);
}

// out must have room for kVqnHyphenOutputBytes, all of which are cleared whatever the text's
// length. out[i] is the digit for the gap after text[i]: if "table" breaks after "ta", the text "a
// table" gets its 1 at out[3].
bool Hyphenate(const VqnHyphenDict* hyphenator, const std::uint16_t* text, std::size_t length, std::uint8_t* out) {
    if (!hyphenator || !text || !out) return false;
    std::memset(out, 0, kVqnHyphenOutputBytes);
    const std::size_t covered = std::min(length, kVqnHyphenOutputBytes);
    std::uint16_t word[kVqnHyphenMaxWord + 1];
    std::int32_t values[kVqnHyphenMaxWord + 1];
    for (std::size_t i = 0; i < covered;) {
        while (i < covered && IsWordEnd(text[i])) ++i;
        const std::size_t start = i;
        while (i < length && !IsWordEnd(text[i])) ++i;
        const std::size_t n = i - start;
        // Words too short or too long keep the zeros in out. i already stands behind the word, so
        // the loop goes on from there.
        if (n < 2 || n > kVqnHyphenMaxWord) continue;
        std::copy(text + start, text + i, word);
        word[n] = 0;
        // Clears the digits of the previous word, as vqnHyphenateWord writes none when it returns
        // early.
        std::fill(values, values + n, 0);
        vqnHyphenateWord(hyphenator, word, values);
        for (std::size_t j = 0; j + 1 < n && start + j < covered; ++j)
            out[start + j] = static_cast<std::uint8_t>(values[j]);
    }
    return true;
}

void FreeHyphenationDict(VqnHyphenDict* dict) { vqnHyphenFree(dict); }

}  // namespace kzr::PageModel
